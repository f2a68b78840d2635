/*
 * Turns a diary's safety review into display rows and opens its documents as PDF previews.
 * DiarySafetyContent rebuilds three row lists when a different review is set and answers the
 * attachment questions from that stored review. DiarySafetyDocument uses local Base64 data when it
 * decodes to some bytes, and otherwise awaits a DiarySafetyReader, which wraps a function given to
 * it. readCompanyDiarySafetyFile fits that function's shape once its workspace is bound, and sends
 * the request with the user's company.
 */
#include "diary_safety_summary.h"

#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "workspace/workspace.h"

#include <QJsonArray>

QCoro::Task<QByteArray> readCompanyDiarySafetyFile(Workspace *workspace, QString name, QString value)
{
    // Thrown inside the coroutine, so the caller meets the error when awaiting the task, not at
    // the call itself.
    if (!workspace || !workspace->client())
        throw TarvelError::message(QStringLiteral("Sign in to continue."));
    const QString path = diarySafetyURL(name, value, false);
    RequestHeaders headers;
    // The company is put into the headers before the request is awaited; without a user the field
    // keeps its default.
    if (const std::optional<WorkspaceUser> &user = workspace->user())
        headers.companyID = user->company_id;
    const APIReply reply = co_await workspace->client()->send(path, QStringLiteral("GET"), std::nullopt, headers);
    co_return reply.body;
}

DiarySafetyReader::DiarySafetyReader(Read read, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
{
}

QCoro::Task<QByteArray> DiarySafetyReader::read(QString name, QString value) const
{
    // Not a coroutine itself: it hands back the task of m_read and moves both strings into that
    // call.
    return m_read(std::move(name), std::move(value));
}

namespace {

QString member(const JSONValue &object, const char *key)
{
    return json::text(json::lookup(object, QLatin1String(key)));
}

QJsonObject attachmentOf(const QJsonObject &review)
{
    return review.value(QLatin1String("attachment")).toObject();
}

} // namespace

DiarySafetyContent::DiarySafetyContent(QObject *parent)
    : QObject(parent)
    , m_swms(new DetailRows(this))
    , m_steps(new DetailRows(this))
    , m_notes(new DetailRows(this))
{
}

void DiarySafetyContent::setReview(const QJsonObject &review)
{
    // An equal review returns early, so the row lists are not rebuilt and nothing is announced.
    if (review == m_review)
        return;
    m_review = review;

    QList<DetailRow> swms;
    const QJsonArray versions = review.value(QLatin1String("swms")).toArray();
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const JSONValue version = versions.at(i);
        DetailRow row;
        row.index = int(i);
        row.title = member(version, "title") + QStringLiteral(" · v") + member(version, "version");
        row.rowId = member(version, "title");
        row.value = member(version, "acknowledged_count")
                    + QStringLiteral(" acknowledgements when linked. This is not a check of this diary’s crew.");
        row.note = member(version, "ref");
        swms.append(row);
    }
    m_swms->setRows(swms);

    QList<DetailRow> steps;
    const QJsonArray stepList = review.value(QLatin1String("steps")).toArray();
    for (qsizetype i = 0; i < stepList.size(); ++i) {
        const JSONValue step = stepList.at(i);
        DetailRow row;
        row.index = int(i);
        // The id is the zero-based position while the title counts from one: the first step has id
        // 0 and a title starting with 1.
        row.rowId = QString::number(i);
        row.title = QString::number(i + 1) + QStringLiteral(". ") + member(step, "step");
        row.value = QStringLiteral("Hazards: ") + member(step, "hazards");
        row.note = QStringLiteral("Controls: ") + member(step, "controls");
        row.status = QStringLiteral("Responsible: ") + member(step, "responsible");
        steps.append(row);
    }
    m_steps->setRows(steps);

    QList<DetailRow> notes;
    const std::pair<const char *, QString> lines[] = {
        {"prepared_by", QStringLiteral("Prepared / reviewed by: ")},
        {"changes", QStringLiteral("Changed conditions: ")},
        {"briefing", QStringLiteral("Briefing: ")},
    };
    for (const auto &[key, prefix] : lines) {
        const QString text = member(review, key);
        // notes.size() is read before the append, so the index counts the notes already added:
        // with prepared_by empty and the others filled, changes gets 0 and briefing 1.
        if (!text.isEmpty())
            notes.append(DetailRow{QString::fromLatin1(key), prefix + text, {}, {}, {}, false, int(notes.size())});
    }
    m_notes->setRows(notes);
    // Comes after all three setRows calls, so a listener finds rows and getters describing the
    // same review.
    emit reviewChanged();
}

bool DiarySafetyContent::showsNoSwms() const
{
    return m_review.value(QLatin1String("swms")).toArray().isEmpty();
}

bool DiarySafetyContent::hasAttachment() const
{
    return !attachmentOf(m_review).isEmpty();
}

bool DiarySafetyContent::showsNoJsa() const
{
    return m_review.value(QLatin1String("steps")).toArray().isEmpty() && !hasAttachment();
}

QString DiarySafetyContent::attachmentLabel() const
{
    return joinShown({QStringLiteral("JSA PDF"), attachmentFilename()});
}

QString DiarySafetyContent::attachmentFilename() const
{
    return member(attachmentOf(m_review), "filename");
}

QString DiarySafetyContent::attachmentId() const
{
    return member(attachmentOf(m_review), "id");
}

QString DiarySafetyContent::attachmentLocalData() const
{
    // A stored attachment is always read from the workspace; one that is
    // still waiting on this device has no id to fetch and opens its own copy.
    return attachmentId().isEmpty() ? member(attachmentOf(m_review), "base64") : QString();
}

void DiarySafetyDocument::setReader(DiarySafetyReader *reader)
{
    if (reader == m_reader)
        return;
    m_reader = reader;
    emit readerChanged();
}

void DiarySafetyDocument::open()
{
    // load sets m_loading before its first wait, so a second press during a fetch does nothing.
    if (!m_loading)
        load();
}

void DiarySafetyDocument::closePreview()
{
    if (!m_preview.isValid())
        return;
    m_preview = PDFPreview();
    emit previewChanged();
}

QCoro::Task<void> DiarySafetyDocument::load()
{
    // The object may be deleted while the read is awaited. This pointer then turns null, and the
    // outcome stays in local variables until it has been checked.
    QPointer<DiarySafetyDocument> self(this);
    setLoading(true);
    setError(QString());
    QString failure;
    QByteArray bytes;
    bool ok = false;
    try {
        const auto local = QByteArray::fromBase64Encoding(m_localData.toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        // Empty local data decodes without error to no bytes, so the emptiness test is what sends
        // it on to the reader. Broken Base64 goes the same way.
        if (local && !local.decoded.isEmpty()) {
            bytes = local.decoded;
        } else {
            if (m_value.isEmpty())
                throw TarvelError::message(QStringLiteral("This document is not on the workspace yet."));
            if (!m_reader)
                throw TarvelError::message(QStringLiteral("Request failed. Please retry."));
            bytes = co_await m_reader->read(m_name, m_value);
        }
        ok = true;
    } catch (const CancelledError &) {
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (ok) {
        m_preview = PDFPreview::make(m_filename, bytes);
        emit previewChanged();
    } else {
        // A cancelled read arrives here with failure still empty, so loading ends without an error
        // text. An earlier preview stays in place.
        setError(failure);
    }
    // Comes last, so the preview or the error is already set when loadingChanged is announced.
    setLoading(false);
}

void DiarySafetyDocument::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void DiarySafetyDocument::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

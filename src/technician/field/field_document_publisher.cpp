/*
 * Publishes a PDF to the document library, as a new document or a new version of a chosen one, and
 * withdraws documents. setField supplies the data for the choices, setDocument copies a library
 * document into the form, and choosePDF holds the file's bytes, name and digest. publishTask then
 * sends record and PDF as one multipart form, while withdrawTask sends a small JSON action to the
 * same path. Both take a key from issueKey for what they send and check for staleness after the
 * request before they touch the screen.
 */
#include "field_document_publisher.h"

#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "safety/safety_request.h"
#include "workspace/submission_upload.h"
#include "workspace/workspace.h"
#include "foundation/storage/private_files.h"

#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>

namespace {

const QString fieldWorkPath = QStringLiteral("/api/field-work");
const QString publishAction = QStringLiteral("publish");
const QString withdrawAction = QStringLiteral("withdraw");

QList<Record> objects(const Record &field, const QString &key)
{
    QList<Record> rows;
    // A missing key gives no rows; an entry that is no object becomes an empty record instead of
    // being dropped.
    for (const JSONValue &value : field.value(key).toArray())
        rows.append(value.toObject());
    return rows;
}

QVariantMap choice(const QString &id, const QString &title)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

} // namespace

FieldDocumentPublisher::FieldDocumentPublisher(QObject *parent)
    : WorkspaceScreen(parent)
    , m_review(formatDateKey(currentInstant()))
{
    // canPublish depends on busy and done as well as on the form, so all three signals have to
    // announce it.
    for (auto changed : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, changed, this, &FieldDocumentPublisher::canPublishChanged);
    connect(this, &FieldDocumentPublisher::formChanged, this, &FieldDocumentPublisher::canPublishChanged);
}

void FieldDocumentPublisher::setField(const Record &field)
{
    if (m_field == field)
        return;
    // New data does not refill the form: the texts already entered stay until another document is
    // chosen.
    m_field = field;
    emit fieldChanged();
}

void FieldDocumentPublisher::setText(QString &slot, const QString &value)
{
    if (slot == value)
        return;
    slot = value;
    emit formChanged();
}

void FieldDocumentPublisher::setDocument(const QString &id)
{
    // Choosing the same document again stops here and so keeps edits made to its texts.
    if (m_document == id)
        return;
    m_document = id;
    // An id without a match leaves the form's texts as they are, so they can serve as the start of
    // a new document.
    if (const std::optional<Record> chosen = libraryDocument(id)) {
        m_title = fieldText(*chosen, QStringLiteral("title"));
        m_category = fieldText(*chosen, QStringLiteral("category"));
        m_site = fieldText(*chosen, QStringLiteral("project_id"));
        m_review = fieldText(*chosen, QStringLiteral("review_date"));
        m_notes = fieldText(*chosen, QStringLiteral("details"));
    }
    emit formChanged();
}

void FieldDocumentPublisher::setMessage(const QString &message)
{
    // A message is also the outcome, set before the comparison below so that a repeated message
    // still replaces the outcome of a failure in between. Clearing the message leaves the last
    // outcome standing.
    if (!message.isEmpty())
        setOutcome(message);
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void FieldDocumentPublisher::setOutcome(const QString &outcome)
{
    if (m_outcome == outcome)
        return;
    m_outcome = outcome;
    emit outcomeChanged();
}

void FieldDocumentPublisher::setFileError(const QString &error)
{
    if (m_fileError == error)
        return;
    m_fileError = error;
    emit fileErrorChanged();
}

void FieldDocumentPublisher::failWith(const QString &description)
{
    setError(description);
    setOutcome(description);
}

QList<Record> FieldDocumentPublisher::libraryDocuments() const
{
    QList<Record> library;
    for (const Record &document : objects(m_field, QStringLiteral("documents")))
        if (fieldText(document, QStringLiteral("kind")) == QLatin1String("library"))
            library.append(document);
    return library;
}

std::optional<Record> FieldDocumentPublisher::libraryDocument(const QString &id) const
{
    for (const Record &document : libraryDocuments())
        if (fieldText(document, QStringLiteral("document_id")) == id)
            return document;
    return std::nullopt;
}

QVariantList FieldDocumentPublisher::documentChoices() const
{
    QVariantList choices{choice({}, QStringLiteral("New document"))};
    for (const Record &document : libraryDocuments())
        choices.append(choice(fieldText(document, QStringLiteral("document_id")), fieldText(document, QStringLiteral("title"))));
    return choices;
}

QVariantList FieldDocumentPublisher::siteChoices() const
{
    QVariantList choices{choice({}, QStringLiteral("All company technicians"))};
    for (const Record &site : objects(m_field, QStringLiteral("sites")))
        choices.append(choice(fieldText(site, QStringLiteral("id")), recordTitle(site)));
    return choices;
}

QVariantList FieldDocumentPublisher::categoryChoices() const
{
    QVariantList choices;
    for (const char *category : {"SWMS template", "Policy", "Procedure", "Other"})
        choices.append(choice(QLatin1String(category), QLatin1String(category)));
    return choices;
}

Record FieldDocumentPublisher::documentRecord() const
{
    // No site is sent as null, not as empty text; the site menu shows that choice as all company
    // technicians.
    Record record{
        {QStringLiteral("project_id"), m_site.isEmpty() ? JSONValue(QJsonValue::Null) : JSONValue(m_site)},
        {QStringLiteral("title"), m_title},
        {QStringLiteral("category"), m_category},
        {QStringLiteral("review_date"), m_review},
        {QStringLiteral("details"), m_notes},
    };
    // A document found in the library makes this a new version. Its updated_at is read from the
    // current field data, not from the moment it was chosen, and is left out when the document has
    // none.
    if (const std::optional<Record> replaced = libraryDocument(m_document)) {
        record.insert(QStringLiteral("id"), m_document);
        if (replaced->contains(QLatin1String("updated_at")))
            record.insert(QStringLiteral("expected_updated_at"), replaced->value(QLatin1String("updated_at")));
    }
    return record;
}

// Builds the multipart body by hand: a part opens with the dashes line, an empty line parts
// headers from content, and the closing line ends in two more dashes. The boundary must be the one
// given to postForm.
QByteArray FieldDocumentPublisher::publishForm(const QString &boundary) const
{
    const QByteArray dashes = "--" + boundary.toUtf8();
    QByteArray form = dashes + "\r\nContent-Disposition: form-data; name=\"record\"\r\n\r\n"
                      + json::sortedChecked(JSONValue(documentRecord())) + "\r\n";
    form += dashes + "\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\""
            + upload::headerSafe(m_filename).toUtf8() + "\"\r\nContent-Type: application/pdf\r\n\r\n";
    form += m_bytes.value_or(QByteArray());
    form += "\r\n" + dashes + "--\r\n";
    return form;
}

std::optional<Record> FieldDocumentPublisher::withdrawBody() const
{
    const std::optional<Record> document = libraryDocument(m_document);
    if (!document)
        return std::nullopt;
    // Unlike the publish record, a missing updated_at is sent here as null, so the key is present
    // either way.
    const JSONValue updated = document->value(QLatin1String("updated_at"));
    return Record{
        {QStringLiteral("action"), QStringLiteral("withdraw_document")},
        {QStringLiteral("record"),
         Record{{QStringLiteral("id"), m_document},
                {QStringLiteral("expected_updated_at"), updated.isUndefined() ? JSONValue(QJsonValue::Null) : updated}}},
    };
}

void FieldDocumentPublisher::choosePDF(const QUrl &file)
{
    // A URL that is no local file is passed on as its whole text.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QByteArray bytes;
    try {
        bytes = readChosenFile(path, maximumPDFBytes);
    } catch (const std::exception &failure) {
        setFileError(errorText(failure));
        return;
    }
    // A file of exactly maximumPDFBytes passes. Any refusal returns before the members are set, so
    // a PDF chosen earlier stays in place.
    if (bytes.size() > maximumPDFBytes) {
        setFileError(QStringLiteral("Choose a PDF under 5 MB."));
        return;
    }
    setFileError({});
    m_bytes = bytes;
    // The digest stands for the bytes in actionValues, which then need not carry the whole PDF.
    m_pdfDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    m_filename = QFileInfo(path).fileName();
    emit formChanged();
}

void FieldDocumentPublisher::chooserFailed(const QString &description)
{
    setFileError(description);
}

bool FieldDocumentPublisher::canPublish() const
{
    return !busy() && !done(publishAction) && hasPDF() && !m_title.isEmpty();
}

// The name counts as well as the digest: the same bytes under another file name are a change.
QVariant FieldDocumentPublisher::actionValues(const QString &action) const
{
    // The form and the PDF chosen: the same file chosen again is no change.
    return QVariantList{WorkspaceScreen::actionValues(action), m_filename, m_pdfDigest};
}

QCoro::Task<void> FieldDocumentPublisher::publishTask()
{
    // canPublish covers hasPDF, which has to hold before m_bytes is dereferenced below.
    if (!canPublish())
        co_return;
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return;
    setFileError({});
    try {
        const Record record = documentRecord();
        // The key is asked for with the record, the file name and the bytes, so it covers what the
        // form sends. publishForm builds the record again, but nothing suspends in between, so
        // both are the same.
        const QString key = issueKey(publishAction, Record{{QStringLiteral("record"), record},
                                            {QStringLiteral("filename"), m_filename},
                                            {QStringLiteral("data"), QString::fromLatin1(m_bytes->toBase64())}});
        const QString boundary = upload::newBoundary();
        co_await safetyrequest::postForm(m_workspace, fieldWorkPath, boundary, publishForm(boundary), key);
        if (action->stale())
            co_return;
        setMessage(QStringLiteral("PDF version published. Refresh Safety to see the latest library."));
        action->succeed();
    } catch (const std::exception &failure) {
        // The message goes first, so an earlier success does not stand beside the failure. The
        // outcome takes the error only if the action is still current and has left an error text.
        setMessage({});
        action->fail(failure);
        if (!action->stale() && !error().isEmpty())
            setOutcome(error());
    }
}

QCoro::Task<void> FieldDocumentPublisher::withdrawTask()
{
    const std::optional<Record> body = withdrawBody();
    if (!body)
        co_return;
    // There is no ScreenAction here to record the result, so this task sets and clears the error
    // itself.
    ScreenGuard guard = this->guard();
    try {
        const QString key = issueKey(withdrawAction, *body);
        co_await safetyrequest::postJSON(m_workspace, fieldWorkPath, *body, key, safetyrequest::Reply::EmptyOrJson);
        if (guard.stale())
            co_return;
        setError({});
        setMessage(QStringLiteral("Document withdrawn. Its history remains."));
        // Set after the message, this returns the choice to "New document" once the withdrawn one
        // is gone.
        setDocument({});
    } catch (const std::exception &failure) {
        if (guard.stale())
            co_return;
        setMessage({});
        // A cancelled request clears the message but reports no error.
        if (!dynamic_cast<const CancelledError *>(&failure))
            failWith(errorText(failure));
    }
}

/*
 * Reads and writes the safety review inside the controller's diary record, and fetches linked
 * documents for the reader. A change from QML is unwrapped to a JSON object, compared with the
 * stored one and put back with replaceRecord. The options come from the controller's field lists,
 * and document requests go through its workspace client.
 */
#include "field_diary_safety.h"

#include "diary_rules.h"
#include "foundation/model/tarvel_error.h"
#include "registers/diary_safety_review.h"
#include "registers/diary_safety_summary.h"
#include "technician_diary_controller.h"

#include <QJSValue>

FieldDiarySafety::FieldDiarySafety(TechnicianDiaryController *diary)
    : QObject(diary)
    , m_diary(diary)
{
    connect(diary, &TechnicianDiaryController::changed, this, &FieldDiarySafety::changed);
    // The callback holds this; the reader is a child of this object, so it is deleted along with
    // it.
    m_safetyReader = new DiarySafetyReader(
        [this](QString name, QString value) { return readSafetyFile(std::move(name), std::move(value)); }, this);
}

QJsonObject FieldDiarySafety::safetyReview() const
{
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    return ::safetyReview(m_diary->record());
}

void FieldDiarySafety::setSafetyReviewValue(const QVariant &review)
{
    QVariant value = review;
    // An object assigned from QML can arrive wrapped in a QJSValue, which has to be unwrapped
    // before the JSON conversion.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    setSafetyReview(QJsonValue::fromVariant(value).toObject());
}

void FieldDiarySafety::setSafetyReview(const QJsonObject &review)
{
    if (m_diary->record().value(QStringLiteral("safety_review")) == QJsonValue(review))
        return;
    Record record = m_diary->record();
    record.insert(QStringLiteral("safety_review"), review);
    m_diary->replaceRecord(record);
}

QString FieldDiarySafety::safetyLabel() const
{
    const QJsonObject review = safetyReview();
    const auto count = [&](const char *key) {
        const QJsonValue value = review.value(QLatin1String(key));
        // A key that is missing or no array counts as 0, so two references and no steps read "2
        // SWMS linked · 0 JSA steps".
        return value.isArray() ? value.toArray().size() : 0;
    };
    return QString::number(count("swms_refs")) + QStringLiteral(" SWMS linked · ") + QString::number(count("steps"))
           + QStringLiteral(" JSA steps");
}

QJsonArray FieldDiarySafety::safetyOptions() const
{
    return diary::array(m_diary->fieldList(QStringLiteral("diary_safety_options")));
}

QCoro::Task<QByteArray> FieldDiarySafety::readSafetyFile(QString name, QString value)
{
    TechnicianWorkspace *workspace = m_diary->workspace();
    if (!workspace || !workspace->client())
        throw TarvelError::message(QStringLiteral("Cannot reach your workspace. Check your connection and retry."));
    const APIReply reply = co_await workspace->client()->send(diarySafetyURL(name, value, true), QStringLiteral("GET"));
    co_return reply.body;
}

bool FieldDiarySafety::hasSafetyOptions() const
{
    TechnicianWorkspace *workspace = m_diary->workspace();
    if (!workspace || !workspace->profile())
        return false;
    // Presence of the key decides, not its content: an empty option list still gives true.
    return diary::fieldObject(*workspace->profile()).contains(QStringLiteral("diary_safety_options"));
}

/*
 * Works out what a diary may hold and what is sent, on records passed in and returned as new
 * values. A visit starts in newVisit(), becomes a device draft in built(), is checked by
 * fieldErrors() and takes its sent form in submitted(), which drops the device-only keys. The
 * server's copy is matched by id, compared by its update stamp and adopted by applyReviewed().
 * Queue states are read only to report whether a save is confirmed.
 */
#include "diary_rules.h"

#include "foundation/model/dates.h"
#include "registers/diary_safety_review.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>

namespace diary {

namespace {

QString textOf(const Record &record, const char *key)
{
    return json::text(record.value(QLatin1String(key)));
}

} // namespace

// Elements that are not objects still take a place, so positions in the result match those in the
// array.
QList<Record> records(const JSONValue &value)
{
    QList<Record> rows;
    if (!value.isArray())
        return rows;
    const QJsonArray list = value.toArray();
    rows.reserve(list.size());
    for (const QJsonValue &element : list)
        rows.append(element.toObject());
    return rows;
}

QJsonArray array(const QList<Record> &rows)
{
    QJsonArray list;
    for (const Record &row : rows)
        list.append(row);
    return list;
}

Record fieldObject(const JSONValue &profile)
{
    return json::lookup(profile, QStringLiteral("field")).toObject();
}

QList<Record> fieldList(const JSONValue &profile, const QString &key)
{
    return records(fieldObject(profile).value(key));
}

double crewHours(const QList<Record> &attendance)
{
    return crewRowsHours(attendance);
}

double activityHours(const QList<Record> &activities)
{
    return activityRowsHours(activities);
}

// Unallocated is the plain difference and may fall below zero: 8 crew hours against 9.5 activity
// hours end in "Unallocated -1.50 h".
QString totalsLine(const QList<Record> &attendance, const QList<Record> &activities)
{
    const double crew = crewHours(attendance);
    const double activity = activityHours(activities);
    return QStringLiteral("Crew %1 h · Activity %2 h · Unallocated %3 h")
        .arg(crew, 0, 'f', 2)
        .arg(activity, 0, 'f', 2)
        .arg(crew - activity, 0, 'f', 2);
}

qsizetype captionLength(const QString &caption)
{
    return diarysafety::perceivedLength(caption);
}

bool captionAcceptable(const JSONValue &caption)
{
    // Blanks alone are refused, but the length counts the untrimmed text: 499 letters and two
    // trailing spaces make 501 and fail.
    const QString text = json::text(caption);
    return !text.trimmed().isEmpty() && captionLength(text) <= maximumCaptionLength;
}

// With `submit` false, empty crew and activity lists pass, so a draft can be saved early. A blank
// supervisor, refused rows and bad captions stop both kinds of save.
QMap<QString, QString> fieldErrors(const Record &record, const QList<Record> &attendance,
                                   const QList<Record> &activities, const QList<Record> &photos, bool submit)
{
    QMap<QString, QString> errors;
    if (textOf(record, "supervisor").trimmed().isEmpty())
        errors.insert(QStringLiteral("supervisor"), supervisorMissingText);
    if (submit && attendance.isEmpty())
        errors.insert(QStringLiteral("crew"), crewMissingText);
    // A row whose times are not times of a day, whose break is negative or
    // longer than a day, or whose hours are negative or beyond any visit,
    // would reach the totals and the record: it is refused with its sentence
    // (and counts nothing in the totals line).
    for (const Record &row : attendance) {
        if (crewRowMinutes(row))
            continue;
        // A break within its bounds points to the times; otherwise the break sentence is used,
        // even if a time is wrong too. The rows share the "crew" key, so the first refused row
        // sets the message.
        errors.insert(QStringLiteral("crew"),
                      boundedRowNumber(row, QStringLiteral("break_minutes"), maximumBreakMinutes) ? crewTimeText : crewBreakText);
        break;
    }
    if (submit && activities.isEmpty())
        errors.insert(QStringLiteral("activities"), activitiesMissingText);
    for (const Record &row : activities) {
        if (!activityRowHours(row)) {
            errors.insert(QStringLiteral("activities"), activityHoursText);
            break;
        }
    }
    // Keys count from zero by list position: a bad caption on the second photo is reported as
    // "photo-1".
    for (qsizetype i = 0; i < photos.size(); ++i)
        if (!captionAcceptable(photos[i].value(QStringLiteral("caption"))))
            errors.insert(QStringLiteral("photo-%1").arg(i), captionText);
    if (!errors.isEmpty())
        errors.insert(QStringLiteral("submission"), checkFieldsText);
    return errors;
}

// The supervisor comes from the first profile site with the chosen id. An unlisted site leaves it
// empty, which fieldErrors() refuses until it is filled in.
Record newVisit(const QString &id, const QString &selectedSite, const JSONValue &profile, const QString &today)
{
    QString supervisor;
    for (const Record &site : fieldList(profile, QStringLiteral("sites"))) {
        if (textOf(site, "id") == selectedSite) {
            supervisor = textOf(site, "supervisor");
            break;
        }
    }
    return {{QStringLiteral("id"), id},
            {QStringLiteral("project_id"), selectedSite},
            {QStringLiteral("date"), today},
            {QStringLiteral("supervisor"), supervisor},
            {QStringLiteral("status"), QStringLiteral("Draft")}};
}

QString newDiaryID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString draftKey(const Record &record)
{
    return QStringLiteral("diary:") + textOf(record, "id");
}

// `record` is a copy, so the caller's own is untouched. A further device-only key added here must
// also be removed in submitted(), or it would be sent.
Record built(Record record, const QList<Record> &attendance, const QList<Record> &activities,
             const QList<Record> &photos, bool quick)
{
    record.insert(QStringLiteral("attendance"), array(attendance));
    record.insert(QStringLiteral("activities"), array(activities));
    record.insert(QStringLiteral("_photos"), array(photos));
    record.insert(QStringLiteral("_quick"), quick);
    return record;
}

QString captureStamp(const QDateTime &instant)
{
    // The Z in the pattern is literal text, so the conversion to UTC must come first: 09:15:30 at
    // UTC+10 becomes 23:15:30Z of the day before.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

Record submitted(Record draft, bool submit, const QDateTime &now)
{
    draft.remove(QStringLiteral("_photos"));
    draft.remove(QStringLiteral("_quick"));
    draft.insert(QStringLiteral("status"), submit ? QStringLiteral("Submitted") : QStringLiteral("Draft"));
    draft.insert(QStringLiteral("captured_at"), captureStamp(now));
    return draft;
}

// Dates are compared as text, which orders them correctly in the yyyy-MM-dd form. Nothing is
// sorted here, so the list's own order decides between several matches.
std::optional<Record> previousVisit(const QList<Record> &diaries, const Record &record)
{
    for (const Record &diary : diaries) {
        if (textOf(diary, "project_id") == textOf(record, "project_id")
            && textOf(diary, "status") == QLatin1String("Submitted") && textOf(diary, "id") != textOf(record, "id")
            && textOf(diary, "date") <= textOf(record, "date"))
            return diary;
    }
    return std::nullopt;
}

std::optional<Record> serverDiary(const QList<Record> &diaries, const Record &record)
{
    for (const Record &diary : diaries)
        if (textOf(diary, "id") == textOf(record, "id"))
            return diary;
    return std::nullopt;
}

// Without a server copy there is nothing to compare, even if the record carries `_conflict`. With
// one, that key is enough; otherwise the expected stamp must be present and differ, so a fresh
// visit without a stamp shows no comparison.
bool showsComparison(const QList<Record> &diaries, const Record &record)
{
    const std::optional<Record> server = serverDiary(diaries, record);
    if (!server)
        return false;
    if (record.contains(QStringLiteral("_conflict")))
        return true;
    const QString expected = textOf(record, "expected_updated_at");
    return !expected.isEmpty() && expected != textOf(*server, "updated_at");
}

Record applyReviewed(Record record, const Record &server)
{
    const JSONValue stamp = server.value(QStringLiteral("updated_at"));
    // Inserting an undefined value into a QJsonObject removes the key, so a server copy without a
    // stamp is recorded as null.
    record.insert(QStringLiteral("expected_updated_at"), stamp.isUndefined() ? JSONValue(QJsonValue::Null) : stamp);
    // While this key remains, showsComparison() stays true for a listed diary, even with equal
    // stamps.
    record.remove(QStringLiteral("_conflict"));
    record.insert(QStringLiteral("resolution_note"), appliedNoteText);
    return record;
}

bool hasUnconfirmedSubmission(const QList<WorkerPendingCommand> &pending, const Record &record)
{
    const QString id = textOf(record, "id");
    // An empty id would otherwise match queued commands that have no id either.
    if (id.isEmpty())
        return false;
    return std::any_of(pending.cbegin(), pending.cend(), [&](const WorkerPendingCommand &command) {
        return textOf(command.record, "id") == id && command.state != QLatin1String("Confirmed");
    });
}

// A command counts if its record is the diary or points to it by `diary_id`. One that needs review
// decides at once, even after waiting ones; no matching command gives the confirmed text.
QString outcomeText(const QList<WorkerPendingCommand> &pending, const QString &diaryID)
{
    bool waiting = false;
    for (const WorkerPendingCommand &command : pending) {
        if (textOf(command.record, "id") != diaryID && textOf(command.record, "diary_id") != diaryID)
            continue;
        if (command.state == QLatin1String("Needs review"))
            return QStringLiteral("Needs review");
        waiting = waiting || command.state != QLatin1String("Confirmed");
    }
    return waiting ? QStringLiteral("Saved on this device · Waiting to sync") : QStringLiteral("Confirmed by server");
}

QList<Record> previousCrewRows(const Record &previous, const Record &record, const QString &importDate)
{
    QList<Record> rows = records(previous.value(QStringLiteral("attendance")));
    for (Record &row : rows) {
        // A record without a site must not leave the previous visit's site in the rows, so the key
        // is removed.
        if (record.contains(QStringLiteral("project_id")))
            row.insert(QStringLiteral("project_id"), record.value(QStringLiteral("project_id")));
        else
            row.remove(QStringLiteral("project_id"));
        row.insert(QStringLiteral("date"), importDate);
    }
    return rows;
}

double previewHours(const QList<Record> &additions)
{
    return crewHours(additions);
}

QString previewSummary(const DiaryCrewPreview &preview)
{
    const qsizetype added = preview.additions.size();
    return QStringLiteral("%1 %2 to add; %3 already entered. Existing shifts stay unchanged.")
        .arg(added)
        .arg(added == 1 ? QStringLiteral("person") : QStringLiteral("people"))
        .arg(preview.kept.size());
}

QString crewTitle(const QList<Record> &crew, const QString &employeeID, const std::optional<QString> &fallback)
{
    for (const Record &member : crew)
        if (textOf(member, "id") == employeeID)
            return recordTitle(member);
    return fallback.value_or(QStringLiteral("Crew member"));
}

QString notesWithHandover(const QString &notes, const QString &handover)
{
    QStringList parts;
    // Empty parts are skipped, so a missing text leaves no stray line break at either end.
    for (const QString &part : {notes, handover})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QLatin1Char('\n'));
}

} // namespace diary


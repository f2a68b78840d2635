#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/crew_preview.h"
#include "foundation/storage/worker_offline_store.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The rules of the technician's site diary: hours, checks before saving, the
// record handed to the workspace, the previous visit and the comparison with
// the server's copy. Everything here is pure and never fails.
namespace diary {

inline const QString supervisorMissingText = QStringLiteral("Enter the supervisor before saving.");
inline const QString crewMissingText = QStringLiteral("Add crew attendance before submitting.");
inline const QString activitiesMissingText = QStringLiteral("Add a work activity before submitting.");
inline const QString captionText = QStringLiteral("Add a caption of 1–500 characters.");
inline const QString checkFieldsText = QStringLiteral("Check the highlighted fields above.");
inline const QString captionMissingText = QStringLiteral("Add a caption to each photograph.");
inline const QString appliedNoteText =
    QStringLiteral("User compared the device and server records and explicitly applied reviewed changes.");
inline const QString tooManyPhotosText = QStringLiteral("Choose up to six new photographs.");

inline constexpr int maximumPhotos = 6;
inline constexpr int maximumCaptionLength = 500;

// The elements of an array value as records (non-objects become empty
// records); a value that is not an array gives an empty list.
QList<Record> records(const JSONValue &value);
QJsonArray array(const QList<Record> &rows);

// The profile's "field" object (empty when missing) and one of its lists.
Record fieldObject(const JSONValue &profile);
QList<Record> fieldList(const JSONValue &profile, const QString &key);

// The sum over the rows of max(0, (finish − start − break) / 60), each row read
// by crewRowMinutes: a time outside a day or a refused break counts 0.
double crewHours(const QList<Record> &attendance);
// The sum of the activities' hours (activityRowsHours): a row the checks refuse counts 0.
double activityHours(const QList<Record> &activities);
// "Crew %.2f h · Activity %.2f h · Unallocated %.2f h".
QString totalsLine(const QList<Record> &attendance, const QList<Record> &activities);

// Caption length counted in user-perceived characters.
qsizetype captionLength(const QString &caption);
bool captionAcceptable(const JSONValue &caption);

// The field errors of the save action (key → message), "submission" included
// when any other is set; empty when the diary may be saved.
QMap<QString, QString> fieldErrors(const Record &record, const QList<Record> &attendance,
                                   const QList<Record> &activities, const QList<Record> &photos, bool submit);

// A new visit of the selected site: exactly "id", "project_id", "date",
// "supervisor" (the site's, or empty) and "status" "Draft".
Record newVisit(const QString &id, const QString &selectedSite, const JSONValue &profile, const QString &today);
// A canonical upper-case UUID text.
QString newDiaryID();
// "diary:" and the text of the record's "id".
QString draftKey(const Record &record);

// The device draft built from the record and the three lists.
Record built(Record record, const QList<Record> &attendance, const QList<Record> &activities,
             const QList<Record> &photos, bool quick);
// The capture time of a field save: "yyyy-MM-ddTHH:mm:ssZ" in UTC.
QString captureStamp(const QDateTime &instant);
// What the workspace receives: the device draft without "_photos" and
// "_quick", with "status" and "captured_at" (UTC, to the second).
Record submitted(Record draft, bool submit, const QDateTime &now);

// The first submitted diary of the same site with another id dated on or
// before the record's date.
std::optional<Record> previousVisit(const QList<Record> &diaries, const Record &record);

// The server's copy of the record (same id text), if listed.
std::optional<Record> serverDiary(const QList<Record> &diaries, const Record &record);
// Whether the server's copy changed under the device copy.
bool showsComparison(const QList<Record> &diaries, const Record &record);
// The record adopting the server copy's version stamp for its reviewed changes.
Record applyReviewed(Record record, const Record &server);

// Whether a command of the diary waits unconfirmed in the queue.
bool hasUnconfirmedSubmission(const QList<WorkerPendingCommand> &pending, const Record &record);
// The outcome of a server-road save from the states of the diary's commands.
QString outcomeText(const QList<WorkerPendingCommand> &pending, const QString &diaryID);

// The crew rows of the previous visit, re-sited and re-dated for the preview.
QList<Record> previousCrewRows(const Record &previous, const Record &record, const QString &importDate);
// Hours the additions would add, negative rows counting 0.
double previewHours(const QList<Record> &additions);
// "n person/people to add; k already entered. Existing shifts stay unchanged."
QString previewSummary(const DiaryCrewPreview &preview);

// The title of a crew member by id text: "Crew member" (or `fallback` when
// given) when the crew list has none.
QString crewTitle(const QList<Record> &crew, const QString &employeeID, const std::optional<QString> &fallback = {});

// Appends the previous handover to the site notes, one line break apart.
QString notesWithHandover(const QString &notes, const QString &handover);

} // namespace diary


#pragma once

#include "foundation/model/json.h"
#include "foundation/storage/worker_offline_store.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

// The rules of a site SWMS as the SWMS editor completes it: the record it
// opens, its work steps, the template choices, the record a save sends and
// the comparison with a changed server item. Everything here is pure and
// never fails.
namespace swms {

inline const QString draftKind = QStringLiteral("swms");
inline const QString publishedStatus = QStringLiteral("Published");
inline const QString draftStatus = QStringLiteral("Draft");
inline const QString amendmentRefusedText =
    QStringLiteral("Publish this amendment when ready; the previous version remains current.");
inline const QString chooseTemplateText = QStringLiteral("Choose a published template");

// The step keys, in the order the form shows them.
inline const QStringList stepKeys{QStringLiteral("step"), QStringLiteral("hazards"), QStringLiteral("controls"),
                                  QStringLiteral("responsible")};

// "swms:" and the text of the record's "id".
QString draftKey(const Record &record);

// What the editor opens for an item id when it is handed no record: the
// server item of that id in the field data, else the device draft of that
// id, else a record holding only the id; an empty id opens a new SWMS.
Record sourceFor(const QString &id, const Record &field, const QMap<QString, Record> &drafts);

// The record the editor starts from. `source` is a server item (with
// "body"), a flat record or empty; `drafts` and `pending` are the technician
// packet's (empty in manager mode, where no draft is read). A record that
// would have no id gets `newID`, so two new SWMS never share one draft.
Record opened(const Record &source, const QString &site, const QString &today, const QString &newID, bool technician,
              const QMap<QString, Record> &drafts, const QList<WorkerPendingCommand> &pending);

// One step per element of "steps" (a non-object element gives an empty
// step); no steps for a value that is not a list; one empty step when the
// record has no "steps".
QList<Record> stepsOf(const Record &record);
Record emptyStep();

// The record with "steps" replaced by the steps: what drafts and saves hold.
Record withSteps(Record record, const QList<Record> &steps);

// The "SWMS template" choices ({id, title}): the empty choice first, then the
// published templates of the company or of the record's site, in the field
// data's order. A stored reference that none of them offers is added last.
QVariantList templateChoices(const Record &field, const Record &record);

// The record a save sends: "status" Published or Draft and "captured_at".
Record sent(Record record, bool publish, const QString &capturedAt);

// The field data's server item of the record's id, if listed.
std::optional<Record> serverItem(const Record &field, const Record &record);
// The server item of the record's id brought up to the worker's own confirmed
// changes of it in `pending` (worker::withConfirmedChanges): a field data read
// before such a change was confirmed shows the "body" and "updated_at" that
// change's result holds. A result is the SWMS flat with its "updated_at"; the
// item holds the SWMS as "body" beside its own "updated_at".
std::optional<Record> serverCopy(const Record &field, const Record &record, const QList<WorkerPendingCommand> &pending);
// Whether the server's copy (serverCopy) changed under the editor's copy.
bool showsComparison(const Record &field, const Record &record, const QList<WorkerPendingCommand> &pending);
// The record taking the server item's version stamp as the base of its next
// save: no "_conflict", and unconfirmed.
Record appliedServerVersion(Record record, const Record &item);

} // namespace swms

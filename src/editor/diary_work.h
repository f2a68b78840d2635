#pragma once

#include "foundation/model/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The rules of a diary's work activities and an inspection's items that need
// no editor: the activity row as it is sent, the task menu, the unit shown
// beside a quantity, the allocation warning and the rows the stages draw.
namespace editor {

// The one sentence of every refused work activity.
QString activityRowMessage();
// The work activity in the form it is sent: exactly task_id (as held),
// quantity (0 when blank), hours and notes (as held, "" when absent). Throws
// TarvelError when no task is chosen, the quantity or hours do not read as
// one finite decimal number, or either is below zero. The row is left as it is.
Record normalisedActivityRow(const Record &row);
// A new work activity: no task yet, quantity 0, hours 0, no notes.
Record newActivityRow();
// A new inspection item: no check, "Not applicable", no comments.
Record newInspectionItem();
// The three results of an inspection item, each stored as its title.
QVariantList inspectionResults();

// Entries {id, title} of the Task menu: "Choose task", then the site's tasks
// in the order given ("<title> · <unit>", without the unit when it is empty), then every catalogue entry.
QVariantList taskChoices(const QList<Record> &tasks, const QList<Record> &catalogue, const QString &siteID);
// What a work activity names, wherever it is shown: the task found by id (its
// title, and its unit or "" when it has none), else the first catalogue entry
// of that id (its name and unit), else "Unavailable" ("—" for no id) in "units".
struct ActivityName {
    QString title;
    QString unit;
};
ActivityName activityName(const std::optional<Record> &task, const QList<Record> &catalogue, const QString &taskID);
// The unit beside an activity's quantity: activityName's unit.
QString activityUnit(const std::optional<Record> &task, const QList<Record> &catalogue, const QString &taskID);
// Whether the activities take more than the attendance hours (beyond 0.01 h).
bool overAllocated(double allocated, double attendance);

// The label of an activity's quantity: "Installed quantity · <unit> · optional",
// the unit and its separator left out when the unit is empty.
QString quantityLabel(const QString &unit);
// The rows of the work stage: one per activity with its held texts, its unit,
// its quantity label and "exists"; for no activity, one empty row that does not exist yet.
QList<QVariantMap> activityRows(const QList<Record> &activities, const QStringList &units);
// The rows of the inspection items: the held texts of each item.
QList<QVariantMap> inspectionRows(const QList<Record> &items);

} // namespace editor

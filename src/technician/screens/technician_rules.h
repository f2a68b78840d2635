#pragma once

#include "foundation/model/json.h"
#include "foundation/storage/worker_offline_store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

// What the technician screens derive from the worker profile and the offline
// packet. Every function reads only its arguments: today's key, the profile
// and the packet are passed in, so the screens recompute them on each change.
namespace technician {

// The elements of a profile list: a missing list or one of another kind is
// empty, an element that is not an object an empty object.
QList<Record> listOf(const JSONValue &value);
// The profile's "field" → key list.
QList<Record> fieldList(const JSONValue &profile, const QString &key);

// ---- Status and saved work -------------------------------------------------

// The commands of the packet the server has not confirmed, in queue order.
QList<WorkerPendingCommand> unconfirmed(const std::optional<WorkerOfflinePacket> &packet);
// "Issue: …", "Timesheet: …", "Photo: …", "Diary: …", "SWMS: …",
// "SWMS acknowledgement" or "Task update".
QString entryTitle(const WorkerPendingCommand &command);
// Whether the packet's access window holds at `now`: from 60 s before its
// receipt up to, not including, its expiry. Writing rights are not asked.
bool accessWindowOpen(const std::optional<WorkerOfflinePacket> &packet, const QDateTime &now);

// ---- Today -----------------------------------------------------------------

// Today's planned visits: shifts dated exactly `today`, by start time, site
// name and id.
QList<Record> todayVisits(const JSONValue &profile, const QString &today);
// Open tasks due today or earlier (or without a due date), and later ones a
// visit of today names, by due date, name and id.
QList<Record> workForToday(const JSONValue &profile, const QString &today);
// The site ids of the work, each once, in order of first appearance.
QStringList workSites(const QList<Record> &work);
// "Work for today · " and the first task's site name ("Site" when no task has it).
QString workSectionTitle(const QList<Record> &work, const QString &siteID);
// "Due " or "Overdue · ", the display date, " · " and the status.
QString dueLine(const Record &task, const QString &today);
// The body of the "start_task" command for a task row.
Record startTaskRecord(const Record &task);
// "Demo" for a demonstration record (its "demo" is 1), else "".
QString demoMark(const Record &record);
// The site name of a visit, with " · Demo" for a demonstration site.
QString visitSiteName(const Record &visit);

// ---- Sites -----------------------------------------------------------------

// The site of the profile's field sites with that id; an empty object and
// false when it is not listed.
std::optional<Record> assignedSite(const JSONValue &profile, const QString &siteID);
// "N site plan(s) · maps & handover", or "No site plan uploaded".
QString planLine(int count);
// Open tasks of the site due on or before today (undated ones too), in order.
QList<Record> dueTasks(const JSONValue &profile, const QString &siteID, const QString &today);
QList<Record> siteTasks(const JSONValue &profile, const QString &siteID);
QList<Record> siteDiaries(const JSONValue &profile, const QString &siteID);
// The work areas of a plan, in the profile's order.
QList<Record> planAreas(const JSONValue &profile, const QString &planID);

// A new site diary for the site, dated today: a fresh id.
Record newDiaryRecord(const QString &siteID, const QString &today);
// A new diary of a planned visit: a fresh id, the site's supervisor and the
// visit itself under "_visit".
Record visitDiaryRecord(const JSONValue &profile, const Record &visit, const QString &today);

// The platform maps service's web directions to the address.
QUrl directionsLink(const QString &address);

// ---- Login -----------------------------------------------------------------

// Whether a received worker link is an invitation: its fragment carries "invite=".
bool isInvitationLink(const QUrl &link);

} // namespace technician

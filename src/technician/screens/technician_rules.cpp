/*
 * Turns the worker profile and the offline packet into the lists, lines and command bodies the
 * technician screens show or send. Most functions walk a profile list through listOf() or
 * fieldList(), which turn missing data into empty lists, then filter by comparing field texts. Day
 * rules compare date keys as text, so `today` must have the same format as the profile's dates.
 * Nothing is kept between calls. The diary builders are the exception to repeatable results, as
 * they make a fresh id each time.
 */
#include "technician/screens/technician_rules.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/transport/query.h"

#include <QSet>
#include <QUuid>
#include <algorithm>

namespace technician {

namespace {

QString text(const Record &record, const char *key)
{
    return json::text(record.value(QLatin1String(key)));
}

// Orders records by the texts of the keys, the first differing key deciding.
void sortByTexts(QList<Record> &records, std::initializer_list<const char *> keys)
{
    // Stable, so records that agree in all the keys keep the profile's order. The comparison is by
    // text, not by number or date: "10:00" sorts before "9:00", while "09:00" sorts before
    // "10:00".
    std::stable_sort(records.begin(), records.end(), [&keys](const Record &a, const Record &b) {
        for (const char *key : keys) {
            const int order = QString::compare(text(a, key), text(b, key));
            if (order != 0)
                return order < 0;
        }
        return false;
    });
}

QString newID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

QList<Record> listOf(const JSONValue &value)
{
    QList<Record> records;
    if (!value.isArray())
        return records;
    const QJsonArray array = value.toArray();
    records.reserve(array.size());
    // Elements of another kind are kept as empty objects, not skipped, so the result has as many
    // entries as the array.
    for (const QJsonValue &element : array)
        records.append(element.toObject());
    return records;
}

QList<Record> fieldList(const JSONValue &profile, const QString &key)
{
    return listOf(json::lookup(json::lookup(profile, QStringLiteral("field")), key));
}

QList<WorkerPendingCommand> unconfirmed(const std::optional<WorkerOfflinePacket> &packet)
{
    QList<WorkerPendingCommand> commands;
    if (!packet)
        return commands;
    for (const WorkerPendingCommand &command : packet->pending)
        if (command.state != QLatin1String("Confirmed"))
            commands.append(command);
    return commands;
}

QString entryTitle(const WorkerPendingCommand &command)
{
    const QString &action = command.action;
    const Record &record = command.record;
    if (action == QLatin1String("report_issue"))
        return QStringLiteral("Issue: ") + text(record, "name");
    if (action == QLatin1String("submit_timesheet"))
        return QStringLiteral("Timesheet: ") + displayDate(text(record, "date"));
    if (action == QLatin1String("upload_photo"))
        return QStringLiteral("Photo: ") + text(record, "caption");
    if (action == QLatin1String("save_diary"))
        return QStringLiteral("Diary: ") + displayDate(text(record, "date"));
    if (action == QLatin1String("save_swms"))
        return QStringLiteral("SWMS: ") + text(record, "title");
    if (action == QLatin1String("acknowledge") || action == QLatin1String("acknowledge_swms"))
        return QStringLiteral("SWMS acknowledgement");
    // Reached by any action not named above, so a new kind of command reads as a task update until
    // it gets its own branch.
    return QStringLiteral("Task update");
}

bool accessWindowOpen(const std::optional<WorkerOfflinePacket> &packet, const QDateTime &now)
{
    // For a packet received at 10:00:00 that expires at 18:00:00, the window opens at 09:59:00 and
    // is already closed at 18:00:00. A clock running up to a minute behind the receipt time
    // therefore still passes. Without a packet the window is closed.
    return packet && now >= packet->receivedAt.addSecs(-60) && now < packet->expiresAt;
}

QList<Record> todayVisits(const JSONValue &profile, const QString &today)
{
    QList<Record> visits;
    // The type is checked first, so a date that is not a string never counts as a visit, whatever
    // text it would convert to.
    for (const Record &shift : listOf(json::lookup(profile, QStringLiteral("shifts"))))
        if (shift.value(QLatin1String("date")).isString() && text(shift, "date") == today)
            visits.append(shift);
    sortByTexts(visits, {"start_time", "project_name", "id"});
    return visits;
}

QList<Record> workForToday(const JSONValue &profile, const QString &today)
{
    // The tasks named by today's visits, gathered first so that a task due later can still be
    // found by its id in the loop below.
    QSet<QString> visitTasks;
    for (const Record &visit : todayVisits(profile, today))
        visitTasks.insert(text(visit, "task_id"));
    QList<Record> work;
    for (const Record &task : listOf(json::lookup(profile, QStringLiteral("tasks")))) {
        if (text(task, "status") == QLatin1String("Completed"))
            continue;
        // Compared as text: with today "2025-03-10", "2025-03-09" is due and "2025-03-11" is not,
        // unless a visit names the task. An empty due date sorts before any key, so an undated
        // task is included.
        const QString due = text(task, "due_date");
        if (due <= today || visitTasks.contains(text(task, "id")))
            work.append(task);
    }
    sortByTexts(work, {"due_date", "name", "id"});
    return work;
}

QStringList workSites(const QList<Record> &work)
{
    QStringList sites;
    for (const Record &task : work) {
        const QString site = text(task, "project_id");
        if (!sites.contains(site))
            sites.append(site);
    }
    return sites;
}

QString workSectionTitle(const QList<Record> &work, const QString &siteID)
{
    for (const Record &task : work)
        if (text(task, "project_id") == siteID)
            return QStringLiteral("Work for today · ") + text(task, "project_name");
    return QStringLiteral("Work for today · Site");
}

QString dueLine(const Record &task, const QString &today)
{
    // A task due exactly today reads "Due", because only a key strictly before today's is overdue.
    const QString due = text(task, "due_date");
    const QString prefix = due < today ? QStringLiteral("Overdue · ") : QStringLiteral("Due ");
    return joinShown({prefix + displayDate(due), text(task, "status")});
}

Record startTaskRecord(const Record &task)
{
    // The task's updated_at is copied as it stood in the record passed in, so the command states
    // which state of the task it was started from. Build it from the row shown, not from a newer
    // copy.
    return {
        {QStringLiteral("project_id"), text(task, "project_id")},
        {QStringLiteral("task_id"), text(task, "id")},
        {QStringLiteral("expected_updated_at"), text(task, "updated_at")},
    };
}

QString demoMark(const Record &record)
{
    return fieldNumber(record, QStringLiteral("demo")) == 1 ? QStringLiteral("Demo") : QString();
}

QString visitSiteName(const Record &visit)
{
    return joinShown({text(visit, "project_name"), demoMark(visit)});
}

std::optional<Record> assignedSite(const JSONValue &profile, const QString &siteID)
{
    // The key must be present as well as equal: a site without an id would otherwise match an
    // empty siteID.
    for (const Record &site : fieldList(profile, QStringLiteral("sites")))
        if (site.contains(QLatin1String("id")) && text(site, "id") == siteID)
            return site;
    return std::nullopt;
}

QString planLine(int count)
{
    if (count < 1)
        return QStringLiteral("No site plan uploaded");
    // One plan gives "1 site plan · maps & handover", three give "3 site plans · maps & handover".
    return QString::number(count) + (count == 1 ? QStringLiteral(" site plan") : QStringLiteral(" site plans"))
           + QStringLiteral(" · maps & handover");
}

QList<Record> dueTasks(const JSONValue &profile, const QString &siteID, const QString &today)
{
    QList<Record> due;
    // Filters siteTasks() without sorting, so the profile's order stays. The text comparison takes
    // in undated tasks here too.
    for (const Record &task : siteTasks(profile, siteID))
        if (text(task, "status") != QLatin1String("Completed") && text(task, "due_date") <= today)
            due.append(task);
    return due;
}

QList<Record> siteTasks(const JSONValue &profile, const QString &siteID)
{
    QList<Record> tasks;
    for (const Record &task : listOf(json::lookup(profile, QStringLiteral("tasks"))))
        if (text(task, "project_id") == siteID)
            tasks.append(task);
    return tasks;
}

QList<Record> siteDiaries(const JSONValue &profile, const QString &siteID)
{
    QList<Record> diaries;
    for (const Record &diary : fieldList(profile, QStringLiteral("diaries")))
        if (text(diary, "project_id") == siteID)
            diaries.append(diary);
    return diaries;
}

QList<Record> planAreas(const JSONValue &profile, const QString &planID)
{
    QList<Record> areas;
    for (const Record &area : fieldList(profile, QStringLiteral("map_areas")))
        if (text(area, "map_id") == planID)
            areas.append(area);
    return areas;
}

Record newDiaryRecord(const QString &siteID, const QString &today)
{
    // Each call makes another id, so a caller that means to go on with the same diary must keep
    // the record rather than build it again.
    return {
        {QStringLiteral("id"), newID()},
        {QStringLiteral("project_id"), siteID},
        {QStringLiteral("date"), today},
        {QStringLiteral("status"), QStringLiteral("Draft")},
    };
}

Record visitDiaryRecord(const JSONValue &profile, const Record &visit, const QString &today)
{
    const QString siteID = text(visit, "project_id");
    // Stays empty when the site is not among the profile's field sites; the diary is still built.
    QString supervisor;
    for (const Record &site : fieldList(profile, QStringLiteral("sites"))) {
        if (text(site, "id") == siteID) {
            supervisor = text(site, "supervisor");
            break;
        }
    }
    return {
        {QStringLiteral("id"), newID()},
        {QStringLiteral("project_id"), siteID},
        {QStringLiteral("date"), today},
        {QStringLiteral("supervisor"), supervisor},
        {QStringLiteral("status"), QStringLiteral("Draft")},
        {QStringLiteral("_visit"), visit},
    };
}

QUrl directionsLink(const QString &address)
{
    // The address is encoded as a query value, so a character such as "&" or "#" in it cannot end
    // the parameter early. Strict parsing gives an invalid URL for malformed input instead of
    // repairing it.
    return QUrl(QStringLiteral("https://maps.google.com/maps?daddr=") + encodeQueryValue(address), QUrl::StrictMode);
}

bool isInvitationLink(const QUrl &link)
{
    // Only the part after "#" counts: a link ending in "#invite=abc" is an invitation, one ending
    // in "?invite=abc" is not.
    return link.isValid() && link.hasFragment() && link.fragment(QUrl::FullyEncoded).contains(QLatin1String("invite="));
}

} // namespace technician

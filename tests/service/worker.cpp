// The worker endpoint: field workers' sessions ("activate", "login", "logout"),
// the worker profile with its offline grant, site detail and protected files,
// field commands with idempotent replays, and worker photographs.
//
// Worker state lives in a desk of its own, seeded from the fixture's "workers"
// and "worker_field" members the first time the area is called.

#include "area.h"
#include "sample_dates.h"
#include "store.h"
#include "swms_items.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QJsonDocument>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace standin {

namespace {

// Differs from the members' cookie name in store.h, so one client can hold a member session and a
// worker session side by side.
const QString workerCookieName = QStringLiteral("pellard_worker_session");
const QString workerPath = QStringLiteral("/api/worker");
const QString photoPath = QStringLiteral("/api/worker/photo");

// Gives scalars one textual form for comparing: 7 and "7" both become "7", and true becomes "Yes".
// Null, arrays, objects and missing values become empty text.
QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    default:
        return QString();
    }
}

// A missing member and an empty one look the same here, so the isEmpty() checks made on the result
// cover both.
QString field(const QJsonObject &record, const char *key)
{
    return text(record.value(QLatin1String(key)));
}

// The worker view lists dated work newest first: by "date", then by
// "start_time", undated records last; equal ones keep their order.
QJsonArray newestFirst(const QJsonArray &records)
{
    QList<QJsonValue> list(records.begin(), records.end());
    // The pair is compared as text, which follows time order for zero-padded ISO dates and times.
    // On one date "09:00" comes before "07:30" in the list, and an empty date is the smallest key
    // and so ends up last.
    const auto when = [](const QJsonValue &value) {
        return std::pair{field(value.toObject(), "date"), field(value.toObject(), "start_time")};
    };
    std::stable_sort(list.begin(), list.end(), [&](const QJsonValue &a, const QJsonValue &b) { return when(a) > when(b); });
    QJsonArray sorted;
    for (const QJsonValue &value : list)
        sorted.append(value);
    return sorted;
}

// The value stored as "updated_at". Conflict checks compare it as text for equality, so a change
// of format would make stamps handed out earlier look outdated.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Whether the request carries the header at all (an empty value counts).
bool hasHeader(const Call &call, const QByteArray &name)
{
    for (const auto &entry : call.headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Leaves the handler by exception, which is why functions with a return value may end in a call to
// it. Thrown inside idempotent(), it also skips keeping a reply, so the key stays free.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

// restore() and seed() fill this struct by position, so adding or moving a field means changing
// both initialiser lists as well as save().
struct Worker {
    QString id;
    QString companyID;
    QString name;
    QString email;
    // Empty until the invitation is activated; login() skips workers without a password.
    QString password;
    // Works once: activate() clears it, and an empty invitation matches no token.
    QString invite;
    // Ids of the worker's sites. Commands, site queries and the record lists test a record's
    // "project_id" against them.
    QStringList sites;
    // Sent to the client twice in the profile: as a boolean under "field" and as "Yes" or "No" in
    // the offline grant.
    bool writable = true;
    // Length of the offline grant, counted from the moment a profile is built. Fractions work: 0.5
    // gives 1,800,000 ms.
    double grantHours = 12;
    bool scheduleLinked = false;
};

// Holds the state of the worker area and answers its requests. Company data is read from the Store
// and not written back: what workers submit goes to m_created or m_field, and the list methods lay
// it over the company's records. Those lists are rebuilt for each request, so a change shows in
// the next profile without further bookkeeping.
class WorkerDesk {
public:
    // Appends to m_workers without clearing it, so it must run once on a fresh desk; callers test
    // seeded() first.
    void seed(const QJsonObject &fixture);
    bool seeded() const { return m_seeded; }

    Reply command(Store &store, const Call &call);
    Reply get(Store &store, const Call &call);
    Reply uploadPhoto(Store &store, const Call &call);
    Reply photo(Store &store, const Call &call);

    // save() and restore() have to cover the same members under the same names. State added to the
    // desk but left out of either is lost over a restart.
    QJsonObject save() const;
    void restore(const QJsonObject &saved);

private:
    // The reference points into m_workers and stays valid while a request is handled, since the
    // list changes in seed() and restore() alone.
    Worker &requireWorker(const Call &call);
    void checkWorkerHeaders(const Call &call, const Worker &worker) const;
    void requireSite(const Worker &worker, const QString &projectID) const;
    // Runs the change once per (worker, key); a repeat with the same request
    // gets the kept reply, a repeat with another request is refused.
    Reply idempotent(const Worker &worker, const Call &call, const std::function<Reply()> &change);

    Reply activate(const QJsonObject &record);
    Reply login(const QJsonObject &record);
    Reply logout(const Call &call);
    Reply apply(Store &store, Worker &worker, const QString &action, const QJsonObject &record);
    // A worker's "save_swms": the site SWMS item of the field data, kept as the company side keeps it.
    Reply saveSWMS(const Worker &worker, QJsonObject &area, const QJsonObject &record);

    QJsonObject profile(Store &store, const Worker &worker) const;
    QJsonArray companyRecords(Store &store, const Worker &worker, const char *module) const;
    QJsonArray fieldList(const Worker &worker, const char *key, bool bySite) const;
    // The SWMS and documents of the worker's field data with the workers'
    // confirmations: a SWMS lists every confirmation of its versions and is
    // "acknowledged" once this worker confirmed its current version; a
    // document once this worker confirmed it.
    QJsonArray acknowledgedSWMS(const Worker &worker) const;
    QJsonArray acknowledgedDocuments(const Worker &worker) const;
    // The worker's tasks: the company's of the worker's sites, then the field
    // ones, each with its site's name.
    QJsonArray workerTasks(Store &store, const Worker &worker) const;
    // The issues the worker reported: the sample day's, then those sent since.
    QJsonArray workerIssues(Store &store, const Worker &worker) const;
    // The photographs of the worker's sites: the company's, the sample day's,
    // then those uploaded since.
    QJsonArray workerPhotos(Store &store, const Worker &worker) const;
    // The timesheets of the worker's sites, each with its site's name and,
    // when the company has not decided it yet, the status "Submitted".
    QJsonArray workerTimesheets(Store &store, const Worker &worker) const;
    void addWorkerDay();
    // The company's crew as workers see it: id and name only.
    QJsonArray crew(Store &store, const Worker &worker) const;
    bool knownDiary(Store &store, const Worker &worker, const QString &diaryID) const;
    QJsonObject siteDetail(const Worker &worker, const QString &siteID) const;
    bool knownFieldFile(const Worker &worker, const QString &key) const;
    bool knownPlan(const Worker &worker, const QString &planID) const;
    // The title of a protected file of the worker's sites; none when unknown.
    std::optional<QString> protectedFileTitle(const Worker &worker, const QString &reference) const;
    // Returns a copy with a fresh "updated_at", and with a new id when the record has none.
    QJsonObject stamped(QJsonObject record) const;
    static void upsert(QJsonArray &list, const QJsonObject &record);

    bool m_seeded = false;
    QList<Worker> m_workers;
    QHash<QString, QString> m_sessions; // token -> worker id
    QHash<QString, QJsonObject> m_field; // company id -> {"documents": …, "swms": …, …}
    QHash<QString, KeptReply> m_kept; // worker id + key -> reply
    QHash<QString, QJsonArray> m_created; // company id + module -> records created by workers
    QHash<QString, QByteArray> m_photos; // photo id -> JPEG bytes
    QHash<QString, QHash<QString, QString>> m_onSite; // worker id -> site id -> signed in at
    QHash<QString, QString> m_read; // worker id|kind|site|item id -> acknowledged at
};

// Writes out each member of the desk, including m_seeded, so that a restored desk is not seeded a
// second time on top of what it already holds.
QJsonObject WorkerDesk::save() const
{
    QJsonArray workers;
    for (const Worker &worker : m_workers)
        workers.append(QJsonObject{
            {QStringLiteral("id"), worker.id},
            {QStringLiteral("company_id"), worker.companyID},
            {QStringLiteral("name"), worker.name},
            {QStringLiteral("email"), worker.email},
            {QStringLiteral("password"), worker.password},
            {QStringLiteral("invite"), worker.invite},
            {QStringLiteral("sites"), QJsonArray::fromStringList(worker.sites)},
            {QStringLiteral("writable"), worker.writable},
            {QStringLiteral("grant_hours"), worker.grantHours},
            {QStringLiteral("schedule_linked"), worker.scheduleLinked},
        });
    // savedHash() is given a function that turns one value into JSON. m_onSite is a hash of
    // hashes, so its function calls savedHash() again with this one for the inner level.
    const auto textValue = [](const QString &value) { return QJsonValue(value); };
    return {
        {QStringLiteral("seeded"), m_seeded},
        {QStringLiteral("workers"), workers},
        {QStringLiteral("sessions"), savedHash(m_sessions, textValue)},
        {QStringLiteral("field"), savedHash(m_field, [](const QJsonObject &area) { return area; })},
        {QStringLiteral("kept"), savedHash(m_kept, savedKeptReply)},
        {QStringLiteral("created"), savedHash(m_created, [](const QJsonArray &records) { return records; })},
        {QStringLiteral("photos"), savedHash(m_photos, savedBytes)},
        {QStringLiteral("on_site"), savedHash(m_onSite, [&](const QHash<QString, QString> &sites) { return savedHash(sites, textValue); })},
        {QStringLiteral("read"), savedHash(m_read, textValue)},
    };
}

// Replaces the whole state. A missing "writable" or "grant_hours" becomes false or 0 here, not the
// defaults of Worker, which works because save() writes both for each worker.
void WorkerDesk::restore(const QJsonObject &saved)
{
    m_seeded = saved.value(QLatin1String("seeded")).toBool();
    m_workers.clear();
    for (const QJsonValue &value : saved.value(QLatin1String("workers")).toArray()) {
        const QJsonObject object = value.toObject();
        // Same order as the fields of Worker; the empty braces stand for `sites`, filled just
        // below.
        Worker worker{field(object, "id"), field(object, "company_id"), field(object, "name"), field(object, "email"),
                      field(object, "password"), field(object, "invite"), {},
                      object.value(QLatin1String("writable")).toBool(), object.value(QLatin1String("grant_hours")).toDouble(),
                      object.value(QLatin1String("schedule_linked")).toBool()};
        // save() wrote the sites as strings, so toString() is enough here, while seed() uses
        // text() and accepts numbers as well.
        for (const QJsonValue &site : object.value(QLatin1String("sites")).toArray())
            worker.sites.append(site.toString());
        m_workers.append(worker);
    }
    const auto textOf = [](const QJsonValue &value) { return value.toString(); };
    m_sessions = restoredHash<QString>(saved.value(QLatin1String("sessions")), textOf);
    m_field = restoredHash<QJsonObject>(saved.value(QLatin1String("field")), [](const QJsonValue &area) { return area.toObject(); });
    m_kept = restoredHash<KeptReply>(saved.value(QLatin1String("kept")), restoredKeptReply);
    m_created = restoredHash<QJsonArray>(saved.value(QLatin1String("created")),
                                         [](const QJsonValue &records) { return records.toArray(); });
    m_photos = restoredHash<QByteArray>(saved.value(QLatin1String("photos")), restoredBytes);
    m_onSite = restoredHash<QHash<QString, QString>>(saved.value(QLatin1String("on_site")), [&](const QJsonValue &sites) {
        return restoredHash<QString>(sites, textOf);
    });
    m_read = restoredHash<QString>(saved.value(QLatin1String("read")), textOf);
}

// Builds the starting state from the fixture. m_field must be filled before addWorkerDay() runs,
// because that method only extends companies it finds there.
void WorkerDesk::seed(const QJsonObject &fixture)
{
    m_seeded = true;
    for (const QJsonValue &value : fixture.value(QLatin1String("workers")).toArray()) {
        const QJsonObject object = value.toObject();
        // Starts with write access, a grant of 12 hours and no linked schedule; the lines below
        // override these where the fixture has a value.
        Worker worker{field(object, "id"), field(object, "company_id"), field(object, "name"), field(object, "email"),
                      field(object, "password"), field(object, "invite"), {}, true, 12, false};
        for (const QJsonValue &site : object.value(QLatin1String("sites")).toArray())
            worker.sites.append(text(site));
        // toBool() gives false for a missing member, so without the contains() test workers that
        // don't mention it would lose write access.
        if (object.contains(QLatin1String("writable")))
            worker.writable = object.value(QLatin1String("writable")).toBool();
        if (object.contains(QLatin1String("grant_hours")))
            worker.grantHours = object.value(QLatin1String("grant_hours")).toDouble();
        worker.scheduleLinked = object.value(QLatin1String("schedule_linked")).toBool();
        m_workers.append(worker);
    }
    // From here on this local hides the field() function, so calls to that function have to stay
    // above it.
    const QJsonObject field = fixture.value(QLatin1String("worker_field")).toObject();
    // Dates are resolved once, at seeding. The desk then keeps the resulting records, and a
    // restored desk keeps those saved earlier.
    for (auto it = field.begin(); it != field.end(); ++it)
        m_field.insert(it.key(), resolveSampleDates(it.value().toObject(), sampleToday()));
    addWorkerDay();
}

// The working day of the sample field workers (technician-data.json): today's
// visits, their tasks and diaries, and the plans' work areas, added to the
// companies the fixture has; "record_fields" adds members to listed records.
void WorkerDesk::addWorkerDay()
{
    QFile file(QStringLiteral(TARVEL_STANDIN_TECHNICIAN_DATA));
    // Without the file the desk still works, with what the fixture alone provides.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject day = resolveSampleDates(QJsonDocument::fromJson(file.readAll()).object(), sampleToday());
    for (auto company = day.begin(); company != day.end(); ++company) {
        // Tested before the operator[] below, which would otherwise create an empty area for a
        // company the fixture doesn't have.
        if (!m_field.contains(company.key()))
            continue;
        QJsonObject &area = m_field[company.key()];
        const QJsonObject additions = company.value().toObject();
        // The fixture's records stay in front and the day's follow in file order. A list the area
        // lacks is created, empty if the day has none for it either.
        for (const char *list : {"shifts", "tasks", "diaries", "map_areas", "documents", "swms", "issues", "photos"}) {
            QJsonArray records = area.value(QLatin1String(list)).toArray();
            for (const QJsonValue &record : additions.value(QLatin1String(list)).toArray())
                records.append(record);
            area.insert(QLatin1String(list), records);
        }
        // Keyed by record id and applied after the lists above are joined, so it reaches the
        // records just added too. It covers each array of the area, not only the eight lists named
        // above.
        const QJsonObject extra = additions.value(QLatin1String("record_fields")).toObject();
        for (auto list = area.begin(); list != area.end(); ++list) {
            if (!list.value().isArray())
                continue;
            QJsonArray records = list.value().toArray();
            for (qsizetype i = 0; i < records.size(); ++i) {
                QJsonObject record = records.at(i).toObject();
                const QJsonObject members = extra.value(field(record, "id")).toObject();
                // A member of the same name is overwritten; the record's other members stay.
                for (auto member = members.begin(); member != members.end(); ++member)
                    record.insert(member.key(), member.value());
                // at() and toObject() give copies, so the changed record has to be put back into
                // the array, and the array into the area below.
                records.replace(i, record);
            }
            list.value() = records;
        }
    }
}

// The company's tasks come first because companyRecords() already includes those that workers
// changed. When field task "t1" has been started, its "In progress" copy is in that list, and the
// older field record with the same id is skipped.
QJsonArray WorkerDesk::workerTasks(Store &store, const Worker &worker) const
{
    QJsonArray tasks = companyRecords(store, worker, "tasks");
    for (const QJsonValue &value : fieldList(worker, "tasks", true)) {
        bool listed = false;
        for (const QJsonValue &task : std::as_const(tasks))
            listed = listed || field(task.toObject(), "id") == field(value.toObject(), "id");
        if (!listed)
            tasks.append(value);
    }
    // Each task names its site, as the service's worker view does.
    QHash<QString, QString> siteNames;
    for (const QJsonValue &value : store.companyData(worker.companyID).value(QLatin1String("projects")).toArray())
        siteNames.insert(field(value.toObject(), "id"), field(value.toObject(), "name"));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        QJsonObject task = tasks.at(i).toObject();
        // A name already on the task is kept, and a task whose site is unknown gets no
        // "project_name" at all.
        if (field(task, "project_name").isEmpty() && siteNames.contains(field(task, "project_id")))
            task.insert(QStringLiteral("project_name"), siteNames.value(field(task, "project_id")));
        tasks.replace(i, task);
    }
    return tasks;
}

// Sample issues are filtered by "worker_id", so those of colleagues on the same site stay out of
// that part.
QJsonArray WorkerDesk::workerIssues(Store &store, const Worker &worker) const
{
    QJsonArray issues;
    for (const QJsonValue &value : fieldList(worker, "issues", true))
        if (field(value.toObject(), "worker_id") == worker.id)
            issues.append(value);
    // upsert() rather than append(), so a record with the id of a sample issue takes its place in
    // the list instead of appearing twice.
    for (const QJsonValue &value : companyRecords(store, worker, "issues"))
        upsert(issues, value.toObject());
    return issues;
}

// photo() serves only ids found in this list, so what is added or left out here also decides which
// pictures the worker can fetch.
QJsonArray WorkerDesk::workerPhotos(Store &store, const Worker &worker) const
{
    QJsonArray photos = store.companyData(worker.companyID).value(QLatin1String("photos")).toArray();
    QJsonArray mine;
    for (const QJsonValue &value : photos)
        if (worker.sites.contains(field(value.toObject(), "project_id")))
            mine.append(value);
    for (const QJsonValue &value : fieldList(worker, "photos", true))
        mine.append(value);
    // Uploads are laid over the rest by id, so one with an id already listed replaces that record
    // in place.
    for (const QJsonValue &value : m_created.value(worker.companyID + QStringLiteral("|photos")))
        upsert(mine, value.toObject());
    return mine;
}

// A submitted timesheet is stored without a status unless the client sent one. The default is
// added to this copy on reading, so the stored record still shows that nothing was decided.
QJsonArray WorkerDesk::workerTimesheets(Store &store, const Worker &worker) const
{
    QHash<QString, QString> siteNames;
    for (const QJsonValue &value : store.companyData(worker.companyID).value(QLatin1String("projects")).toArray())
        siteNames.insert(field(value.toObject(), "id"), field(value.toObject(), "name"));
    QJsonArray timesheets = companyRecords(store, worker, "timesheets");
    for (qsizetype i = 0; i < timesheets.size(); ++i) {
        QJsonObject timesheet = timesheets.at(i).toObject();
        // Unlike in workerTasks(), an unknown site leads to an empty "project_name" here, not to a
        // missing one.
        if (field(timesheet, "project_name").isEmpty())
            timesheet.insert(QStringLiteral("project_name"), siteNames.value(field(timesheet, "project_id")));
        if (field(timesheet, "status").isEmpty())
            timesheet.insert(QStringLiteral("status"), QStringLiteral("Submitted"));
        timesheets.replace(i, timesheet);
    }
    return newestFirst(timesheets);
}

// Finds the worker through the session cookie and refuses with 401 when there is no cookie, the
// token is unknown or the worker no longer exists.
Worker &WorkerDesk::requireWorker(const Call &call)
{
    const std::optional<QString> token = call.cookie(workerCookieName);
    const QString id = token ? m_sessions.value(*token) : QString();
    // An unknown token gives an empty id. Without the isEmpty() test that id would match a worker
    // whose own id is empty.
    for (Worker &worker : m_workers)
        if (!id.isEmpty() && worker.id == id)
            return worker;
    refuse(401, QStringLiteral("Your worker session has ended. Sign in again."));
}

// Checks whom queued work was recorded for. With neither header the session alone decides. With
// both, they must match it, so work saved by worker A but sent under B's session gets 403 instead
// of being filed as B's.
void WorkerDesk::checkWorkerHeaders(const Call &call, const Worker &worker) const
{
    const bool hasWorker = hasHeader(call, "X-Worker-ID");
    const bool hasCompany = hasHeader(call, "X-Worker-Company-ID");
    if (hasWorker != hasCompany)
        refuse(400, QStringLiteral("Saved work must name both the worker and the company."));
    if (hasWorker
        && (QString::fromUtf8(call.header("X-Worker-ID")) != worker.id
            || QString::fromUtf8(call.header("X-Worker-Company-ID")) != worker.companyID))
        refuse(403, QStringLiteral("This saved work belongs to another worker."));
}

// Ids are compared as text, so a command without "project_id" is refused too, unless the worker's
// list holds an empty id.
void WorkerDesk::requireSite(const Worker &worker, const QString &projectID) const
{
    if (!worker.sites.contains(projectID))
        refuse(403, QStringLiteral("This site is not assigned to you."));
}

// The change runs before anything is kept, and its reply is remembered together with the request,
// so a client that lost the answer can send the same work again without doing it twice.
Reply WorkerDesk::idempotent(const Worker &worker, const Call &call, const std::function<Reply()> &change)
{
    const QByteArray key = call.header("Idempotency-Key");
    // Without a key the change runs each time the request is sent.
    if (key.isEmpty())
        return change();
    // The worker's id is part of the slot, so two workers may use the same key without getting
    // each other's replies.
    const QString slot = worker.id + QLatin1Char('|') + QString::fromUtf8(key);
    // Method, path and body are compared byte for byte, so the same JSON with other spacing or
    // member order counts as different work.
    const QByteArray request = call.method + ' ' + call.path.toUtf8() + '\n' + call.body;
    if (const auto kept = m_kept.constFind(slot); kept != m_kept.constEnd()) {
        if (kept->request != request)
            refuse(422, QStringLiteral("This idempotency key was already used for different work."));
        // Works on a copy; adding the header to the kept reply would make it pile up with each
        // replay.
        Reply replayed = kept->reply;
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }
    Reply reply = change();
    // Keeps successful replies only, so a failed attempt can be corrected and sent again under the
    // same key.
    if (reply.status >= 200 && reply.status < 300)
        m_kept.insert(slot, {request, reply});
    return reply;
}

// An id sent by the client is kept, which lets a later submission with that id replace the earlier
// record. "updated_at" is overwritten whatever the client sent.
QJsonObject WorkerDesk::stamped(QJsonObject record) const
{
    if (field(record, "id").isEmpty())
        record.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    record.insert(QStringLiteral("updated_at"), nowText());
    return record;
}

// Replaces the first record with the same id where it stands, or appends. The old record is not
// merged, so members missing from the new one are gone. Records should carry an id, since two
// without one count as the same.
void WorkerDesk::upsert(QJsonArray &list, const QJsonObject &record)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (field(list.at(i).toObject(), "id") == field(record, "id")) {
            list.replace(i, record);
            return;
        }
    }
    list.append(record);
}

// MARK: sessions

Reply WorkerDesk::activate(const QJsonObject &record)
{
    const QString token = field(record, "token");
    const QString password = field(record, "password");
    for (Worker &worker : m_workers) {
        // A used invitation is empty, and so is a missing token; without the first test the two
        // would match and reset that worker's password.
        if (worker.invite.isEmpty() || worker.invite != token)
            continue;
        // Refused before anything changes, so the invitation still works for a second try with a
        // longer password.
        if (password.size() < 12)
            refuse(422, QStringLiteral("Choose a password of at least 12 characters."));
        worker.password = password;
        // Clearing it makes the link single-use; a second activation ends in the 400 below.
        worker.invite.clear();
        // Id128 writes the UUID as 32 hex digits without dashes or braces. The reply hands the
        // token over in the cookie, not in its body.
        const QString session = QUuid::createUuid().toString(QUuid::Id128);
        m_sessions.insert(session, worker.id);
        Reply reply = Reply::json({{QStringLiteral("ok"), true}});
        reply.headers.append({"Set-Cookie", sessionCookie(workerCookieName, session)});
        return reply;
    }
    refuse(400, QStringLiteral("This invitation has expired or was already used."));
}

Reply WorkerDesk::login(const QJsonObject &record)
{
    const QString email = field(record, "email").trimmed().toLower();
    const QString site = field(record, "site");
    for (const Worker &worker : m_workers) {
        if (worker.email.toLower() != email || worker.password.isEmpty()
            || worker.password != field(record, "password"))
            continue;
        // Comes after the password check, so whether a site belongs to a worker is told only to
        // someone who has that worker's password. It refuses at once instead of trying the next
        // worker.
        if (!worker.sites.contains(site))
            refuse(403, QStringLiteral("This site link is not for your crew."));
        const QString session = QUuid::createUuid().toString(QUuid::Id128);
        m_sessions.insert(session, worker.id);
        Reply reply = Reply::json({{QStringLiteral("ok"), true}});
        reply.headers.append({"Set-Cookie", sessionCookie(workerCookieName, session)});
        return reply;
    }
    // An unknown address, a wrong password and an account not yet activated all get this one
    // answer.
    refuse(401, QStringLiteral("The email address or password is incorrect."));
}

// Needs no valid session: without a cookie, or with an ended one, it still succeeds and tells the
// client to delete the cookie. The worker's other sessions go on.
Reply WorkerDesk::logout(const Call &call)
{
    if (const std::optional<QString> token = call.cookie(workerCookieName))
        m_sessions.remove(*token);
    Reply reply = Reply::json({{QStringLiteral("ok"), true}});
    reply.headers.append({"Set-Cookie", deletedCookie(workerCookieName)});
    return reply;
}

// MARK: field commands

Reply WorkerDesk::command(Store &store, const Call &call)
{
    const QJsonObject envelope = call.jsonBody();
    const QString action = field(envelope, "action");
    // Handled before the record is looked at, because a logout carries none.
    if (action == QLatin1String("logout"))
        return logout(call);
    const QJsonValue recordValue = envelope.value(QLatin1String("record"));
    if (!recordValue.isObject())
        refuse(400, QStringLiteral("The command needs a record."));
    const QJsonObject record = recordValue.toObject();
    // These two actions create a session, so they have to come before requireWorker(), and they
    // take no part in the idempotent replay.
    if (action == QLatin1String("activate"))
        return activate(record);
    if (action == QLatin1String("login"))
        return login(record);

    // The session and the headers are checked before idempotent(), so a replay also needs a live
    // session of the right worker.
    Worker &worker = requireWorker(call);
    checkWorkerHeaders(call, worker);
    return idempotent(worker, call, [&] { return apply(store, worker, action, record); });
}

// Carries out one field command. The site is checked first, for unknown actions as well, and each
// refusal leaves by exception. In the branches below the checks come before the first write, so a
// refused command changes nothing.
Reply WorkerDesk::apply(Store &store, Worker &worker, const QString &action, const QJsonObject &record)
{
    const QString projectID = field(record, "project_id");
    requireSite(worker, projectID);
    // Creates the company's area when there is none yet. The reference is used to the end of the
    // command, so nothing called from here may insert into m_field, as that could move the entry.
    QJsonObject &area = m_field[worker.companyID];
    // Files a result under company and module, marks who made it, and returns it as the reply. The
    // list is shared by the company's workers, and companyRecords() reads it back.
    const auto created = [&](const char *module, QJsonObject result) {
        QJsonArray &list = m_created[worker.companyID + QLatin1Char('|') + QLatin1String(module)];
        result.insert(QStringLiteral("worker_id"), worker.id);
        upsert(list, result);
        return Reply::json({{QStringLiteral("result"), result}});
    };
    // Refuses at the first key that is missing or holds only spaces.
    const auto required = [&](std::initializer_list<const char *> keys, const QString &message) {
        for (const char *key : keys)
            if (field(record, key).trimmed().isEmpty())
                refuse(422, message);
    };

    if (action == QLatin1String("start_task")) {
        // Searches the same merged list the profile shows, so a task that was already started is
        // found in its latest state.
        for (const QJsonValue &value : workerTasks(store, worker)) {
            QJsonObject task = value.toObject();
            if (field(task, "id") != field(record, "task_id") || field(task, "project_id") != projectID)
                continue;
            // Here the stamp is compared even when the client sends none: a task with a stamp is
            // then refused, while a task without one passes.
            if (field(task, "updated_at") != field(record, "expected_updated_at"))
                refuse(409, QStringLiteral("This task was changed by someone else. Refresh and try again."));
            task.insert(QStringLiteral("status"), QStringLiteral("In progress"));
            // Stores a full copy of the task, which from then on stands in for the original in
            // workerTasks().
            return created("tasks", stamped(task));
        }
        refuse(404, QStringLiteral("This task is not assigned to you."));
    }
    // A reported issue names its site, as the service's worker view does.
    const auto siteName = [&] {
        for (const QJsonValue &value : store.companyData(worker.companyID).value(QLatin1String("projects")).toArray())
            if (field(value.toObject(), "id") == projectID)
                return field(value.toObject(), "name");
        return QString();
    };
    if (action == QLatin1String("submit_timesheet")) {
        required({"date", "start_time", "finish_time"}, QStringLiteral("Enter the date, start and finish times."));
        // The record is kept as sent, with its id and stamp; workerTimesheets() supplies the site
        // name and status when it is read.
        return created("timesheets", stamped(record));
    }
    if (action == QLatin1String("report_issue")) {
        required({"name"}, QStringLiteral("Give the issue a name."));
        QJsonObject issue = stamped(record);
        // Set after stamping and over whatever the client sent, so a new report starts as "Open"
        // under the site's current name.
        issue.insert(QStringLiteral("project_name"), siteName());
        issue.insert(QStringLiteral("status"), QStringLiteral("Open"));
        return created("issues", issue);
    }
    if (action == QLatin1String("save_swms"))
        return saveSWMS(worker, area, record);
    if (action == QLatin1String("save_diary")) {
        // The client has to choose the id, because photographs sent afterwards refer to the diary
        // by it.
        required({"id"}, QStringLiteral("The record needs an id."));
        const QString list = QStringLiteral("diaries");
        QJsonArray records = area.value(list).toArray();
        const QJsonValue expected = record.value(QLatin1String("expected_updated_at"));
        QJsonObject before;
        for (const QJsonValue &existing : records) {
            const QJsonObject stored = existing.toObject();
            if (field(stored, "id") != field(record, "id"))
                continue;
            // Only a string is compared. Without one the save goes through unchecked, as does the
            // first save of a diary, which has no stored copy to conflict with.
            if (expected.isString() && expected.toString() != field(stored, "updated_at"))
                refuse(409, QStringLiteral("Someone else changed this record. Review the latest copy."));
            // Kept for withLinkedSWMS(), which takes versions that are no longer offered from this
            // earlier copy.
            before = stored;
        }
        // Taken from the profile, so a ref resolves against the very list offered to the worker. A
        // company without that list gives an empty array, and then only versions kept from before
        // can be linked.
        const QJsonArray options =
            profile(store, worker).value(QLatin1String("field")).toObject().value(QLatin1String("diary_safety_options")).toArray();
        QJsonObject saved = withLinkedSWMS(stamped(record), options, before);
        // The expected stamp belongs to this one request and would be outdated as soon as the
        // diary is stored.
        saved.remove(QStringLiteral("expected_updated_at"));
        upsert(records, saved);
        area.insert(list, records);
        return Reply::json({{QStringLiteral("result"), saved}});
    }
    if (action == QLatin1String("acknowledge_swms") || action == QLatin1String("acknowledge")
        || action == QLatin1String("acknowledge_alert")) {
        // Only the JSON value true passes; "Yes", 1 or a missing member is refused.
        if (record.value(QLatin1String("confirmed")) != QJsonValue(true))
            refuse(422, QStringLiteral("Confirm that you have read it."));
        QJsonObject acknowledgement = stamped(QJsonObject(record));
        // A new id replaces the client's, so each confirmation is an entry of its own and none
        // overwrites an earlier one.
        acknowledgement.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        // All three actions share one list, and this member tells them apart when the SWMS and
        // document lists are built.
        acknowledgement.insert(QStringLiteral("kind"), action);
        // The site page shows the read alerts and confirmed publications.
        const QString item = action == QLatin1String("acknowledge_alert") ? field(record, "alert_id")
                                                                        : field(record, "publication_id");
        // siteDetail() builds the same key to look the entry up, so parts and order must agree in
        // both places. Worker w1 reading alert a1 on site s1 gives "w1|acknowledge_alert|s1|a1".
        // Confirming again moves the time forward.
        m_read.insert(worker.id + QLatin1Char('|') + action + QLatin1Char('|') + projectID + QLatin1Char('|') + item,
                      field(acknowledgement, "updated_at"));
        return created("acknowledgements", acknowledgement);
    }
    if (action == QLatin1String("attendance")) {
        // This is the record's own "action", "in" or "out", not the one of the envelope that led
        // here.
        const QString direction = field(record, "action");
        if (direction != QLatin1String("in") && direction != QLatin1String("out"))
            refuse(422, QStringLiteral("Sign in or sign out on site."));
        QJsonObject entry = stamped(QJsonObject(record));
        entry.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        // m_onSite holds only the current state: a second sign-in replaces the time, and signing
        // out while not signed in does nothing. Each entry still goes to the attendance list
        // below.
        if (direction == QLatin1String("in"))
            m_onSite[worker.id].insert(projectID, field(entry, "updated_at"));
        else
            m_onSite[worker.id].remove(projectID);
        return created("attendance", entry);
    }
    refuse(400, QStringLiteral("Unknown worker action."));
}

// Stores a worker's SWMS in `area`, which is the company's entry in m_field, so other workers of
// the site see it in their next profile.
Reply WorkerDesk::saveSWMS(const Worker &worker, QJsonObject &area, const QJsonObject &record)
{
    if (field(record, "id").trimmed().isEmpty())
        refuse(422, QStringLiteral("The record needs an id."));
    QJsonArray items = area.value(QLatin1String("swms")).toArray();
    qsizetype index = -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (field(items.at(i).toObject(), "id") == field(record, "id"))
            index = i;
    // For a new id this stays empty, and savedSWMSItem() builds the item from the record alone.
    const QJsonObject current = index >= 0 ? items.at(index).toObject() : QJsonObject();
    const QJsonValue expected = record.value(QLatin1String("expected_updated_at"));
    // Checked only for an item that exists and a stamp that was sent; a new item can't conflict.
    if (index >= 0 && expected.isString() && expected.toString() != field(current, "updated_at"))
        refuse(409, QStringLiteral("Someone else changed this record. Review the latest copy."));
    const QJsonObject item = savedSWMSItem(current, record, worker.name, nowText());
    if (index >= 0)
        items.replace(index, item);
    else
        items.append(item);
    area.insert(QStringLiteral("swms"), items);
    // The reply is the flat record rather than the whole item. It carries the item's new stamp,
    // which the client can send as "expected_updated_at" with its next save.
    QJsonObject result = item.value(QLatin1String("body")).toObject();
    result.insert(QStringLiteral("updated_at"), item.value(QLatin1String("updated_at")));
    return Reply::json({{QStringLiteral("result"), result}});
}

// MARK: queries

QJsonArray WorkerDesk::companyRecords(Store &store, const Worker &worker, const char *module) const
{
    QJsonArray records;
    for (const QJsonValue &value : store.companyData(worker.companyID).value(QLatin1String(module)).toArray())
        if (worker.sites.contains(field(value.toObject(), "project_id")))
            records.append(value);
    // Records that workers created or changed replace the fixture's.
    for (const QJsonValue &value : m_created.value(worker.companyID + QLatin1Char('|') + QLatin1String(module)))
        upsert(records, value.toObject());
    return records;
}

// With `bySite`, records of other sites are dropped while those without a "project_id" stay, as
// they apply to all sites. Without it the whole company list is returned.
QJsonArray WorkerDesk::fieldList(const Worker &worker, const char *key, bool bySite) const
{
    QJsonArray list;
    for (const QJsonValue &value : m_field.value(worker.companyID).value(QLatin1String(key)).toArray()) {
        const QString projectID = field(value.toObject(), "project_id");
        if (!bySite || projectID.isEmpty() || worker.sites.contains(projectID))
            list.append(value);
    }
    return list;
}

// Confirmations are merged into copies on each call and not written back to m_field, so repeated
// calls don't add them twice.
QJsonArray WorkerDesk::acknowledgedSWMS(const Worker &worker) const
{
    const QJsonArray confirmations = m_created.value(worker.companyID + QStringLiteral("|acknowledgements"));
    QJsonArray items = fieldList(worker, "swms", true);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        const QJsonArray versions = item.value(QLatin1String("versions")).toArray();
        // savedSWMSItem() puts new versions in front, so the first one is the current one.
        const QString current = versions.isEmpty() ? QString() : field(versions.first().toObject(), "id");
        QJsonArray history = item.value(QLatin1String("acknowledgements")).toArray();
        for (const QJsonValue &value : confirmations) {
            const QJsonObject confirmation = value.toObject();
            if (field(confirmation, "kind") != QLatin1String("acknowledge_swms"))
                continue;
            const QString version = field(confirmation, "version_id");
            bool listed = false;
            // The confirmations cover the whole company, so those for versions of another SWMS are
            // skipped.
            for (const QJsonValue &entry : versions)
                listed = listed || field(entry.toObject(), "id") == version;
            if (!listed)
                continue;
            QString name;
            for (const Worker &other : m_workers)
                if (other.id == field(confirmation, "worker_id"))
                    name = other.name;
            // History lists the confirmations of all workers, with the time the client captured
            // rather than the time they arrived. The name stays empty when the worker is not on
            // this desk.
            history.append(QJsonObject{{QStringLiteral("version_id"), confirmation.value(QLatin1String("version_id"))},
                                       {QStringLiteral("worker_name"), name},
                                       {QStringLiteral("acknowledged_at"), confirmation.value(QLatin1String("captured_at"))}});
            // Only the current version counts. A worker who confirmed version 1 does not get the
            // mark from it once version 2 is in front, though the old entry stays in the history.
            if (field(confirmation, "worker_id") == worker.id && version == current && !current.isEmpty())
                item.insert(QStringLiteral("acknowledged"), true);
        }
        if (!history.isEmpty())
            item.insert(QStringLiteral("acknowledgements"), history);
        items.replace(i, item);
    }
    return items;
}

QJsonArray WorkerDesk::acknowledgedDocuments(const Worker &worker) const
{
    const QJsonArray confirmations = m_created.value(worker.companyID + QStringLiteral("|acknowledgements"));
    QJsonArray documents = fieldList(worker, "documents", true);
    for (qsizetype i = 0; i < documents.size(); ++i) {
        QJsonObject document = documents.at(i).toObject();
        for (const QJsonValue &value : confirmations) {
            const QJsonObject confirmation = value.toObject();
            // The isEmpty() test keeps a document without an id from matching a confirmation that
            // names no publication.
            if (field(confirmation, "kind") == QLatin1String("acknowledge") && field(confirmation, "worker_id") == worker.id
                && !field(document, "id").isEmpty() && field(confirmation, "publication_id") == field(document, "id"))
                document.insert(QStringLiteral("acknowledged"), true);
        }
        documents.replace(i, document);
    }
    return documents;
}

// Gathers all that the worker's app shows in one object. It is computed afresh from the store and
// the desk, and apply() also uses it to learn which versions a diary may link.
QJsonObject WorkerDesk::profile(Store &store, const Worker &worker) const
{
    QJsonArray sites;
    // Projects are matched by their own id. companyRecords() looks at "project_id" and so can't be
    // used for them.
    for (const QJsonValue &value : store.companyData(worker.companyID).value(QLatin1String("projects")).toArray())
        if (worker.sites.contains(field(value.toObject(), "id")))
            sites.append(value);
    const qint64 issued = QDateTime::currentMSecsSinceEpoch();
    // Multiplied as a double and converted last, so fractions of an hour count. 12 hours add
    // 43,200,000 ms to the issue time.
    const qint64 expires = issued + qint64(worker.grantHours * 3600 * 1000);
    // The sites the worker is signed in at.
    QJsonArray active;
    const QHash<QString, QString> onSite = m_onSite.value(worker.id);
    for (auto entry = onSite.begin(); entry != onSite.end(); ++entry)
        active.append(QJsonObject{{QStringLiteral("project_id"), entry.key()}, {QStringLiteral("signed_in_at"), entry.value()}});
    // Joins the company's diaries with those of the field area, where save_diary stores them; the
    // order is settled by newestFirst() below.
    QJsonArray diaries = companyRecords(store, worker, "diaries");
    for (const QJsonValue &value : fieldList(worker, "diaries", true))
        diaries.append(value);
    // Each diary names its site, as the service's worker view does.
    for (qsizetype i = 0; i < diaries.size(); ++i) {
        QJsonObject diary = diaries.at(i).toObject();
        if (field(diary, "project_name").isEmpty())
            for (const QJsonValue &site : store.companyData(worker.companyID).value(QLatin1String("projects")).toArray())
                if (field(site.toObject(), "id") == field(diary, "project_id"))
                    diary.insert(QStringLiteral("project_name"), field(site.toObject(), "name"));
        diaries.replace(i, diary);
    }
    // Tasks go out twice: the list under "field" holds the company's with the workers' changes,
    // while the outer one adds the field tasks and the site names.
    QJsonObject result{
        {QStringLiteral("sites"), sites},
        {QStringLiteral("field"),
         QJsonObject{
             {QStringLiteral("documents"), acknowledgedDocuments(worker)},
             {QStringLiteral("swms"), acknowledgedSWMS(worker)},
             {QStringLiteral("writable"), worker.writable},
             {QStringLiteral("site_maps"), fieldList(worker, "site_maps", true)},
             {QStringLiteral("sites"), sites},
             {QStringLiteral("map_areas"), fieldList(worker, "map_areas", true)},
             {QStringLiteral("diaries"), newestFirst(diaries)},
             {QStringLiteral("tasks"), companyRecords(store, worker, "tasks")},
             {QStringLiteral("crew"), crew(store, worker)},
             {QStringLiteral("assignments"), companyRecords(store, worker, "assignments")},
             {QStringLiteral("activity_catalogue"), fieldList(worker, "activity_catalogue", false)},
         }},
        {QStringLiteral("shifts"), fieldList(worker, "shifts", true)},
        {QStringLiteral("active"), active},
        {QStringLiteral("tasks"), workerTasks(store, worker)},
        {QStringLiteral("issues"), workerIssues(store, worker)},
        {QStringLiteral("photos"), workerPhotos(store, worker)},
        {QStringLiteral("timesheets"), workerTimesheets(store, worker)},
        {QStringLiteral("schedule_linked"), worker.scheduleLinked ? QStringLiteral("Yes") : QStringLiteral("No")},
        {QStringLiteral("offline_grant"),
         QJsonObject{
             {QStringLiteral("issued_at"), double(issued)},
             {QStringLiteral("expires_at"), double(expires)},
             {QStringLiteral("worker_id"), worker.id},
             {QStringLiteral("company_id"), worker.companyID},
             {QStringLiteral("writable"), worker.writable ? QStringLiteral("Yes") : QStringLiteral("No")},
         }},
    };
    // Servers that keep diary safety offer the published SWMS versions: the
    // listed options and the current version of every published site SWMS
    // the worker's Safety tab shows, so the diary and the tab agree.
    const QJsonObject area = m_field.value(worker.companyID);
    // The presence of the list, even an empty one, switches the feature on. Without it the profile
    // has no "diary_safety_options" member at all.
    if (area.contains(QLatin1String("diary_safety_options"))) {
        QJsonArray options = area.value(QLatin1String("diary_safety_options")).toArray();
        // Refs already offered. A version that is also in the listed options keeps its listed
        // entry and is not added again.
        QSet<QString> offered;
        for (const QJsonValue &option : options)
            offered.insert(field(option.toObject(), "ref"));
        for (const QJsonValue &value : acknowledgedSWMS(worker)) {
            const QJsonObject item = value.toObject();
            const QJsonArray versions = item.value(QLatin1String("versions")).toArray();
            if (versions.isEmpty() || field(item, "status") != QLatin1String("Published"))
                continue;
            const QJsonObject current = versions.first().toObject();
            const QString ref = field(current, "id");
            if (ref.isEmpty() || offered.contains(ref))
                continue;
            offered.insert(ref);
            // Counts the history entries of the current version only: with two entries for version
            // 1 and one for version 2, an item at version 2 reports 1.
            int acknowledged = 0;
            for (const QJsonValue &entry : item.value(QLatin1String("acknowledgements")).toArray())
                acknowledged += field(entry.toObject(), "version_id") == ref ? 1 : 0;
            // "ref" is the version's id, which diaries send back in "swms_refs". The title comes
            // from the item when it has one, else from the saved record in "body".
            options.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("opt-") + ref},
                                       {QStringLiteral("ref"), ref},
                                       {QStringLiteral("project_id"), item.value(QLatin1String("project_id"))},
                                       {QStringLiteral("title"), item.contains(QLatin1String("title"))
                                                                     ? item.value(QLatin1String("title"))
                                                                     : item.value(QLatin1String("body")).toObject().value(QLatin1String("title"))},
                                       {QStringLiteral("version"), current.value(QLatin1String("version"))},
                                       {QStringLiteral("acknowledged_count"), acknowledged}});
        }
        // value() returned a copy, so the extended object has to be inserted again to take effect.
        QJsonObject fieldData = result.value(QLatin1String("field")).toObject();
        fieldData.insert(QStringLiteral("diary_safety_options"), options);
        result.insert(QStringLiteral("field"), fieldData);
    }
    return result;
}

QJsonArray WorkerDesk::crew(Store &store, const Worker &worker) const
{
    QJsonArray members;
    for (const QJsonValue &value : store.companyData(worker.companyID).value(QLatin1String("employees")).toArray()) {
        const QJsonObject employee = value.toObject();
        // Builds a new object instead of removing members, so whatever else an employee record
        // holds stays with the company unless it is named here.
        members.append(QJsonObject{{QStringLiteral("id"), employee.value(QLatin1String("id"))},
                                   {QStringLiteral("name"), employee.value(QLatin1String("name"))}});
    }
    return members;
}

// Diaries saved through save_diary lie in the field area and count at once, so photographs can
// follow directly after their diary.
bool WorkerDesk::knownDiary(Store &store, const Worker &worker, const QString &diaryID) const
{
    QJsonArray diaries = companyRecords(store, worker, "diaries");
    for (const QJsonValue &value : m_field.value(worker.companyID).value(QLatin1String("diaries")).toArray())
        diaries.append(value);
    for (const QJsonValue &value : diaries)
        if (field(value.toObject(), "id") == diaryID)
            return true;
    return false;
}

// Completes the stored detail so that the client finds each list, even an empty one. It doesn't
// check access itself: get() calls requireSite() first, and protectedFileTitle() passes only the
// worker's own sites.
QJsonObject WorkerDesk::siteDetail(const Worker &worker, const QString &siteID) const
{
    QJsonObject detail = m_field.value(worker.companyID).value(QLatin1String("site_details")).toObject()
                             .value(siteID).toObject();
    detail.insert(QStringLiteral("site"), QJsonObject{{QStringLiteral("id"), siteID}});
    for (const char *key : {"alerts", "training", "documents", "permits", "safety"})
        if (!detail.contains(QLatin1String(key)))
            detail.insert(QLatin1String(key), QJsonArray());
    if (!detail.contains(QLatin1String("readiness")))
        detail.insert(QStringLiteral("readiness"), QJsonObject{{QStringLiteral("checks"), QJsonArray()}});
    if (!detail.contains(QLatin1String("require_worker_checks")))
        detail.insert(QStringLiteral("require_worker_checks"), false);
    // What this worker has marked read or confirmed.
    for (const auto &[list, action] : {std::pair{"alerts", "acknowledge_alert"}, {"training", "acknowledge"}}) {
        // Alerts are looked up under "acknowledge_alert" and training under "acknowledge", the
        // actions apply() records them with.
        QJsonArray items = detail.value(QLatin1String(list)).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject item = items.at(i).toObject();
            // Must have the same form as the key written in apply(), ending in the alert's or
            // publication's id.
            const QString key = worker.id + QLatin1Char('|') + QLatin1String(action) + QLatin1Char('|') + siteID
                + QLatin1Char('|') + field(item, "id");
            if (m_read.contains(key))
                item.insert(QStringLiteral("acknowledged_at"), m_read.value(key));
            items.replace(i, item);
        }
        detail.insert(QLatin1String(list), items);
    }
    return detail;
}

// Tells whether a file key belongs to something in the worker's lists. get() relies on it, because
// fileReply() would produce a document for whatever name it is given.
bool WorkerDesk::knownFieldFile(const Worker &worker, const QString &key) const
{
    for (const QJsonValue &value : fieldList(worker, "documents", true))
        if (field(value.toObject(), "ref") == key)
            return true;
    for (const QJsonValue &value : fieldList(worker, "swms", true))
        for (const QJsonValue &version : value.toObject().value(QLatin1String("versions")).toArray()) {
            const QString id = field(version.toObject(), "id");
            // Each version answers to two keys: version "swv-1" to "swms:swv-1" and
            // "source:swv-1". Older versions count too, not just the current one.
            if (key == QStringLiteral("swms:") + id || key == QStringLiteral("source:") + id)
                return true;
        }
    return false;
}

// Goes through fieldList(), so a plan of a site the worker is not assigned to is as unknown as one
// that doesn't exist.
bool WorkerDesk::knownPlan(const Worker &worker, const QString &planID) const
{
    for (const QJsonValue &value : fieldList(worker, "site_maps", true))
        if (field(value.toObject(), "id") == planID)
            return true;
    return false;
}

// Looks through the details of the worker's own sites and returns the first match. A file without
// a title gives empty text, which differs from no value, so callers must test the optional and not
// the text.
std::optional<QString> WorkerDesk::protectedFileTitle(const Worker &worker, const QString &reference) const
{
    for (const QString &site : worker.sites) {
        const QJsonObject detail = siteDetail(worker, site);
        for (const char *list : {"training", "documents", "permits"})
            for (const QJsonValue &item : detail.value(QLatin1String(list)).toArray())
                if (field(item.toObject(), "file_id") == reference)
                    return field(item.toObject(), "title");
        // Safety entries hold their files one level deeper, and files are matched by "id" and
        // named by "filename", unlike the lists above.
        for (const QJsonValue &item : detail.value(QLatin1String("safety")).toArray())
            for (const QJsonValue &file : item.toObject().value(QLatin1String("files")).toArray())
                if (field(file.toObject(), "id") == reference)
                    return field(file.toObject(), "filename");
        for (const QJsonValue &file : detail.value(QLatin1String("files")).toArray())
            if (field(file.toObject(), "id") == reference)
                return field(file.toObject(), "filename");
    }
    return std::nullopt;
}

// Small stand-in documents: a PDF for files and documents, GeoJSON for plans
// (the plan record's "features", when it has them).
Reply fileReply(const QString &name, bool plan, const QJsonArray &features = {})
{
    if (plan) {
        const QJsonObject collection{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("features"), features}};
        return {200, QJsonDocument(collection).toJson(QJsonDocument::Compact), "application/geo+json", {}};
    }
    return {200, documentPDF(name), "application/pdf", {}};
}

// Answers by the first known parameter in the order below; a request without any query gets the
// profile. Each branch checks access before it builds a reply.
Reply WorkerDesk::get(Store &store, const Call &call)
{
    const Worker &worker = requireWorker(call);
    // Decodes percent escapes, so "swms%3Aswv-1" matches the key "swms:swv-1".
    const auto value = [&](const char *key) { return call.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    if (call.query.hasQueryItem(QStringLiteral("site"))) {
        requireSite(worker, value("site"));
        return Reply::json(siteDetail(worker, value("site")));
    }
    if (call.query.hasQueryItem(QStringLiteral("field_file"))) {
        if (!knownFieldFile(worker, value("field_file")))
            refuse(404, QStringLiteral("This document is not available to you."));
        return fileReply(value("field_file"), false);
    }
    if (call.query.hasQueryItem(QStringLiteral("site_map"))) {
        if (!knownPlan(worker, value("site_map")))
            refuse(404, QStringLiteral("This plan is not available to you."));
        QJsonArray features;
        // knownPlan() only says that the plan exists, so the list is read once more for its
        // drawing; a plan without features gives an empty collection.
        for (const QJsonValue &plan : fieldList(worker, "site_maps", true))
            if (field(plan.toObject(), "id") == value("site_map"))
                features = plan.toObject().value(QStringLiteral("features")).toArray();
        return fileReply(value("site_map"), true, features);
    }
    if (call.query.hasQueryItem(QStringLiteral("file"))) {
        const std::optional<QString> title = protectedFileTitle(worker, value("file"));
        if (!title)
            refuse(404, QStringLiteral("This file is not available to you."));
        return fileReply(*title, false);
    }
    // An unrecognised parameter is refused, so a misspelt query doesn't pass as a request for the
    // whole profile.
    if (!call.query.isEmpty())
        refuse(400, QStringLiteral("Unknown worker query."));
    return Reply::json(profile(store, worker));
}

// MARK: photographs

// Only photographs the worker's profile lists: those uploaded keep their
// bytes, the sample data's get a drawn picture.
Reply WorkerDesk::photo(Store &store, const Call &call)
{
    const Worker &worker = requireWorker(call);
    const QString id = call.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    bool listed = false;
    // The isEmpty() test keeps a request without an id from matching a listed record that has
    // none.
    for (const QJsonValue &value : workerPhotos(store, worker))
        listed = listed || (!id.isEmpty() && field(value.toObject(), "id") == id);
    if (!listed)
        refuse(404, QStringLiteral("This photo is not available to you."));
    const auto found = m_photos.constFind(id);
    // m_photos holds uploaded bytes only, so a listed photograph without an entry there gets a
    // picture drawn from its id.
    return {200, found != m_photos.constEnd() ? *found : samplePicture(id), "image/jpeg", {}};
}

// All checks run before idempotent(), so a repeated upload is checked again and is refused if, for
// example, the site was meanwhile taken from the worker.
Reply WorkerDesk::uploadPhoto(Store &store, const Call &call)
{
    Worker &worker = requireWorker(call);
    checkWorkerHeaders(call, worker);
    if (!hasHeader(call, "X-Company-ID"))
        refuse(400, QStringLiteral("Photo uploads need the company header."));
    const FormPart *image = call.part(QStringLiteral("photo"));
    // Looks at the first two bytes, FF D8, with which a JPEG begins, and not at the type the part
    // declares.
    if (!image || !image->content.startsWith("\xff\xd8"))
        refuse(422, QStringLiteral("Attach a JPEG photograph."));
    // The limit is 5 × 1024 × 1024 bytes, and a picture of exactly that size is still accepted.
    if (image->content.size() > 5242880)
        refuse(413, QStringLiteral("Photos must be under 5 MB."));
    // A missing part reads as empty text, so the checks below treat "not sent" and "sent empty"
    // alike.
    const auto partText = [&](const char *name) {
        const FormPart *part = call.part(QLatin1String(name));
        return part ? QString::fromUtf8(part->content) : QString();
    };
    requireSite(worker, partText("project_id"));
    if (partText("caption").trimmed().isEmpty())
        refuse(422, QStringLiteral("Add a caption to the photo."));
    // A diary's photographs follow their diary.
    if (!partText("diary_id").isEmpty() && !knownDiary(store, worker, partText("diary_id")))
        refuse(409, QStringLiteral("Save the diary before adding its photographs."));
    // An issue's or task's photograph names one of the worker's own on that site.
    const auto ownTarget = [&](const QJsonArray &records, const QString &id) {
        for (const QJsonValue &value : records)
            if (field(value.toObject(), "id") == id && field(value.toObject(), "project_id") == partText("project_id"))
                return true;
        return false;
    };
    // Checked against the lists the profile shows, so an issue or task the worker can't see is
    // refused, as is one that belongs to a site other than the upload's.
    if ((!partText("defect_id").isEmpty() && !ownTarget(workerIssues(store, worker), partText("defect_id")))
        || (!partText("task_id").isEmpty() && !ownTarget(workerTasks(store, worker), partText("task_id"))))
        refuse(404, QStringLiteral("This issue or task is not assigned to you."));
    // The lambda captures by reference, which holds because idempotent() calls it, if at all,
    // before returning and keeps only the reply.
    return idempotent(worker, call, [&] {
        QJsonObject record{{QStringLiteral("project_id"), partText("project_id")}, {QStringLiteral("caption"), partText("caption")}};
        // Targets that were not given are left out of the record instead of being stored as empty
        // text.
        for (const char *target : {"defect_id", "task_id", "diary_id"})
            if (!partText(target).isEmpty())
                record.insert(QLatin1String(target), partText(target));
        record = stamped(record);
        // Record and bytes share one id: photo() finds the record in the worker's list first and
        // then fetches the bytes here. stamped() must therefore have run before this line.
        m_photos.insert(field(record, "id"), image->content);
        QJsonArray &list = m_created[worker.companyID + QStringLiteral("|photos")];
        upsert(list, record);
        return Reply::json({{QStringLiteral("result"), record}});
    });
}

} // namespace

// Registers the worker routes around one desk. The pointer is shared by the handlers and by
// routes.keep(), so all of them work on the same state.
void registerWorkerArea(Routes &routes)
{
    const auto desk = std::make_shared<WorkerDesk>();
    routes.keep(QStringLiteral("worker"), desk);
    // Seeds on first use, since the store and its fixture are at hand only when a request comes
    // in. A desk restored from a seeded state is already marked and keeps what it had.
    const auto seeded = [desk](Store &store) -> WorkerDesk & {
        if (!desk->seeded())
            desk->seed(store.fixture());
        return *desk;
    };
    routes.add("GET", workerPath, [seeded](Store &store, const Call &call) { return seeded(store).get(store, call); });
    routes.add("POST", workerPath,
               [seeded](Store &store, const Call &call) { return seeded(store).command(store, call); });
    routes.add("POST", photoPath,
               [seeded](Store &store, const Call &call) { return seeded(store).uploadPhoto(store, call); });
    routes.add("GET", photoPath,
               [seeded](Store &store, const Call &call) { return seeded(store).photo(store, call); });
}

} // namespace standin

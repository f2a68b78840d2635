/*
 * Answers what the workspace may show and what its user may write, from the held modules, the
 * downloaded sites and the local queue. List reads pass through visitStoredRecords(), which
 * applies the download and project filters through isShown(); a lookup by id tries an index first
 * and turns to the queue for local ids. Parsing is put off until a caller needs whole records, and
 * the results are kept in m_parsedModules. That cache and m_recordIndex are filled by const reads
 * and go by position in a module's list, so both must be renewed when the list changes.
 */
#include "workspace.h"

#include "foundation/model/dates.h"

namespace {

const QString projectsModule = QStringLiteral("projects");
const QString idKey = QStringLiteral("id");
const QString projectKey = QStringLiteral("project_id");
const QString writeAccess = QStringLiteral("write");
const QString viewerRole = QStringLiteral("viewer");
const QString localPrefix = QStringLiteral("local:");

// Reference fields and the module each one names.
QString referencedModule(const QString &key)
{
    static const QHash<QString, QString> modules = {
        {QStringLiteral("project_id"), QStringLiteral("projects")},
        {QStringLiteral("employee_id"), QStringLiteral("employees")},
        {QStringLiteral("task_id"), QStringLiteral("tasks")},
        {QStringLiteral("material_id"), QStringLiteral("materials")},
        {QStringLiteral("equipment_id"), QStringLiteral("equipment")},
    };
    // A key not listed gives an empty string, which displayValue() takes as the sign to show the
    // raw id.
    return modules.value(key);
}

QString leaseMember(const OfflineSite &site, const QString &member)
{
    return json::text(json::lookup(json::lookup(site.packet, QStringLiteral("lease")), member));
}

} // namespace

// Decides in save() whether a record goes through the queue, and in canWriteOffline() whether a
// download can permit the work. Adding a module here changes both.
const QSet<QString> &Workspace::offlineEntities()
{
    static const QSet<QString> entities = {
        QStringLiteral("tasks"), QStringLiteral("diaries"), QStringLiteral("inspections"),
        QStringLiteral("defects"), QStringLiteral("map_areas"),
    };
    return entities;
}

QSet<QString> Workspace::usableSiteIDs(const QDateTime &at) const
{
    QSet<QString> ids;
    for (const OfflineSite &site : m_offlineSites)
        if (site.isUsable(at))
            ids.insert(site.id());
    return ids;
}

// The result points into m_offlineSites, so it must not be kept across a wait or a change of that
// list. Null means the site is not downloaded or its download is not usable at the given time.
const OfflineSite *Workspace::usableSite(const QString &projectID, const QDateTime &at) const
{
    for (const OfflineSite &site : m_offlineSites)
        if (site.id() == projectID && site.isUsable(at))
            return &site;
    return nullptr;
}

// No value in sites means no download filter, which differs from an empty set. A record without a
// project passes both filters, except that a projects row under the download filter is judged by
// its own id. With downloads {p1}, a task of p2 is hidden, a task of no project stays, and the
// projects row p2 is hidden.
bool Workspace::isShown(const WorkspaceRecord &record, bool isProjects, const std::optional<QSet<QString>> &sites,
                        bool byScope) const
{
    if (!sites && !byScope)
        return true;
    const QString &project = record.project;
    if (sites) {
        const bool kept = isProjects ? sites->contains(record.id) : project.isEmpty() || sites->contains(project);
        if (!kept)
            return false;
    }
    return !byScope || project.isEmpty() || project == m_selectedProject
        || (isProjects && record.id == m_selectedProject);
}

// The visit returns false to stop early. The record it is given may last only for that call, so it
// has to copy what it keeps, and it must not change m_modules while the loop runs.
void Workspace::visitStoredRecords(const QString &module, bool scoped,
                                   const std::function<bool(const WorkspaceRecord &)> &visit) const
{
    const auto held = m_modules.constFind(module);
    if (held == m_modules.cend() || (!held->isRecords && !held->value.isArray()))
        return;
    const bool isProjects = module == projectsModule;

    // While cached, only records of usable downloads (and records of no site)
    // are shown; with no usable download nothing is.
    std::optional<QSet<QString>> sites;
    if (m_cached) {
        sites = usableSiteIDs(now());
        // This cannot be left to isShown(), which lets records of no site through even when the
        // set is empty.
        if (sites->isEmpty())
            return;
    }
    const bool byScope = scoped && !m_selectedProject.isEmpty();

    if (held->isRecords) {
        for (const WorkspaceRecord &record : held->records) {
            if (!isShown(record, isProjects, sites, byScope))
                continue;
            if (!visit(record))
                return;
        }
        return;
    }
    // An array that also holds other values: any of them is an empty record.
    const QJsonArray array = held->value.toArray();
    for (const JSONValue &element : array) {
        const Record parsed = element.toObject();
        const WorkspaceRecord record{StoredRecord(parsed), recordID(parsed), fieldText(parsed, projectKey)};
        if (!isShown(record, isProjects, sites, byScope))
            continue;
        if (!visit(record))
            return;
    }
}

// Keeps a list of parsed records parallel to the held one, with a flag for each position, and
// parses only the positions not yet flagged. A different size starts the list afresh; an equal
// size keeps what the flags call parsed.
const QList<Record> &Workspace::parsedRecords(const QString &module, const QList<WorkspaceRecord> &held) const
{
    ParsedModule &parsed = m_parsedModules[module];
    parsed.readSinceChange = true;
    if (parsed.parsed.size() != size_t(held.size())) {
        parsed.records = QList<Record>(held.size());
        parsed.parsed.assign(size_t(held.size()), false);
    }
    QList<StoredRecord> unparsed;
    for (qsizetype i = 0; i < held.size(); ++i)
        if (!parsed.parsed[size_t(i)])
            unparsed.append(held.at(i).record);
    if (unparsed.isEmpty())
        return parsed.records;
    const QList<Record> read = StoredRecord::records(unparsed);
    // Walks the batch in the order it was gathered. With flags true, false, false, the batch holds
    // records 1 and 2, so its entry 0 goes to position 1 and its entry 1 to position 2.
    qsizetype next = 0;
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (parsed.parsed[size_t(i)])
            continue;
        parsed.records[i] = read.at(next++);
        parsed.parsed[size_t(i)] = true;
    }
    return parsed.records;
}

// Parses the whole module when it is held as records, even if the filters show few of them.
// recordsWhere() suits a narrow selection better, as it parses only the matches.
void Workspace::visitRecords(const QString &module, bool scoped, const std::function<bool(const Record &)> &visit) const
{
    const auto held = m_modules.constFind(module);
    if (held != m_modules.cend() && held->isRecords) {
        // A copy (sharing the list) stays valid whatever the visit reads.
        const QList<Record> parsed = parsedRecords(module, held->records);
        // The distance from this address is the record's position in the parsed list: the fourth
        // record gives 3. That holds only because visitStoredRecords() hands on the list's own
        // elements; a copy made there would break it.
        const WorkspaceRecord *first = held->records.constData();
        visitStoredRecords(module, scoped, [&](const WorkspaceRecord &record) { return visit(parsed.at(&record - first)); });
        return;
    }
    visitStoredRecords(module, scoped,
                       [&visit](const WorkspaceRecord &record) { return visit(record.record.record()); });
}

QList<Record> Workspace::records(const QString &module, bool scoped) const
{
    QList<Record> list;
    visitRecords(module, scoped, [&list](const Record &record) {
        list.append(record);
        return true;
    });
    return list;
}

QList<WorkspaceRecord> Workspace::storedRecords(const QString &module, bool scoped) const
{
    QList<WorkspaceRecord> list;
    visitStoredRecords(module, scoped, [&list](const WorkspaceRecord &record) {
        list.append(record);
        return true;
    });
    return list;
}

QList<Record> Workspace::recordsWhere(const QString &module, bool scoped, const QString &key, const QString &text) const
{
    QList<Record> list;
    visitStoredRecords(module, scoped, [&](const WorkspaceRecord &record) {
        if (fieldText(record.record, key) == text)
            list.append(record.record.record());
        return true;
    });
    return list;
}

QJsonArray Workspace::recordList(const QString &module, bool scoped) const
{
    QJsonArray array;
    visitRecords(module, scoped, [&array](const Record &record) {
        array.append(record);
        return true;
    });
    return array;
}

// Applies neither the download nor the project filter, so callers that show records should use the
// visiting methods. Undefined tells a module that is not held from one whose value is null.
JSONValue Workspace::module(const QString &name) const
{
    const auto held = m_modules.constFind(name);
    if (held == m_modules.cend())
        return JSONValue(QJsonValue::Undefined);
    if (!held->isRecords)
        return held->value;
    QJsonArray array;
    for (const WorkspaceRecord &record : held->records)
        array.append(record.record.record());
    return array;
}

QJsonObject Workspace::data() const
{
    QJsonObject data;
    for (auto it = m_modules.cbegin(); it != m_modules.cend(); ++it)
        data.insert(it.key(), module(it.key()));
    return data;
}

std::optional<Record> Workspace::record(const QString &module, const QString &id) const
{
    std::optional<Record> found;
    // The first shown record with the id, read in order.
    const auto findShown = [&] {
        visitStoredRecords(module, false, [&](const WorkspaceRecord &other) {
            if (other.id != id)
                return true;
            found = other.record.record();
            return false;
        });
    };
    const auto held = m_modules.constFind(module);
    if (held != m_modules.cend() && held->isRecords) {
        const QList<WorkspaceRecord> &records = held->records;
        auto index = m_recordIndex.find(module);
        // Built at the first lookup in a module, so that later ones need not walk the list.
        if (index == m_recordIndex.end()) {
            index = m_recordIndex.insert(module, {});
            index->reserve(records.size());
            for (qsizetype i = 0; i < records.size(); ++i)
                index->insert(records.at(i).id, i); // the first one stays
        }
        const auto at = index->constFind(id);
        // An id missing from the index is not held at all, so no scan follows and only the queue
        // is left to try.
        if (at != index->cend()) {
            const WorkspaceRecord &record = records.at(*at);
            std::optional<QSet<QString>> sites;
            if (m_cached)
                sites = usableSiteIDs(now());
            // The test for an empty set repeats the early return of visitStoredRecords(), which
            // this direct call of isShown() passes by. The selected project plays no part in a
            // lookup by id.
            if ((!sites || !sites->isEmpty()) && isShown(record, module == projectsModule, sites, false))
                found = record.record.record();
            else // a later record with the same id may still be shown
                findShown();
        }
    } else if (held != m_modules.cend()) {
        findShown();
    }
    if (found)
        return found;

    // A record that exists so far only as an unconfirmed local submission.
    if (!id.startsWith(localPrefix))
        return std::nullopt;
    for (const LocalSubmission &submission : m_submissions) {
        if (localPrefix + submission.id != id)
            continue;
        if (submission.entity != module || submission.state == QLatin1String("Confirmed"))
            continue;
        if (!isSubmissionVisible(submission))
            return std::nullopt;
        // The queued record has no id of its own. It gets the one asked for, so the caller can
        // look it up again by the same id.
        Record pending = submission.record;
        pending.insert(idKey, id);
        pending.insert(QStringLiteral("_pending"), true);
        return pending;
    }
    return std::nullopt;
}

// A record not found comes back as an empty object; use record() where the difference matters.
QJsonObject Workspace::findRecord(const QString &module, const QString &id) const
{
    return record(module, id).value_or(QJsonObject());
}

// Finds the newest waiting change to a record the service already knows. Earlier waiting changes
// to the same record are not merged into it.
std::optional<Record> Workspace::pendingUpdate(const QString &module, const QString &id) const
{
    // An empty id would otherwise match queued new records, whose id reads as empty too.
    if (id.isEmpty() || id.startsWith(localPrefix))
        return std::nullopt;
    // In creation order: the last one is the newest.
    for (auto it = m_submissions.crbegin(); it != m_submissions.crend(); ++it) {
        if (it->entity == module && it->state != SubmissionState::confirmed
            && it->state != SubmissionState::needsReview && json::text(it->record.value(idKey)) == id
            && isSubmissionVisible(*it))
            return it->record;
    }
    return std::nullopt;
}

std::optional<Record> Workspace::recordAsSaved(const QString &module, const QString &id) const
{
    std::optional<Record> found = record(module, id);
    if (!found)
        return found;
    if (const std::optional<Record> saved = pendingUpdate(module, id)) {
        found = withSavedChange(*found, *saved);
        found->insert(QStringLiteral("_pending"), true);
    }
    return found;
}

// Fields the change does not name keep their value: {status: open, note: a} with the change
// {status: done} gives {status: done, note: a}. The skipped key names the version the change was
// made from and is no part of the record's content.
Record Workspace::withSavedChange(Record record, const Record &change)
{
    for (auto it = change.begin(); it != change.end(); ++it)
        if (it.key() != QLatin1String("expected_updated_at"))
            record.insert(it.key(), it.value());
    return record;
}

// Work queued under another role is hidden, as flushItem() would put it up for review instead of
// sending it. Beyond that, cached data needs a usable download of the site, and live data needs
// the site in the projects module.
bool Workspace::isSubmissionVisible(const LocalSubmission &submission) const
{
    if (!m_user || submission.role != m_user->role)
        return false;
    if (m_cached) {
        const QDateTime at = now();
        for (const OfflineSite &site : m_offlineSites)
            if (site.id() == submission.project && site.isUsable(at))
                return true;
        return false;
    }
    bool listed = false;
    // The visit must stop at the match, because the next row would set the flag back to false.
    visitStoredRecords(projectsModule, false, [&](const WorkspaceRecord &site) {
        listed = site.id == submission.project;
        return !listed;
    });
    return listed;
}

QString Workspace::displayValue(const QString &key, const QJsonValue &value) const
{
    const QString text = json::text(value);
    if (key.endsWith(QLatin1String("_id"))) {
        const QString module = referencedModule(key);
        if (module.isEmpty())
            return text;
        if (const std::optional<Record> found = record(module, text))
            return recordTitle(*found);
        // A reference that record() cannot show, for instance one to a site without a usable
        // download while cached, reads the same as one that does not exist.
        return text.isEmpty() ? QStringLiteral("—") : QStringLiteral("Unavailable");
    }
    // Looks for the word anywhere in the key, so "updated_at" is shown as a date just as
    // "start_date" is.
    if (key.contains(QLatin1String("date")))
        return displayDate(text);
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// Holds with a connection too: save() asks it for queued work in either case. The site needs a
// usable download whose lease grants writing and which was made for the user's present role, so a
// changed role ends the permission of older downloads.
bool Workspace::canWriteOffline(const QString &module, const QString &siteID) const
{
    if (!m_user || m_user->role == viewerRole || !offlineEntities().contains(module))
        return false;
    const QDateTime at = now();
    for (const OfflineSite &site : m_offlineSites) {
        if (site.id() == siteID && site.isUsable(at) && leaseMember(site, QStringLiteral("access")) == writeAccess
            && json::text(json::lookup(json::lookup(site.packet, QStringLiteral("user")), QStringLiteral("role"))) == m_user->role)
            return true;
    }
    return false;
}

// Any other module of offlineEntities() would give the same answer as "diaries", since the module
// matters only for being in that set.
bool Workspace::canWrite() const
{
    if (m_online && m_user && m_user->role != viewerRole)
        return true;
    return canWriteOffline(QStringLiteral("diaries"), m_selectedProject);
}

// The role alone is enough only with a connection; otherwise the download of the selected project
// has to permit the module.
bool Workspace::canWriteModule(const QString &module) const
{
    if (!m_user)
        return false;
    if (m_online && roleCanWrite(module, *m_user))
        return true;
    return canWriteOffline(module, m_selectedProject);
}

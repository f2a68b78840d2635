/*
 * Holds the state of the signed-in member's workspace: the modules of records, the downloaded
 * sites, the queue of submissions and the flags shown to the member, with signals that tell
 * observers of changes. New module data passes through mergedModules, which keeps held records
 * that have not changed, and then setModules, which drops outdated indexes and parsed copies
 * before it swaps the data in. Local work is loaded from the store by a coroutine that notes the
 * user and generation first and drops its result if either has moved on. Sign-out relies on this:
 * it advances the generation before it clears the state.
 */
#include "workspace.h"

#include "foundation/model/dates.h"
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/pending_writes.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/configured_origin.h"
#include "workspace/connectivity_monitor.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <algorithm>

Q_LOGGING_CATEGORY(lcWorkspace, "workspace")

namespace {

// setSubmissions builds this sentence again from the old count to tell whether it is the message
// now shown, so the text must depend on the count alone.
QString unreadableWorkText(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 saved item on this device could not be read. Open Sync Centre to discard it.");
    return QStringLiteral("%1 saved items on this device could not be read. Open Sync Centre to discard them.")
        .arg(count);
}

// An array whose elements are all objects: a module of records.
bool isRecordArray(const JSONValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // all_of holds for an empty array, so an empty module counts as a module of records.
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return element.isObject(); });
}

TarvelError unreadableRecord()
{
    return TarvelError::message(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
}

// A record's text parsed; throws when it does not read as an object.
Record parsedRecord(QByteArrayView text)
{
    QJsonParseError error{};
    // fromRawData makes no copy, so the text has to stay alive while it is parsed.
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    // Text such as [1] is valid JSON yet no record, so it is refused along with malformed text.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw unreadableRecord();
    return document.object();
}

// The text of the member under `key`, as fieldText reads it, from a
// record's members as written: when it is a string without escapes or is
// missing; nothing otherwise (the record is read for it).
std::optional<QString> plainMemberText(const QVarLengthArray<StoredRecord::WrittenMember, 16> &members,
                                       QByteArrayView key)
{
    for (const StoredRecord::WrittenMember &member : members) {
        if (member.key != key)
            continue;
        const QByteArrayView value = member.value;
        // A number, an object or a string with a backslash needs real decoding, so the caller is
        // sent to the slower reading. The quotes at both ends are cut off by the slice: "a1" in
        // quotes gives a1.
        if (value.front() != '"' || value.sliced(1, value.size() - 2).contains('\\'))
            return std::nullopt;
        return QString::fromUtf8(value.sliced(1, value.size() - 2));
    }
    // A missing member gives an empty text, which counts as an answer, unlike the nullopt above.
    return QString();
}

} // namespace

Workspace::Workspace(WorkspaceEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_schema(environment.schemaPath.isEmpty() ? loadRecordSchema() : loadRecordSchema(environment.schemaPath))
    , m_clock(environment.clock ? std::move(environment.clock) : &currentInstant)
    , m_store(environment.store ? std::move(environment.store) : OfflineStore::shared())
    , m_drafts(std::move(environment.drafts))
{
    m_offlineNow = now();

    m_connectivity = environment.connectivity ? environment.connectivity : new NetworkInformationMonitor;
    // The workspace becomes the parent, and so the owner, of a monitor passed in as well as of one
    // made here.
    m_connectivity->setParent(this);

    // A configured origin that is not text counts as absent. One that is text
    // but not a valid server address still scopes every stored item, and the
    // client sends nothing until it is corrected: the rule's sentence shows.
    const ConfiguredServer server
        = configuredServer(environment.configuredOrigin ? *environment.configuredOrigin : configuredOrigin());
    // This text is part of accountScope, so another origin means other keychain entries for the
    // selected site.
    m_originText = server.text;
    m_message = server.refusal;
    m_client = new APIClient(server.origin, std::nullopt, QStringLiteral("pellard_session"), this);

    // Connected before start, so that a report made while starting is not lost.
    connect(m_connectivity, &ConnectivityMonitor::pathUpdated, this, &Workspace::handlePathUpdate);
    m_connectivity->start();
}

Workspace::~Workspace() = default;

// --- Observable setters --------------------------------------------------------

QJsonObject Workspace::userObject() const
{
    return m_user ? m_user->toJSON() : QJsonObject();
}

void Workspace::setUser(const std::optional<WorkspaceUser> &user)
{
    if (m_user == user)
        return;
    m_user = user;
    m_storedOfflineUser.reset();
    emit userChanged();
    emit recordsChanged();
}

void Workspace::setData(const QJsonObject &data)
{
    QMap<QString, IncomingModule> incoming;
    // Keeps the written texts alive through the merge, as mergedRecords works on views of them.
    QList<QByteArray> texts;
    for (auto it = data.begin(); it != data.end(); ++it)
        takeValue(incoming[it.key()], it.value(), texts);
    setModules(mergedModules(incoming));
}

void Workspace::takeValue(IncomingModule &module, const JSONValue &value, QList<QByteArray> &texts)
{
    if (!isRecordArray(value)) {
        module.value = value;
        return;
    }
    module.isRecords = true;
    const QJsonArray array = value.toArray();
    module.texts.reserve(array.size());
    module.parsed.reserve(array.size());
    for (const JSONValue &element : array) {
        const Record record = element.toObject();
        // QJsonObject writes its keys in sorted order, so equal records give equal compact texts
        // and the merge can compare bytes.
        texts.append(QJsonDocument(record).toJson(QJsonDocument::Compact));
        module.texts.append(texts.last());
        // Kept in step with texts, index for index: mergedRecords takes the parsed record at the
        // same place instead of parsing the text again.
        module.parsed.append(record);
    }
}

// Builds the next module map from the incoming one, so a module that does not come in is dropped.
// m_modules is only read here; setModules makes the change. A module that turns from a plain value
// into records, or back, reuses nothing of what was held.
QMap<QString, Workspace::HeldModule> Workspace::mergedModules(const QMap<QString, IncomingModule> &incoming)
{
    QMap<QString, HeldModule> modules;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const auto held = m_modules.constFind(it.key());
        HeldModule module;
        module.isRecords = it->isRecords;
        if (it->isRecords)
            module.records = mergedRecords(held != m_modules.cend() && held->isRecords ? held->records
                                                                                       : QList<WorkspaceRecord>(),
                                           *it);
        else
            module.value = held != m_modules.cend() && !held->isRecords && held->value == it->value ? held->value
                                                                                                   : it->value;
        modules.insert(it.key(), std::move(module));
    }
    return modules;
}

// Gives one record for each incoming text, in the incoming order, reusing the held record wherever
// its content is unchanged. Reuse matters beyond memory: sameModule and carryParsedRecords
// recognise a kept record by the text it shares. Each record is tried in turn against the common
// start, its own place, its id, its text if the id repeats, and last by JSON equality.
QList<WorkspaceRecord> Workspace::mergedRecords(const QList<WorkspaceRecord> &held, const IncomingModule &next)
{
    const qsizetype count = next.texts.size();
    const auto heldText = [&held](qsizetype i) { return QByteArrayView(held.at(i).record.text()); };
    const qsizetype common = std::min(held.size(), count);
    qsizetype same = 0;
    while (same < common && heldText(same) == next.texts.at(same))
        ++same;
    // Returning the held list itself lets sameModule see from the shared data pointer that nothing
    // changed.
    if (same == held.size() && same == count)
        return held;

    // Past the common start, a record is found among those held by its id
    // (the first of a repeated one), and by its text where the id repeats,
    // each table built when first needed.
    QHash<QByteArrayView, qsizetype> byText;
    QHash<QString, qsizetype> byID;
    QSet<QString> repeatedIDs;
    const auto heldWithText = [&](QByteArrayView text) {
        if (byText.isEmpty() && held.size() > same) {
            byText.reserve(held.size() - same);
            // Runs backwards so that the first record with a given text is inserted last and wins.
            // Records of the common start are left out, as they are already matched.
            for (qsizetype i = held.size() - 1; i >= same; --i)
                byText.insert(heldText(i), i);
        }
        return byText.value(text, -1);
    };
    const auto heldWithID = [&](const QString &id) {
        if (byID.isEmpty() && held.size() > same) {
            byID.reserve(held.size() - same);
            for (qsizetype i = held.size() - 1; i >= same; --i) {
                // One look-up each: a place is held as one more than it is,
                // so a new entry (0) tells itself apart.
                qsizetype &place = byID[held.at(i).id];
                if (place != 0)
                    repeatedIDs.insert(held.at(i).id);
                place = i + 1;
            }
        }
        // The stored place is one too high, so index 0 is held as 1 and an unknown id gives 0 - 1
        // = -1.
        return byID.value(id, 0) - 1;
    };
    QList<WorkspaceRecord> merged;
    merged.reserve(count);
    for (qsizetype i = 0; i < same; ++i)
        merged.append(held.at(i));
    const QString projectKey = QStringLiteral("project_id");
    for (qsizetype i = same; i < count; ++i) {
        const QByteArrayView text = next.texts.at(i);
        // After one edit in the middle the rest usually still lines up. With A, B, C held and A,
        // B2, C coming in, the common start ends at A, B2 takes the long way and C is kept here.
        if (i < held.size() && heldText(i) == text) {
            merged.append(held.at(i));
            continue;
        }
        // The text's members, found in one pass, give its id and site and
        // say whether it plainly reads as an object.
        const StoredRecord viewed = StoredRecord::fromText(QByteArray::fromRawData(text.data(), text.size()));
        QVarLengthArray<StoredRecord::WrittenMember, 16> members;
        const bool walked = viewed.writtenMembers(members);
        std::optional<QString> plainID;
        std::optional<QString> plainProject;
        if (walked) {
            plainID = plainMemberText(members, "id");
            plainProject = plainMemberText(members, "project_id");
        }
        QVarLengthArray<QString, 4> fields;
        if (plainID && plainProject)
            fields = {*plainID, *plainProject};
        else
            fields = viewed.texts({QStringView(u"id"), QStringView(projectKey)});
        const QString &id = fields.at(0);

        // A record edited in its place (what most syncs bring) or moved is
        // found by its id, and kept when its held text is the same; only an
        // id held more than once sends the search to the texts.
        const bool inPlace = i < held.size() && held.at(i).id == id;
        const qsizetype withID = inPlace ? i : heldWithID(id);
        // In its own place the text is already known to differ, so the search is skipped. With A,
        // B held and B, A coming in, B is not in place, is found by id at 1 and is kept if its
        // text matches.
        qsizetype found = inPlace ? -1 : withID;
        if (found >= 0 && heldText(found) != text)
            found = repeatedIDs.contains(id) ? heldWithText(text) : -1;
        if (found >= 0) {
            merged.append(held.at(found));
            continue;
        }
        // A new text: checked (parsed, unless it plainly reads as an object
        // of plain values); one that is JSON-equal to the record held under
        // its id is no change. Records are parsed for that only when their
        // texts do not plainly differ.
        std::optional<Record> record;
        if (!next.parsed.isEmpty())
            record = next.parsed.at(i);
        else if (!walked || !StoredRecord::isPlainObjectText(text, members))
            record = parsedRecord(text);
        const qsizetype earlier = withID;
        if (earlier >= 0) {
            const StoredRecord &heldRecord = held.at(earlier).record;
            const bool differ = walked ? StoredRecord::plainlyDiffer(heldRecord, members)
                                       : StoredRecord::plainlyDiffer(heldRecord, viewed);
            // The cheap test comes first, so full records are read only if it cannot tell them
            // apart. Comparing objects ignores the order of keys in the text.
            if (!differ && heldRecord.record() == (record ? *record : viewed.record())) {
                merged.append(held.at(earlier));
                continue;
            }
        }
        // toByteArray copies the bytes, since the incoming ones need not outlive the merge.
        const StoredRecord stored = StoredRecord::fromText(text.toByteArray());
        QString project = fields.at(1);
        // Records of one site share a single project string instead of each holding a copy of the
        // same text.
        const auto known = m_projectTexts.constFind(project);
        if (known != m_projectTexts.cend())
            project = *known;
        else
            m_projectTexts.insert(project);
        merged.append(WorkspaceRecord{stored, id, project});
    }
    return merged;
}

bool Workspace::sameModule(const HeldModule &a, const HeldModule &b)
{
    // Goes from cheap to costly: kind, size, shared list data, then record by record. Position
    // counts, so a module whose records were only reordered is a changed one.
    if (a.isRecords != b.isRecords)
        return false;
    if (!a.isRecords)
        return a.value == b.value;
    if (a.records.size() != b.records.size())
        return false;
    if (a.records.constData() == b.records.constData())
        return true;
    for (qsizetype i = 0; i < a.records.size(); ++i)
        if (!a.records.at(i).record.isSameAs(b.records.at(i).record))
            return false;
    return true;
}

void Workspace::setModules(QMap<QString, HeldModule> modules)
{
    // A different size shows that modules came or went. If one left and another came the sizes
    // agree, but the newcomer is not found among the held ones and sets the flag in the loop.
    bool changed = modules.size() != m_modules.size();
    for (auto it = modules.cbegin(); it != modules.cend(); ++it) {
        const auto held = m_modules.constFind(it.key());
        if (held == m_modules.cend() || !sameModule(*held, *it)) {
            changed = true;
            // Only the index of this module is dropped; those of unchanged modules still fit their
            // records.
            m_recordIndex.remove(it.key());
        }
    }
    if (!changed)
        return;
    for (auto it = m_modules.cbegin(); it != m_modules.cend(); ++it)
        if (!modules.contains(it.key()))
            m_recordIndex.remove(it.key());
    // Has to run before m_modules is replaced, because it matches the new records against the held
    // ones.
    carryParsedRecords(modules);
    m_modules = std::move(modules);
    emit dataChanged();
    emit recordsChanged();
}

// Moves already parsed records over to the new lists, so that a small edit does not force a whole
// module to be parsed again. The arrays of a ParsedModule run parallel to the held record list, so
// they must be rebuilt whenever that list changes. Entries of modules that are gone or no longer
// hold records are erased.
void Workspace::carryParsedRecords(const QMap<QString, HeldModule> &modules)
{
    for (auto it = m_parsedModules.begin(); it != m_parsedModules.end();) {
        const auto next = modules.constFind(it.key());
        const auto held = m_modules.constFind(it.key());
        if (next == modules.cend() || !next->isRecords || held == m_modules.cend() || !held->isRecords) {
            it = m_parsedModules.erase(it);
            continue;
        }
        if (sameModule(*held, *next)) {
            ++it;
            continue;
        }
        // A parsed copy not read since the last change is given up, so unused ones are not carried
        // from sync to sync.
        if (!it->readSinceChange) {
            it = m_parsedModules.erase(it);
            continue;
        }
        // A record kept shares the text it was held with.
        QHash<const char *, qsizetype> parsedAt;
        for (qsizetype i = 0; i < held->records.size(); ++i)
            if (it->parsed[size_t(i)])
                parsedAt.insert(held->records.at(i).record.text().constData(), i);
        ParsedModule carried;
        carried.records.resize(next->records.size());
        carried.parsed.assign(size_t(next->records.size()), false);
        for (qsizetype i = 0; i < next->records.size(); ++i) {
            const StoredRecord &record = next->records.at(i).record;
            if (!record.isText())
                continue;
            const auto at = parsedAt.constFind(record.text().constData());
            // The address alone is not enough, since two texts could start at the same byte and
            // differ in length.
            if (at == parsedAt.cend() || held->records.at(*at).record.text().size() != record.text().size())
                continue;
            carried.records[i] = it->records.at(*at);
            carried.parsed[size_t(i)] = true;
        }
        // The carried copy must be read again before the next change, or it is dropped then.
        carried.readSinceChange = false;
        *it = std::move(carried);
        ++it;
    }
}

void Workspace::setOfflineSites(const QList<OfflineSite> &sites, const QStringList &unreadableIDs)
{
    // Both lists are compared, so a site that becomes unreadable is reported even if the readable
    // sites stay the same.
    if (m_offlineSites == sites && m_unreadableSiteIDs == unreadableIDs)
        return;
    m_offlineSites = sites;
    m_unreadableSiteIDs = unreadableIDs;
    emit offlineSitesChanged();
    emit recordsChanged();
}

void Workspace::setSubmissions(const QList<LocalSubmission> &submissions, const QList<UnreadableRow> &unreadable)
{
    m_queueRead.reset(); // the reload marks a whole read after this
    if (m_submissions != submissions) {
        m_submissions = submissions;
        emit submissionsChanged();
        emit recordsChanged();
    }
    if (m_unreadableSubmissions == unreadable)
        return;
    QSet<QString> known;
    for (const UnreadableRow &row : std::as_const(m_unreadableSubmissions))
        known.insert(row.id);
    // Compared by id, so a known row whose error text alone has changed does not bring the message
    // back.
    const bool found = std::any_of(unreadable.begin(), unreadable.end(),
                                   [&known](const UnreadableRow &row) { return !known.contains(row.id); });
    // Worked out before the list is replaced, as it depends on the old count.
    const QString shownText = m_unreadableSubmissions.isEmpty() ? QString() : unreadableWorkText(m_unreadableSubmissions.size());
    m_unreadableSubmissions = unreadable;
    emit unreadableSubmissionsChanged();
    // The member is told when rows are newly found unreadable; while that
    // sentence is shown it follows the count, and goes once none are left.
    if (found)
        setSyncCentreMessage(unreadableWorkText(unreadable.size()));
    else if (!shownText.isEmpty() && m_message == shownText) {
        if (unreadable.isEmpty())
            setMessage(QString());
        else
            setSyncCentreMessage(unreadableWorkText(unreadable.size()));
    }
}

QVariantList Workspace::unreadableSubmissionList() const
{
    QVariantList list;
    for (const UnreadableRow &row : m_unreadableSubmissions)
        list.append(QVariantMap{{QStringLiteral("id"), row.id}, {QStringLiteral("error"), row.error}});
    return list;
}

void Workspace::setCached(bool cached)
{
    if (m_cached == cached)
        return;
    m_cached = cached;
    emit cachedChanged();
    emit recordsChanged();
}

void Workspace::setOfflineNow(const QDateTime &time)
{
    if (m_offlineNow == time)
        return;
    m_offlineNow = time;
    emit offlineNowChanged();
}

void Workspace::setFlushing(bool flushing)
{
    if (m_flushing == flushing)
        return;
    m_flushing = flushing;
    emit flushingChanged();
}

void Workspace::setTransferProgress(double progress)
{
    if (m_transferProgress == progress)
        return;
    m_transferProgress = progress;
    emit transferProgressChanged();
}

void Workspace::setPreferenceScope(const QString &scope)
{
    if (m_preferenceScope == scope)
        return;
    m_preferenceScope = scope;
    emit preferenceScopeChanged();
}

void Workspace::setStarting(bool starting)
{
    if (m_starting == starting)
        return;
    m_starting = starting;
    emit startingChanged();
}

void Workspace::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

void Workspace::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    emit onlineChanged();
    emit recordsChanged();
}

void Workspace::setMessage(const QString &message)
{
    // QString compares null and empty as equal, so nullness is checked apart. The same text is
    // still announced if it led to the Sync Centre before, because that link is now taken away.
    if (m_message == message && m_message.isNull() == message.isNull() && !m_messageLeadsToSyncCentre)
        return;
    m_message = message;
    m_messageLeadsToSyncCentre = false;
    emit messageChanged();
}

void Workspace::setSyncCentreMessage(const QString &message)
{
    // The same text set earlier through setMessage does not return here, since it still has to
    // gain its link to the Sync Centre.
    if (m_message == message && m_messageLeadsToSyncCentre)
        return;
    m_message = message;
    m_messageLeadsToSyncCentre = true;
    emit messageChanged();
}

void Workspace::setLastSync(const QDateTime &time)
{
    if (m_lastSync == time)
        return;
    m_lastSync = time;
    emit lastSyncChanged();
}

void Workspace::setAccountLink(const std::optional<AccountLink> &link)
{
    // Set without a comparison, so the same link opened twice is announced twice.
    m_accountLink = link;
    emit accountLinkChanged();
}

QVariant Workspace::accountLinkValue() const
{
    return m_accountLink ? QVariant::fromValue(*m_accountLink) : QVariant();
}

void Workspace::setAccountLinkValue(const QVariant &value)
{
    // A value of another type, an invalid QVariant included, clears the link.
    if (value.metaType() == QMetaType::fromType<AccountLink>())
        setAccountLink(value.value<AccountLink>());
    else
        setAccountLink(std::nullopt);
}

void Workspace::setRevision(const QString &revision)
{
    if (m_revision == revision)
        return;
    m_revision = revision;
    emit revisionChanged();
}

void Workspace::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void Workspace::setRefreshFailures(qint64 failures)
{
    if (m_refreshFailures == failures)
        return;
    m_refreshFailures = failures;
    emit refreshFailuresChanged();
}

void Workspace::advanceGeneration()
{
    // Loads under way compare the number they started with, so raising it makes loadLocalWork
    // discard what it read.
    ++m_generation;
    emit generationChanged();
}

// Downloads may overlap; the flag stays up until the last one ends.
void Workspace::beginDownload()
{
    // Tests the count before the increase: of two overlapping downloads only the first finds 0 and
    // emits.
    if (m_downloads++ == 0)
        emit downloadingChanged();
}

void Workspace::endDownload()
{
    // Each call must answer one beginDownload. An extra one would take the count to -1, and the
    // next download would then start without a signal.
    if (--m_downloads == 0)
        emit downloadingChanged();
}

// --- Account scope, local work and the selected site ----------------------------

QString Workspace::accountScope() const
{
    if (!m_user)
        return QString();
    // Server, user and company together, so the same user at another company or server has a
    // separate remembered site. Without a user the scope is empty.
    return m_originText + QLatin1Char('|') + m_user->id + QLatin1Char('|') + m_user->company_id;
}

QString Workspace::offlineMarkerAccount() const
{
    // Built from the server text alone, so there is one marker for each server and not one for
    // each account; sign-out can delete it without knowing the user.
    return QStringLiteral("offline-active:") + sha256Hex(m_originText);
}

QCoro::Task<void> Workspace::reloadLocalWork()
{
    co_await loadLocalWork(false);
}

// Reads the sites and the queue of the current user and shows them only if that user is still the
// current one afterwards. With prepare set it also returns the data siteData made from the sites,
// and the remembered selection if it has yet to be restored. The result is none without prepare,
// without a user, after a failure, or when the account has changed.
QCoro::Task<std::optional<Workspace::SiteData>> Workspace::loadLocalWork(bool prepare)
{
    if (!m_user)
        co_return std::nullopt;
    // Copies, because the user, the generation and even this object may be gone once a co_await
    // resumes. The shared pointer likewise keeps the store alive through the reads.
    const WorkspaceUser user = *m_user;
    const qint64 generation = m_generation;
    const QString scope = m_originText;
    const std::shared_ptr<OfflineStore> store = m_store;
    QPointer<Workspace> self(this);

    StoredList<OfflineSite> sites;
    std::optional<SiteData> prepared;
    StoredList<LocalSubmission> submissions;
    std::optional<QString> failure;
    try {
        if (prepare) {
            const QDateTime at = now();
            auto loading = store->loadSites(user, scope, [at](const QList<OfflineSite> &read) { return siteData(read, at); });
            // The remembered site is read while the store reads.
            std::optional<StoredSelection> selection;
            // Reads members, so it stands before the co_await, while this object is sure to exist.
            if (m_preferenceScope != accountScope())
                selection = readSelectedSite(accountScope());
            auto loaded = co_await std::move(loading);
            sites = std::move(loaded.first);
            prepared = std::move(loaded.second);
            prepared->selection = std::move(selection);
        } else {
            sites = co_await store->loadSites(user, scope);
        }
        submissions = co_await store->loadSubmissions(user, scope);
    } catch (const std::exception &error) {
        // Only noted here, because showing it touches the workspace, and whether that still exists
        // is checked first below.
        failure = errorText(error);
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        setMessage(*failure);
        co_return std::nullopt;
    }
    // Work loaded for an account that has since been left is not shown.
    if (m_generation != generation || m_user != user)
        co_return std::nullopt;
    if (const std::optional<QString> notice = store->takeNotice()) {
        m_storeNotice = *notice;
        setMessage(*notice);
    }
    QStringList unreadableSiteIDs;
    for (const UnreadableRow &row : std::as_const(sites.unreadable))
        unreadableSiteIDs.append(row.id);
    setOfflineSites(sites.items, unreadableSiteIDs);
    setSubmissions(submissions.items, submissions.unreadable);
    // Set after setSubmissions, which resets it.
    m_queueRead = queueScope(user);
    co_return prepared;
}

void Workspace::selectSite(const QString &id)
{
    if (m_selectedProject != id) {
        m_selectedProject = id;
        emit selectedProjectChanged();
        emit recordsChanged();
    }
    // Runs even if the selection is unchanged, so a choice that could not be stored earlier gets
    // another try.
    rememberSelectedSite();
}

void Workspace::rememberSelectedSite()
{
    // Without a user there is no account to store under; sign-out counts on this when it clears
    // the selection.
    if (!m_user)
        return;
    try {
        saveKeychainItem(m_selectedProject.toUtf8(), QStringLiteral("selected-site:") + accountScope());
    } catch (const TarvelError &) {
        // The selection still holds for this session.
    }
}

Workspace::StoredSelection Workspace::readSelectedSite(const QString &scope)
{
    StoredSelection selection{scope, std::nullopt};
    const std::optional<QByteArray> stored = readKeychainItem(QStringLiteral("selected-site:") + scope);
    if (!stored)
        return selection;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens on conversion to QString, so hasError means something only after this
    // line. Bytes that are not valid UTF-8 leave the id unset, as if nothing had been stored.
    const QString id = decoder.decode(*stored);
    if (!decoder.hasError())
        selection.id = id;
    return selection;
}

void Workspace::restoreSelectedSite()
{
    restoreSelectedSite(std::nullopt);
}

void Workspace::restoreSelectedSite(const std::optional<StoredSelection> &read)
{
    if (!m_user)
        return;
    const QString scope = accountScope();
    // Restores once for each account scope, so later syncs do not undo a choice the member has
    // made since.
    if (scope == m_preferenceScope)
        return;
    // A selection read ahead of time is used only if it belongs to the current scope; otherwise
    // the keychain is read again.
    const StoredSelection selection = read && read->scope == scope ? *read : readSelectedSite(scope);
    const bool found = selection.id && record(QStringLiteral("projects"), *selection.id);
    // The downloads hold only their own sites: a remembered site that is not
    // among them is restored by the next sync, which holds every site.
    if (!found && m_cached)
        return;
    // Set even if the site was not found in a full set of data, which ends the search for it. The
    // early return above leaves the scope unset, so a later call tries again.
    setPreferenceScope(scope);
    if (found)
        selectSite(*selection.id);
}

// --- Connectivity ------------------------------------------------------------

void Workspace::handlePathUpdate(bool satisfied)
{
    if (!satisfied)
        return;
    // Only a refresh decides that the service is reachable again.
    QMetaObject::invokeMethod(this, [this] {
        // Checked when the queued call runs, not when the report came in, since a sign-out or a
        // refresh may have happened in between.
        if (!m_online && m_user)
            refresh(true);
    }, Qt::QueuedConnection);
}

// --- Flush and sign-out --------------------------------------------------------

QCoro::Task<void> Workspace::signOut()
{
    QPointer<Workspace> self(this);
    // The open forms' last edits are stored on the device first, while the
    // member's keys are still held.
    co_await PendingWrites::shared().settle();
    // The workspace may be destroyed while the pending writes settle, so nothing of it is touched
    // before this check.
    if (!self)
        co_return;
    // Comes before the state is cleared, so that a load still under way cannot bring the old
    // account's work back.
    advanceGeneration();
    // Made before the local state is cleared but sent last, and its reply is not awaited, so
    // signing out on the device does not depend on the network.
    const std::optional<QNetworkRequest> request = m_client->signOutRequest();
    deleteKeychainItem(offlineMarkerAccount());
    m_store->forgetKeys();

    setOfflineSites({});
    setSubmissions({});
    setCached(false);
    // With the scope emptied, the next sign-in restores its remembered site, even for the same
    // account.
    setPreferenceScope(QString());
    removeExportFiles();
    setUser(std::nullopt);
    setData({});
    setRevision(QString());
    selectSite(QString()); // no keychain write: the user is already gone
    setLastSync(QDateTime());

    if (request)
        sendSignOutRequest(*request);
    co_return;
}

void Workspace::sendSignOutRequest(const QNetworkRequest &request)
{
    // Sent on the client's own session, not through its request routine: no
    // status mapping and no cookie capture; the reply is not looked at.
    QNetworkReply *reply = m_client->session()->sendCustomRequest(request, QByteArrayLiteral("DELETE"));
    // finished is emitted after failures too, so the reply is freed in either case.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void Workspace::startRefresh(bool force)
{
    refresh(force);
}

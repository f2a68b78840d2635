#include "workspace.h"

#include "foundation/model/dates.h"
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/pending_writes.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/configured_origin.h"
#include "workspace/connectivity_monitor.h"

#include <QCborArray>
#include <QCborMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <algorithm>

Q_LOGGING_CATEGORY(lcWorkspace, "workspace")

namespace {

QString unreadableWorkText(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 saved item on this device could not be read. Open Sync Centre to discard it.");
    return QStringLiteral("%1 saved items on this device could not be read. Open Sync Centre to discard them.")
        .arg(count);
}

// A module as `next` lists it, each record that equals one held before taken
// from `current`: what a sync left unchanged keeps sharing the memory it was
// read into, and comparing it again later (the next sync, the lists that
// keep what they derived from unchanged records) stops at the shared data.
// `changed` tells whether the module differs at all; when not, `current` is
// returned itself.
JSONValue mergedModule(const JSONValue &current, const JSONValue &next, bool &changed)
{
    if (!current.isArray() || !next.isArray()) {
        changed = current != next;
        return changed ? next : current;
    }
    const QJsonArray before = current.toArray();
    const QJsonArray after = next.toArray();
    // Records are compared as stored first: one held in both (a module built
    // from the one held) at once, others without copying their texts. Those
    // that differ there (mostly edited records) are compared again as JSON
    // values, so that nothing JSON takes as equal counts as a change.
    const QCborArray storedBefore = QCborArray::fromJsonArray(before);
    const QCborArray storedAfter = QCborArray::fromJsonArray(after);
    const auto storedEqualAt = [&](qsizetype i, qsizetype j) {
        const QCborValue x = storedBefore.at(i);
        const QCborValue y = storedAfter.at(j);
        if (x.isMap() && y.isMap()) {
            const QCborMap a = x.toMap();
            const QCborMap b = y.toMap();
            if (!a.isEmpty() && a.constBegin() == b.constBegin())
                return true;
        }
        return x == y;
    };
    const auto equalAt = [&](qsizetype i, qsizetype j) { return storedEqualAt(i, j) || before.at(i) == after.at(j); };
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype same = 0;
    while (same < common && equalAt(same, same))
        ++same;
    changed = same != before.size() || same != after.size();
    if (!changed)
        return current;

    const QString idKey = QStringLiteral("id");
    const auto idOf = [&idKey](const JSONValue &record) { return json::text(record.toObject().value(idKey)); };
    QHash<QString, qsizetype> byID; // of the records past the common start
    byID.reserve(before.size() - same);
    for (qsizetype i = before.size() - 1; i >= same; --i)
        byID.insert(idOf(before.at(i)), i); // the first of a repeated id stays
    // A module of as many records as before (mostly a few edited in place)
    // starts as the one held, and only the records that differ are replaced.
    const bool sameSize = before.size() == after.size();
    QJsonArray merged;
    if (sameSize) {
        merged = before;
    } else {
        for (qsizetype i = 0; i < same; ++i)
            merged.append(before.at(i));
    }
    // A record that differs from the one in its place only as stored is
    // still found through its id below.
    for (qsizetype i = same; i < after.size(); ++i) {
        if (i < before.size() && storedEqualAt(i, i)) {
            if (!sameSize)
                merged.append(before.at(i));
            continue;
        }
        const JSONValue record = after.at(i);
        const qsizetype earlier = record.isObject() ? byID.value(idOf(record), -1) : -1;
        const JSONValue taken = earlier >= 0 && equalAt(earlier, i) ? before.at(earlier) : record;
        if (sameSize)
            merged.replace(i, taken);
        else
            merged.append(taken);
    }
    return merged;
}

} // namespace

Workspace::Workspace(WorkspaceEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_schema(environment.schemaPath.isEmpty() ? loadRecordSchema() : loadRecordSchema(environment.schemaPath))
    , m_clock(environment.clock ? std::move(environment.clock) : &currentInstant)
    , m_store(environment.store ? std::move(environment.store) : OfflineStore::shared())
{
    m_offlineNow = now();

    m_connectivity = environment.connectivity ? environment.connectivity : new NetworkInformationMonitor;
    m_connectivity->setParent(this);

    // A configured origin that is not text counts as absent. One that is text
    // but not a valid server address still scopes every stored item, and the
    // client sends nothing until it is corrected: the rule's sentence shows.
    const ConfiguredServer server
        = configuredServer(environment.configuredOrigin ? *environment.configuredOrigin : configuredOrigin());
    m_originText = server.text;
    m_message = server.refusal;
    m_client = new APIClient(server.origin, std::nullopt, QStringLiteral("pellard_session"), this);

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
    emit userChanged();
    emit recordsChanged();
}

void Workspace::setData(const QJsonObject &data)
{
    bool changed = data.size() != m_data.size();
    QJsonObject next;
    for (auto it = data.begin(); it != data.end(); ++it) {
        bool moduleChanged = false;
        next.insert(it.key(), mergedModule(m_data.value(it.key()), it.value(), moduleChanged));
        if (moduleChanged) {
            changed = true;
            m_recordIndex.remove(it.key());
        }
    }
    if (!changed)
        return;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        if (!data.contains(it.key()))
            m_recordIndex.remove(it.key());
    m_data = next;
    emit dataChanged();
    emit recordsChanged();
}

void Workspace::setOfflineSites(const QList<OfflineSite> &sites, const QStringList &unreadableIDs)
{
    if (m_offlineSites == sites && m_unreadableSiteIDs == unreadableIDs)
        return;
    m_offlineSites = sites;
    m_unreadableSiteIDs = unreadableIDs;
    emit offlineSitesChanged();
    emit recordsChanged();
}

void Workspace::setSubmissions(const QList<LocalSubmission> &submissions, const QList<UnreadableRow> &unreadable)
{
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
    const bool found = std::any_of(unreadable.begin(), unreadable.end(),
                                   [&known](const UnreadableRow &row) { return !known.contains(row.id); });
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
    if (m_message == message && m_message.isNull() == message.isNull() && !m_messageLeadsToSyncCentre)
        return;
    m_message = message;
    m_messageLeadsToSyncCentre = false;
    emit messageChanged();
}

void Workspace::setSyncCentreMessage(const QString &message)
{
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
    m_accountLink = link;
    emit accountLinkChanged();
}

QVariant Workspace::accountLinkValue() const
{
    return m_accountLink ? QVariant::fromValue(*m_accountLink) : QVariant();
}

void Workspace::setAccountLinkValue(const QVariant &value)
{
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
    ++m_generation;
    emit generationChanged();
}

// Downloads may overlap; the flag stays up until the last one ends.
void Workspace::beginDownload()
{
    if (m_downloads++ == 0)
        emit downloadingChanged();
}

void Workspace::endDownload()
{
    if (--m_downloads == 0)
        emit downloadingChanged();
}

// --- Account scope, local work and the selected site ----------------------------

QString Workspace::accountScope() const
{
    if (!m_user)
        return QString();
    return m_originText + QLatin1Char('|') + m_user->id + QLatin1Char('|') + m_user->company_id;
}

QString Workspace::offlineMarkerAccount() const
{
    return QStringLiteral("offline-active:") + sha256Hex(m_originText);
}

QCoro::Task<void> Workspace::reloadLocalWork()
{
    if (!m_user)
        co_return;
    const WorkspaceUser user = *m_user;
    const qint64 generation = m_generation;
    const QString scope = m_originText;
    const std::shared_ptr<OfflineStore> store = m_store;
    QPointer<Workspace> self(this);

    StoredList<OfflineSite> sites;
    StoredList<LocalSubmission> submissions;
    std::optional<QString> failure;
    try {
        sites = co_await store->loadSites(user, scope);
        submissions = co_await store->loadSubmissions(user, scope);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        setMessage(*failure);
        co_return;
    }
    // Work loaded for an account that has since been left is not shown.
    if (m_generation != generation || m_user != user)
        co_return;
    QStringList unreadableSiteIDs;
    for (const UnreadableRow &row : std::as_const(sites.unreadable))
        unreadableSiteIDs.append(row.id);
    setOfflineSites(sites.items, unreadableSiteIDs);
    setSubmissions(submissions.items, submissions.unreadable);
}

void Workspace::selectSite(const QString &id)
{
    if (m_selectedProject != id) {
        m_selectedProject = id;
        emit selectedProjectChanged();
        emit recordsChanged();
    }
    rememberSelectedSite();
}

void Workspace::rememberSelectedSite()
{
    if (!m_user)
        return;
    try {
        saveKeychainItem(m_selectedProject.toUtf8(), QStringLiteral("selected-site:") + accountScope());
    } catch (const TarvelError &) {
        // The selection still holds for this session.
    }
}

void Workspace::restoreSelectedSite()
{
    if (!m_user)
        return;
    const QString scope = accountScope();
    if (scope == m_preferenceScope)
        return;
    setPreferenceScope(scope);
    const std::optional<QByteArray> stored = readKeychainItem(QStringLiteral("selected-site:") + scope);
    if (!stored)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString id = decoder.decode(*stored);
    if (decoder.hasError())
        return;
    if (record(QStringLiteral("projects"), id))
        selectSite(id);
}

// --- Connectivity ------------------------------------------------------------

void Workspace::handlePathUpdate(bool satisfied)
{
    if (!satisfied)
        return;
    // Only a refresh decides that the service is reachable again.
    QMetaObject::invokeMethod(this, [this] {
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
    if (!self)
        co_return;
    advanceGeneration();
    const std::optional<QNetworkRequest> request = m_client->signOutRequest();
    deleteKeychainItem(offlineMarkerAccount());
    m_store->forgetKeys();

    setOfflineSites({});
    setSubmissions({});
    setCached(false);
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
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void Workspace::startRefresh(bool force)
{
    refresh(force);
}

#include "workspace.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"

namespace {

TarvelError unreadable(const QString &member)
{
    return TarvelError::message(
        QStringLiteral("The data couldn’t be read because it is missing or has the wrong kind of value for “%1”.").arg(member));
}

// A reply body as one JSON object; an empty body counts as an empty object.
Record replyObject(const QByteArray &body)
{
    if (body.isEmpty())
        return Record();
    const JSONValue value = json::parse(body);
    if (!value.isObject())
        throw TarvelError::message(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    return value.toObject();
}

WorkspaceUser probedUser(const QByteArray &body)
{
    const JSONValue user = replyObject(body).value(QStringLiteral("user"));
    if (!user.isObject())
        throw unreadable(QStringLiteral("user"));
    return WorkspaceUser::fromJSON(user.toObject());
}

bool otherAccount(const WorkspaceUser &loaded, const WorkspaceUser &replied)
{
    return loaded.role != replied.role || loaded.company_id != replied.company_id;
}

} // namespace

// In-memory work of the account that is being left; the device keeps it.
void Workspace::forgetAccountContent()
{
    setOfflineSites({});
    setSubmissions({});
    setData({});
}

SyncResponse Workspace::readSyncReply(const QByteArray &body) const
{
    if (body.isEmpty())
        return SyncResponse::fromJSON(Record());
    SyncResponse::HeldTexts held;
    for (auto it = m_modules.cbegin(); it != m_modules.cend(); ++it) {
        if (!it->isRecords)
            continue;
        QList<QByteArrayView> &texts = held[it.key()];
        texts.reserve(it->records.size());
        for (const WorkspaceRecord &record : it->records)
            texts.append(record.record.text());
    }
    return SyncResponse::fromReply(body, held);
}

void Workspace::applySyncResponse(const SyncResponse &sync)
{
    // The records of new texts are read before anything changes, so that a
    // reply with one that does not read leaves everything as it was.
    std::optional<QMap<QString, HeldModule>> modules;
    if (sync.data) {
        QMap<QString, IncomingModule> incoming;
        QList<QByteArray> texts; // of the records of a reply read whole
        for (auto it = sync.data->cbegin(); it != sync.data->cend(); ++it)
            takeValue(incoming[it.key()], it.value(), texts);
        for (auto it = sync.recordTexts.cbegin(); it != sync.recordTexts.cend(); ++it) {
            IncomingModule &module = incoming[it.key()];
            module.isRecords = true;
            module.texts = it.value();
        }
        try {
            modules = mergedModules(incoming);
        } catch (const TarvelError &) {
            // The reply read whole says what is wrong with it.
            if (!sync.text.isEmpty())
                json::parseObject(sync.text);
            throw;
        }
    }
    if (m_user && otherAccount(*m_user, sync.user)) {
        forgetAccountContent();
        selectSite(QString());
    }
    setUser(sync.user);
    if (modules)
        setModules(std::move(*modules));
    // The synced data is what the selection is checked against, not the
    // downloads that were shown before.
    setCached(false);
    if (!m_selectedProject.isEmpty() && !record(QStringLiteral("projects"), m_selectedProject))
        selectSite(QString());
    setRevision(sync.revision);
    setOnline(true);
    setLastSync(now());
    setMessage(std::exchange(m_storeNotice, QString()));
}

QCoro::Task<void> Workspace::refresh(bool force)
{
    if (m_loading)
        co_return;
    setLoading(true);
    setRefreshing(true);
    const qint64 generation = m_generation;
    QPointer<Workspace> self(this);
    APIClient *client = m_client;

    const auto end = [this] {
        setLoading(false);
        setRefreshing(false);
    };

    std::exception_ptr failure;
    bool dropped = false; // the account context changed while a reply was awaited
    try {
        if (force || !m_user) {
            const APIReply reply
                = co_await client->send(QStringLiteral("/api/auth"), QStringLiteral("GET"), std::nullopt, {}, Transfer::Sync);
            if (!self)
                co_return;
            const WorkspaceUser probed = probedUser(reply.body);
            if (m_generation != generation) {
                dropped = true;
            } else {
                if (m_user && otherAccount(*m_user, probed)) {
                    forgetAccountContent();
                    selectSite(QString());
                    setRevision(QString());
                }
                setUser(probed);
            }
        }
        if (!dropped) {
            // The revision only names what the last sync delivered. While the
            // downloaded sites are shown the data is theirs, so the full data is
            // asked for.
            QString path = QStringLiteral("/api/sync");
            if (!force && !m_revision.isEmpty() && !m_cached)
                path += QStringLiteral("?revision=") + encodeQueryValue(m_revision);
            RequestHeaders headers;
            headers.companyID = m_user->company_id;
            const APIReply reply = co_await client->send(path, QStringLiteral("GET"), std::nullopt, headers, Transfer::SyncBulk);
            if (!self)
                co_return;
            const SyncResponse sync = readSyncReply(reply.body);
            if (m_generation != generation)
                dropped = true;
            else
                applySyncResponse(sync);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (dropped || (failure && m_generation != generation)) {
        end();
        co_return;
    }
    if (failure) {
        co_await handleRefreshFailure(failure);
        if (self)
            end();
        co_return;
    }

    if (m_user && m_user != m_storedOfflineUser) {
        try {
            saveOfflineUser(*m_user, m_originText);
            m_storedOfflineUser = m_user;
        } catch (const std::exception &) {
            // Offline access simply stays with the user stored before.
        }
    }
    co_await reloadLocalWork();
    if (!self)
        co_return;
    if (m_user) {
        co_await dropUnlistedSites();
        if (!self)
            co_return;
    }
    restoreSelectedSite();

    end();
    if (m_online && !m_flushing)
        co_await flushSubmissions();
}

QCoro::Task<void> Workspace::handleRefreshFailure(std::exception_ptr failure)
{
    QPointer<Workspace> self(this);
    int status = 0;
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
        co_return;
    } catch (const TarvelError &error) {
        status = error.isHttp() ? error.status() : 0;
        text = error.errorDescription();
    } catch (const std::exception &error) {
        text = errorText(error);
    }

    if (status == 401) {
        m_client->clearSession();
        deleteKeychainItem(offlineMarkerAccount());
        setUser(std::nullopt);
        setData({});
        setRevision(QString());
        setOfflineSites({});
        setSubmissions({});
    } else if (status == 403) {
        co_await signOut();
        if (!self)
            co_return;
    }

    setOnline(false);
    setMessage(text);
    qCInfo(lcWorkspace).noquote() << QStringLiteral("Workspace refresh failed; HTTP code %1").arg(status);

    // A service that cannot be reached or fails on its side leaves the member
    // working from the downloaded sites; a refusal does not.
    const bool refused = status > 0 && status < 500;
    if (m_user && !refused) {
        std::optional<SiteData> stored = co_await loadLocalWork(true);
        if (!self)
            co_return;
        applyOfflineSites(std::move(stored));
    }
}

QCoro::Task<void> Workspace::dropUnlistedSites()
{
    QSet<QString> listed;
    visitStoredRecords(QStringLiteral("projects"), false, [&listed](const WorkspaceRecord &site) {
        listed.insert(site.id);
        return true;
    });
    const WorkspaceUser user = *m_user;
    const QString scope = m_originText;
    const std::shared_ptr<OfflineStore> store = m_store;
    QPointer<Workspace> self(this);
    // Downloads that can no longer be read go the same way once their site is
    // no longer listed; a listed one is replaced by the next download.
    QStringList unlisted;
    for (const OfflineSite &site : std::as_const(m_offlineSites))
        if (!listed.contains(site.id()))
            unlisted.append(site.id());
    for (const QString &id : std::as_const(m_unreadableSiteIDs))
        if (!listed.contains(id))
            unlisted.append(id);
    if (unlisted.isEmpty())
        co_return;
    for (const QString &id : std::as_const(unlisted)) {
        try {
            co_await store->removeSite(id, user, scope);
        } catch (const std::exception &) {
            // Kept until a later refresh manages to remove it.
        }
        if (!self)
            co_return;
    }
    co_await reloadLocalWork();
}

/*
 * Downloads sites for work without a connection, renews their leases and rebuilds the workspace's
 * modules from the stored downloads. A download runs from packet to plans to saved site; a renewal
 * fetches the same packet and turns into a full download when the stored site lacks one of its
 * plans. Both copy the user, scope and store before their first wait and compare m_generation once
 * the packet has arrived, ending in CancelledError if it moved. applyOfflineSites merges the sites
 * that are usable at one moment and switches the workspace offline.
 */
#include "workspace.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "workspace/site_merge.h"

#include <QScopeGuard>

namespace {

// Saving and reading a plan must build the same key, so plan 7 is stored and found as "map:7";
// with another prefix, plans already on the device would no longer be found.
const QString planAssetPrefix = QStringLiteral("map:");

// The ids of the plans a packet lists, in packet order; a plan without an id
// counts with the empty text.
QStringList planIDs(const JSONValue &packet)
{
    QStringList ids;
    const JSONValue plans = json::lookup(json::lookup(packet, QStringLiteral("data")), QStringLiteral("site_maps"));
    for (const JSONValue &plan : plans.toArray())
        ids.append(json::text(json::lookup(plan, QStringLiteral("id"))));
    return ids;
}

} // namespace

bool Workspace::hasUsableOfflineSite() const
{
    // The cached view is judged at the time it was applied, so the answer agrees with the sites it
    // was merged from.
    const QDateTime at = m_cached ? m_offlineNow : now();
    for (const OfflineSite &site : m_offlineSites)
        if (site.isUsable(at))
            return true;
    return false;
}

// Needs a signed-in user, which the callers check first. An empty body becomes an empty object,
// which checkSitePacket refuses. No member is touched after the wait, so it is the caller that
// checks whether the workspace still exists.
QCoro::Task<JSONValue> Workspace::fetchSitePacket(const QString &projectID)
{
    RequestHeaders headers;
    headers.companyID = m_user->company_id;
    const APIReply reply = co_await m_client->send(
        QStringLiteral("/api/offline/bootstrap?project=") + encodeQueryValue(projectID), QStringLiteral("GET"), std::nullopt,
        headers, Transfer::SyncBulk);
    co_return reply.body.isEmpty() ? JSONValue(QJsonObject()) : json::parse(reply.body);
}

// A packet is only stored when it is the requested site's and its lease still
// runs: anything else would replace a working download with one that is not.
void Workspace::checkSitePacket(const OfflineSite &site, const QString &projectID) const
{
    if (!site.packet.isObject() || site.packet.toObject().isEmpty())
        throw TarvelError::message(QStringLiteral("The server sent an empty site download. Your earlier download is kept."));
    if (site.id() != projectID)
        throw TarvelError::message(
            QStringLiteral("The server sent the download of another site. Your earlier download is kept."));
    if (!site.isUsable(now()))
        throw TarvelError::message(
            QStringLiteral("The server sent a site lease that has already ended. Your earlier download is kept."));
}

QCoro::Task<void> Workspace::downloadSite(QString projectID)
{
    if (!m_online || !m_user || projectID.isEmpty())
        throw TarvelError::message(QStringLiteral("Connect and choose a site to download it."));

    QPointer<Workspace> self(this);
    beginDownload();
    // However the download ends, it no longer counts as running.
    const auto ended = qScopeGuard([self] {
        if (self)
            self->endDownload();
    });
    setTransferProgress(0);
    // What is saved later belongs to the account that started the download, and the shared pointer
    // keeps the store alive across the waits.
    const qint64 generation = m_generation;
    const WorkspaceUser user = *m_user;
    const QString scope = m_originText;
    const std::shared_ptr<OfflineStore> store = m_store;
    APIClient *client = m_client;
    // Called after a wait and before members are used again. It tests self first, because
    // m_generation cannot be read once the workspace is gone.
    const auto stillCurrent = [&] {
        if (!self || m_generation != generation)
            throw CancelledError();
    };

    OfflineSite site;
    // Stamped before the request, so the time the transfer takes counts as already elapsed.
    site.receivedAt = now();
    site.packet = co_await fetchSitePacket(projectID);
    stillCurrent();
    site.mapIDs = planIDs(site.packet);
    // Checked before the plans, so an unusable packet costs no plan requests.
    checkSitePacket(site, projectID);

    RequestHeaders headers;
    headers.companyID = user.company_id;
    const qsizetype count = site.mapIDs.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString planID = site.mapIDs.at(i);
        const APIReply plan = co_await client->send(QStringLiteral("/api/site-maps?id=") + encodeQueryValue(planID),
                                                   QStringLiteral("GET"), std::nullopt, headers);
        stillCurrent();
        // Plans are stored before the site that lists them. If one fails, the site is not saved
        // and its earlier record stays in place.
        co_await store->saveAsset(plan.body, planAssetPrefix + planID, user, scope);
        stillCurrent();
        // Four plans report 0.25, 0.5, 0.75 and 1; a site without plans stays at 0 until the end.
        setTransferProgress(double(i + 1) / double(count));
    }
    stillCurrent();
    // The lease may have run out while the plans were being fetched.
    checkSitePacket(site, projectID);

    co_await store->saveSite(site, user, scope);
    stillCurrent();
    co_await reloadLocalWork();
    stillCurrent();
    setTransferProgress(1);
}

// Keeps the order of the given sites, so two results are equal only for the same sites in the same
// order.
QStringList Workspace::usableSiteIDs(const QList<OfflineSite> &sites, const QDateTime &at)
{
    QStringList ids;
    for (const OfflineSite &site : sites)
        if (site.isUsable(at))
            ids.append(site.id());
    return ids;
}

Workspace::SiteData Workspace::siteData(const QList<OfflineSite> &sites, const QDateTime &at)
{
    SiteData data;
    QList<QJsonObject> usableData;
    for (const OfflineSite &site : sites) {
        if (site.isUsable(at)) {
            data.usable.append(site.id());
            usableData.append(json::lookup(site.packet, QStringLiteral("data")).toObject());
        }
    }
    const QJsonObject merged = mergeSiteData(usableData);
    for (auto it = merged.begin(); it != merged.end(); ++it)
        takeValue(data.incoming[it.key()], it.value(), data.texts);
    return data;
}

void Workspace::applyOfflineSites()
{
    applyOfflineSites(std::nullopt);
}

// Prepared data is used only if the same sites are still usable now. If it was merged from A and B
// and B's lease has ended since, the list is down to A and the data is merged again.
void Workspace::applyOfflineSites(std::optional<SiteData> prepared)
{
    const QDateTime at = now();
    // The offline clock first: what the cached view announces is read at it
    // (a download read at an old or unset time would lock every section for a
    // moment, and every section's stack would start again from its root).
    setOfflineNow(at);
    setCached(true);
    setOnline(false);

    // Taken out first, because siteData fills in no selection and a rebuild would lose the stored
    // one.
    std::optional<StoredSelection> selection = prepared ? prepared->selection : std::nullopt;
    if (!prepared || prepared->usable != usableSiteIDs(m_offlineSites, at))
        prepared = siteData(m_offlineSites, at);
    setModules(mergedModules(prepared->incoming));
    restoreSelectedSite(selection);
}

// Succeeds when the lease is renewed, or when the server gives no verdict and a usable download
// remains. A 403 is thrown on to the caller; a 503 or an error without an HTTP status falls back
// to the stored sites.
QCoro::Task<void> Workspace::confirmSiteAccess(QString projectID)
{
    QPointer<Workspace> self(this);
    std::exception_ptr failure;
    try {
        co_await renewSiteAccess(projectID);
        co_return;
    } catch (const CancelledError &) {
        // Passed on without the fallback, since the account may have changed during the wait.
        throw;
    } catch (const TarvelError &error) {
        if (error.isHttp() && error.status() < 500)
            throw;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // A service that cannot be reached or fails on its side does not stop
    // work on a site whose download is still usable.
    if (!self || !usableSite(projectID, now()))
        std::rethrow_exception(failure);
    applyOfflineSites();
    setMessage(QStringLiteral("Server unavailable. Work is being saved on this device."));
}

QCoro::Task<void> Workspace::renewSiteAccess(QString projectID)
{
    if (!m_user)
        throw TarvelError::message(QStringLiteral("Sign in to check site access."));
    const qint64 generation = m_generation;
    const WorkspaceUser user = *m_user;
    const QString scope = m_originText;
    const std::shared_ptr<OfflineStore> store = m_store;
    QPointer<Workspace> self(this);

    OfflineSite renewed;
    renewed.receivedAt = now();
    renewed.packet = co_await fetchSitePacket(projectID);
    if (!self || m_generation != generation)
        throw CancelledError();
    renewed.mapIDs = planIDs(renewed.packet);

    // Points into m_offlineSites, so it is used only before the next wait, when the list could be
    // replaced.
    const OfflineSite *stored = nullptr;
    for (const OfflineSite &site : std::as_const(m_offlineSites)) {
        if (site.id() == projectID) {
            stored = &site;
            break;
        }
    }
    // With p1 and p2 stored, a packet listing p1 only renews the lease, while one listing p1 and
    // p3 needs a download. A packet without plans counts as held if the site is stored.
    const bool plansHeld = stored && std::all_of(renewed.mapIDs.cbegin(), renewed.mapIDs.cend(), [stored](const QString &id) {
        return stored->mapIDs.contains(id);
    });
    if (!plansHeld) {
        // The download fetches and checks a packet of its own; the one read here is dropped.
        co_await downloadSite(projectID);
        co_return;
    }
    // Every plan is already on the device: only the lease is renewed.
    checkSitePacket(renewed, projectID);
    co_await store->saveSite(renewed, user, scope);
    if (!self)
        throw CancelledError();
    co_await reloadLocalWork();
}

// While online the plan comes from the server even if it is stored. Offline, one usable site
// listing it is enough, as the key names no site; once the leases of all sites listing it have
// ended, it is not opened.
QCoro::Task<QByteArray> Workspace::openSitePlan(QString planID)
{
    if (!m_user)
        throw TarvelError::message(QStringLiteral("Sign in to open this plan."));
    if (m_online) {
        RequestHeaders headers;
        headers.companyID = m_user->company_id;
        const APIReply reply = co_await m_client->send(QStringLiteral("/api/site-maps?id=") + encodeQueryValue(planID),
                                                       QStringLiteral("GET"), std::nullopt, headers);
        co_return reply.body;
    }
    for (const OfflineSite &site : std::as_const(m_offlineSites)) {
        if (site.isUsable(now()) && site.mapIDs.contains(planID)) {
            const std::shared_ptr<OfflineStore> store = m_store;
            co_return co_await store->readAsset(planAssetPrefix + planID, *m_user, m_originText);
        }
    }
    throw TarvelError::message(QStringLiteral("Download this site plan while connected."));
}

// Field documents and site plans: downloaded into the packet within one size
// limit, opened from the service while connected and from the packet inside
// the downloaded access window.

#include "technician/store/technician_workspace.h"

#include "foundation/model/tarvel_error.h"
#include "technician/store/technician_steps.h"
#include "technician/store/worker_protocol.h"
#include "technician/store/worker_rules.h"

#include <QPointer>

namespace {

const QString busyText = QStringLiteral("Wait for the current sync to finish.");
const QString documentOutsideText = QStringLiteral("This document is outside your current downloaded access.");
const QString documentNotStoredText =
    QStringLiteral("Download this document while connected before opening it offline.");
const QString documentsExpiredText = QStringLiteral("Downloaded access expired. Connect before opening documents.");
const QString planOutsideText = QStringLiteral("This plan is outside your current assigned sites.");
const QString plansExpiredText = QStringLiteral("Downloaded access expired. Connect before opening plans.");
const QString planNotStoredText = QStringLiteral("Download this site plan while connected before opening it offline.");

// Decides whether a failed fetch may fall back to the stored copy. An HTTP error is an answer from
// the service and a cancellation ends the operation, so both give true and are rethrown by the
// callers; any other failure gives false and lets the packet be tried.
bool isHttpOrCancelled(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TarvelError &error) {
        return error.isHttp();
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

bool TechnicianWorkspace::planWindowOpen() const
{
    return m_offlinePacket
           && worker::step::insideWindow(m_offlinePacket->receivedAt, m_offlinePacket->expiresAt, now());
}

// Gives nullopt when there is no packet, no download map or no such key. A stored file of zero
// bytes still counts as found.
std::optional<QByteArray> TechnicianWorkspace::storedDownload(const QString &key) const
{
    if (!m_offlinePacket || !m_offlinePacket->fieldDownloads)
        return std::nullopt;
    const auto found = m_offlinePacket->fieldDownloads->constFind(key);
    if (found == m_offlinePacket->fieldDownloads->constEnd())
        return std::nullopt;
    return *found;
}

// Uses no member after the wait, so it needs no check that the workspace still exists; its callers
// make that check before they touch their own.
QCoro::Task<QByteArray> TechnicianWorkspace::fetchFieldBytes(worker::Request request)
{
    const APIReply reply = co_await m_client->send(request.path, request.method, request.body, request.headers);
    co_return reply.body;
}

// Fetches the files one after another and saves them together at the end, so a failure or an
// exceeded limit midway leaves the packet as it was. Callers must make sure that m_offlinePacket
// is set, as it is dereferenced at once.
QCoro::Task<void> TechnicianWorkspace::downloadIntoPacket(QList<FieldDownload> files, bool documentRun)
{
    QPointer<TechnicianWorkspace> self(this);
    const qint64 revision = m_revision;
    const PacketEdit edit(this);
    WorkerOfflinePacket work = *m_offlinePacket;
    QMap<QString, QByteArray> downloads = work.fieldDownloads.value_or(QMap<QString, QByteArray>());
    qint64 run = 0;
    for (const FieldDownload &file : files) {
        const QByteArray bytes = co_await fetchFieldBytes(file.request);
        if (!self)
            throw CancelledError();
        requireRevision(revision);
        run += bytes.size();
        // Counts only what this run fetched, and only for documents; the check below covers the
        // whole map for both kinds.
        if (documentRun && run > worker::downloadLimitBytes)
            throw TarvelError::message(worker::documentRunTooLargeText);
        // Inserting replaces an earlier copy under the same key, so the total does not count it
        // twice: a 3 MB file fetched again at 4 MB adds 4 MB, not 7.
        downloads.insert(file.key, bytes);
        if (worker::downloadsSize(downloads) > worker::downloadLimitBytes)
            throw TarvelError::message(worker::downloadsTooLargeText);
    }
    work.fieldDownloads = downloads;
    co_await storePacket(work, revision);
}

QCoro::Task<void> TechnicianWorkspace::downloadFieldDocuments()
{
    QPointer<TechnicianWorkspace> self(this);
    // Renews the packet first, so the document keys below come from the current profile and the
    // files go into the current packet.
    co_await downloadOfflineWork();
    if (!self)
        throw CancelledError();
    if (!m_offlinePacket)
        co_return;
    requireIdle();
    QList<FieldDownload> files;
    for (const QString &key : worker::fieldDocumentKeys(profileValue(), m_selectedSite))
        files.append({key, worker::fieldFileFetch(key)});
    co_await downloadIntoPacket(files, true);
}

// Tries the service when online and falls back to the packet only if the service gave no answer.
// The key must be listed in the profile on either route, so a stored file that is no longer listed
// does not open.
QCoro::Task<QByteArray> TechnicianWorkspace::openFieldFile(QString key)
{
    QPointer<TechnicianWorkspace> self(this);
    if (!worker::fieldFileListed(profileValue(), key))
        throw TarvelError::message(documentOutsideText);
    if (m_online) {
        const qint64 revision = m_revision;
        std::exception_ptr failure;
        try {
            co_return co_await fetchFieldBytes(worker::fieldFileFetch(key));
        } catch (...) {
            failure = std::current_exception();
        }
        // A changed revision cancels the fallback too, or bytes from another state's packet could
        // be returned.
        if (!self || m_revision != revision)
            throw CancelledError();
        if (isHttpOrCancelled(failure))
            std::rethrow_exception(failure);
        // Unreachable: the stored copy, under the same rule as offline.
    }
    // Also applies online after a failed fetch: being connected does not extend the downloaded
    // access.
    if (!isOfflineReady())
        throw TarvelError::message(documentsExpiredText);
    const std::optional<QByteArray> stored = storedDownload(key);
    if (!stored)
        throw TarvelError::message(documentNotStoredText);
    co_return *stored;
}

// Online the plans come straight from the profile; offline the list is empty once the packet's
// window has closed.
QList<Record> TechnicianWorkspace::sitePlans(const QString &siteID) const
{
    if (!m_online && !planWindowOpen())
        return {};
    return worker::sitePlanRecords(profileValue(), siteID);
}

QJsonArray TechnicianWorkspace::sitePlanList(const QString &siteID) const
{
    QJsonArray plans;
    for (const Record &plan : sitePlans(siteID))
        plans.append(plan);
    return plans;
}

// Needs an open window, a site that is still assigned and a stored copy. It can therefore be false
// for a plan that sitePlans lists while online.
bool TechnicianWorkspace::isPlanSaved(const QJsonObject &plan) const
{
    return planWindowOpen()
           && worker::siteAssigned(profileValue(), json::text(plan.value(QStringLiteral("project_id"))))
           && storedDownload(worker::planKey(json::text(plan.value(QStringLiteral("id"))))).has_value();
}

QCoro::Task<QByteArray> TechnicianWorkspace::openSitePlan(QString planID)
{
    QPointer<TechnicianWorkspace> self(this);
    if (!worker::planListed(profileValue(), planID))
        throw TarvelError::message(planOutsideText);
    const qint64 revision = m_revision;
    if (m_online) {
        std::exception_ptr failure;
        try {
            const QByteArray bytes = co_await fetchFieldBytes(worker::sitePlanFetch(planID));
            // The profile is read again after the wait, so a plan withdrawn during the fetch is
            // not shown. This exception is caught by the handler below and rethrown from there,
            // because a cancellation does not fall back to the stored copy.
            if (!self || m_revision != revision || !worker::planListed(profileValue(), planID))
                throw CancelledError();
            co_return bytes;
        } catch (...) {
            failure = std::current_exception();
        }
        if (isHttpOrCancelled(failure))
            std::rethrow_exception(failure);
        if (!self || m_revision != revision)
            throw CancelledError();
    }
    if (!planWindowOpen())
        throw TarvelError::message(plansExpiredText);
    const std::optional<QByteArray> stored = storedDownload(worker::planKey(planID));
    if (!stored)
        throw TarvelError::message(planNotStoredText);
    co_return *stored;
}

QCoro::Task<void> TechnicianWorkspace::downloadSitePlans(QString siteID)
{
    QPointer<TechnicianWorkspace> self(this);
    co_await downloadOfflineWork();
    if (!self)
        throw CancelledError();
    if (!m_offlinePacket)
        throw TarvelError::message(busyText);
    requireIdle();
    QList<FieldDownload> files;
    for (const Record &plan : sitePlans(siteID)) {
        const QString planID = json::text(plan.value(QStringLiteral("id")));
        files.append({worker::planKey(planID), worker::sitePlanFetch(planID)});
    }
    // With false, only the size of the whole download map is limited, not this run by itself.
    co_await downloadIntoPacket(files, false);
}

bool TechnicianWorkspace::canDownload() const
{
    return m_online && !syncBusy();
}

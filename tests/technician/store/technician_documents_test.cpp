// Field documents and site plans over TLS: what a download fetches, the 32 MiB
// limits at their edges, and opening files online, after a lost connection
// and offline, never outside the downloaded access window.

#include "technician_flow_fixture.h"

#include "technician/store/worker_rules.h"

#include <QSignalSpy>

using namespace flow;

namespace {

// Runs the workspace's download and open tasks against a scripted service and checks both what was
// asked for and what the offline packet then holds. Replies are scripted before the task that
// meets them, and failures are compared by their text through failureOf. Documents and plans lie
// in one map, fieldDownloads, under different keys, so they count towards one total size. The
// access window ends at the packet's expiresAt, which the tests reach by moving clock.
standin::ScriptedReply fileOf(qsizetype size)
{
    return {.status = 200, .body = QByteArray(size, 'p'), .contentType = "application/pdf"};
}

// Keeps the order of the requests and skips those without the parameter. Values are fully decoded
// because keys contain colons: swms%3Aswv-mulch-2 in a query comes back as swms:swv-mulch-2.
QStringList fetchedKeys(const QList<standin::LoggedRequest> &requests, const char *name)
{
    QStringList keys;
    for (const standin::LoggedRequest &request : requests)
        if (request.query().hasQueryItem(QLatin1String(name)))
            keys.append(request.query().queryItemValue(QLatin1String(name), QUrl::FullyDecoded));
    return keys;
}

} // namespace

TEST_F(TechnicianFlowTest, DocumentDownloadsFollowTheSelectedSite)
{
    TechnicianWorkspace &w = create();
    EXPECT_EQ(failureOf(w.downloadFieldDocuments()), QStringLiteral("Connect before downloading your work."));
    // The refusal has to come before anything is sent.
    EXPECT_TRUE(service->requests().isEmpty());

    logIn(); // Kings Park selected
    service->clearRequests();
    runTask(w.downloadFieldDocuments());
    EXPECT_EQ(fetchedKeys(requestsTo("/api/worker"), "field_file"),
              (QStringList{"doc-kp-induction", "doc-chemical-register", "library:ver-swms-template-2",
                           "library:ver-kp-traffic-swms-1", "swms:swv-mulch-2", "source:swv-mulch-2"}));
    // These are the same six keys as above in another order: the requests keep the order of
    // fetching, while a QMap lists its keys sorted.
    EXPECT_EQ(w.offlinePacket()->fieldDownloads->keys(),
              (QStringList{"doc-chemical-register", "doc-kp-induction", "library:ver-kp-traffic-swms-1",
                           "library:ver-swms-template-2", "source:swv-mulch-2", "swms:swv-mulch-2"}));
    // The packet in the store must match the one in memory, or the documents would be missing
    // after a restart.
    EXPECT_EQ(storedActive()->fieldDownloads, w.offlinePacket()->fieldDownloads);
    EXPECT_TRUE(w.canDownload());
}

TEST_F(TechnicianFlowTest, DownloadLimitsAtTheirEdges)
{
    constexpr qint64 limit = worker::downloadLimitBytes;
    TechnicianWorkspace &w = logIn(ava, avaPassword, QStringLiteral("p-swan-foreshore"));
    // Swan foreshore lists two documents (its own and the company's).
    struct Case {
        const char *name;
        qint64 first;
        qint64 second;
        QString error;
    };
    // With a limit of 32 MiB, the first case adds 16 MiB and 16 MiB plus one byte and is refused;
    // the second adds up to the limit itself and passes. The passing case comes last because the
    // checks after the loop need its full packet.
    const QList<Case> cases{
        {"one byte over in one run", limit / 2, limit / 2 + 1, worker::documentRunTooLargeText},
        {"exactly the limit", limit / 2, limit / 2, succeeded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops any reply the previous case left unused, which would otherwise answer this one.
        service->clearScripts();
        service->scriptReply(QStringLiteral("/api/worker"), fileOf(c.first));
        service->scriptReply(QStringLiteral("/api/worker"), fileOf(c.second));
        const std::optional<QMap<QString, QByteArray>> before =
            w.offlinePacket() ? w.offlinePacket()->fieldDownloads : std::nullopt;
        EXPECT_EQ(failureOf(w.downloadFieldDocuments()), c.error);
        EXPECT_FALSE(w.queueMutating());
        // A refused run is all or nothing: the first file fits by itself, yet it must not be kept.
        if (c.error != succeeded) {
            EXPECT_EQ(w.offlinePacket()->fieldDownloads, before);
        }
    }
    EXPECT_EQ(worker::downloadsSize(*w.offlinePacket()->fieldDownloads), limit);

    // With the documents stored, any plan is too much for the packet, and
    // the documents stay.
    service->clearScripts();
    // One byte is far below the limit for a run, so only the total in the packet, now the limit
    // plus one, can refuse it. That is why the error text differs from the one in the loop.
    service->scriptReply(QStringLiteral("/api/worker"), fileOf(1));
    EXPECT_EQ(failureOf(w.downloadSitePlans(QStringLiteral("p-swan-foreshore"))), worker::downloadsTooLargeText);
    EXPECT_EQ(worker::downloadsSize(*storedActive()->fieldDownloads), limit);
    EXPECT_FALSE(w.offlinePacket()->fieldDownloads->contains(worker::planKey("map-sf-planting")));
}

TEST_F(TechnicianFlowTest, OpeningFieldFilesNeverLeavesTheAccessWindow)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.downloadFieldDocuments());
    const QByteArray stored = w.offlinePacket()->fieldDownloads->value("doc-kp-induction");
    ASSERT_FALSE(stored.isEmpty());

    EXPECT_EQ(failureOf(w.openFieldFile("doc-unknown")), QStringLiteral("This document is outside your current downloaded access."));
    // The second version passes the access test online but was not downloaded.
    EXPECT_TRUE(runTask(w.openFieldFile("swms:swv-mulch-1")).startsWith("%PDF"));

    // Online, an HTTP error is passed on; a lost connection opens the stored
    // copy inside the window only.
    service->scriptReply(QStringLiteral("/api/worker"),
                         {.status = 404, .body = R"({"error":"Gone."})", .contentType = "application/json"});
    // A stored copy exists, but the service has answered, so its refusal must not be hidden behind
    // that copy.
    EXPECT_EQ(failureOf(w.openFieldFile("doc-kp-induction")), QStringLiteral("Gone."));
    // The drop stays in force for the rest of the test, so the refresh further down finds no
    // connection and leaves the workspace offline.
    service->scriptReply(QStringLiteral("/api/worker"), {.drop = true, .times = standin::ScriptedReply::always});
    EXPECT_EQ(runTask(w.openFieldFile("doc-kp-induction")), stored);
    // This file was opened online above, but opening does not store it, so there is no copy to
    // fall back on.
    EXPECT_EQ(failureOf(w.openFieldFile("swms:swv-mulch-1")),
              QStringLiteral("Download this document while connected before opening it offline."));
    const QDateTime inside = clock;
    // The window excludes its own end: at exactly expiresAt the access has already expired. The
    // workspace still counts as online here, so it is the fallback to the stored copy that is
    // refused.
    clock = w.offlinePacket()->expiresAt;
    EXPECT_TRUE(w.online());
    EXPECT_EQ(failureOf(w.openFieldFile("doc-kp-induction")),
              QStringLiteral("Downloaded access expired. Connect before opening documents."));

    // Offline: inside the window the stored copy, outside it nothing.
    clock = inside;
    runTask(w.refresh());
    ASSERT_FALSE(w.online());
    EXPECT_EQ(runTask(w.openFieldFile("doc-kp-induction")), stored);
    clock = w.offlinePacket()->expiresAt;
    EXPECT_EQ(failureOf(w.openFieldFile("doc-kp-induction")),
              QStringLiteral("Downloaded access expired. Connect before opening documents."));
    // The clock is still past the window, yet the message is about access: whether the document is
    // known is tested before the time.
    EXPECT_EQ(failureOf(w.openFieldFile("doc-unknown")), QStringLiteral("This document is outside your current downloaded access."));
}

TEST_F(TechnicianFlowTest, SitePlansOnlineAndOffline)
{
    TechnicianWorkspace &w = logIn();
    const QString planID = QStringLiteral("map-kp-beds");
    ASSERT_EQ(w.sitePlans(kingsPark).size(), 1);
    EXPECT_TRUE(w.sitePlans(QStringLiteral("p-hillarys-maintenance")).isEmpty());
    EXPECT_EQ(failureOf(w.openSitePlan("map-unknown")), QStringLiteral("This plan is outside your current assigned sites."));
    EXPECT_TRUE(runTask(w.openSitePlan(planID)).contains("FeatureCollection"));

    runTask(w.downloadSitePlans(kingsPark));
    EXPECT_EQ(fetchedKeys(requestsTo("/api/worker"), "site_map").last(), planID);
    // The record is kept because the list is empty once the window ends, and isPlanSaved is asked
    // about this plan then too.
    const Record plan = w.sitePlans(kingsPark).first();
    EXPECT_TRUE(w.isPlanSaved(plan));
    const QByteArray stored = w.offlinePacket()->fieldDownloads->value(worker::planKey(planID));

    // A lost connection opens the stored plan; an HTTP error does not.
    service->scriptReply(QStringLiteral("/api/worker"), {.status = 404, .body = R"({"error":"Gone."})", .contentType = "application/json"});
    EXPECT_EQ(failureOf(w.openSitePlan(planID)), QStringLiteral("Gone."));
    dropEverything();
    EXPECT_EQ(runTask(w.openSitePlan(planID)), stored);

    // Offline the plans are listed and opened inside the window only.
    runTask(w.refresh());
    ASSERT_FALSE(w.online());
    EXPECT_EQ(w.sitePlans(kingsPark).size(), 1);
    EXPECT_EQ(runTask(w.openSitePlan(planID)), stored);
    EXPECT_EQ(failureOf(w.downloadSitePlans(kingsPark)), QStringLiteral("Connect before downloading your work."));
    // Listing, the saved mark and opening must all end at the same moment.
    clock = w.offlinePacket()->expiresAt;
    EXPECT_TRUE(w.sitePlans(kingsPark).isEmpty());
    EXPECT_FALSE(w.isPlanSaved(plan));
    EXPECT_EQ(failureOf(w.openSitePlan(planID)), QStringLiteral("Downloaded access expired. Connect before opening plans."));
}

TEST_F(TechnicianFlowTest, ADownloadKeepsOtherPacketWorkOut)
{
    using namespace std::chrono_literals;
    TechnicianWorkspace &w = logInWithPacket();
    // The plan arrives late: meanwhile downloads are disabled, a second
    // download is refused and a refresh does nothing.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    // The gate holds the reply back until it is opened, which keeps the download in progress for
    // as long as the checks need.
    service->scriptReply(QStringLiteral("/api/worker"), {.gate = gate});
    // The spy has to be in place before the download starts, or it would miss the signal for
    // disabling.
    QSignalSpy announced(&w, &TechnicianWorkspace::canDownloadChanged);
    QCoro::Task<void> first = w.downloadSitePlans(kingsPark);
    // One waiter at the gate means the request has reached the service, so the checks below run in
    // the middle of the download.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_FALSE(w.canDownload());
    EXPECT_EQ(failureOf(w.downloadSitePlans(kingsPark)), QStringLiteral("Wait for the current sync to finish."));
    // This must return while the gate is still shut; a refresh that waited for the download would
    // never end.
    runTask(w.refresh());
    gate->open();
    runTask(std::move(first));
    // The single request is the first download's own: neither the refused download nor the refresh
    // reached the service here.
    EXPECT_EQ(requestsTo("/api/worker").size(), 1);
    EXPECT_TRUE(w.canDownload());
    EXPECT_GE(announced.count(), 2); // disabled, then enabled again
    EXPECT_TRUE(w.offlinePacket()->fieldDownloads->contains(worker::planKey("map-kp-beds")));
}

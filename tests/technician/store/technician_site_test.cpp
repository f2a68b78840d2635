// The selected site's detail and its protected files, fetched from the stand-in
// service over TLS.

#include "technician_fixture.h"

namespace {

using namespace std::chrono_literals;

QString siteOf(const std::optional<JSONValue> &detail)
{
    return detail ? json::text(json::lookup(json::lookup(*detail, "site"), "id")) : QStringLiteral("(none)");
}

TEST_F(TechnicianTest, TheSiteDetailOfTheSelectedSiteIsKept)
{
    TechnicianWorkspace &w = signIn();
    TechnicianTestAccess::setSelectedSite(w, "p kings&park");
    // The site id travels percent-encoded, so it cannot add query members.
    EXPECT_EQ(failureOf(w.loadSite("p kings&park")), "This site is not assigned to you.");
    EXPECT_EQ(service->requests().last().target, "/api/worker?site=p%20kings%26park");
    EXPECT_FALSE(w.siteData());

    TechnicianTestAccess::setSelectedSite(w, "p-kings-park");
    runTask(w.loadSite("p-kings-park"));
    ASSERT_TRUE(w.siteData());
    EXPECT_EQ(siteOf(w.siteData()), "p-kings-park");
    EXPECT_EQ(json::text(json::lookup(json::lookup(*w.siteData(), "alerts")[0], "id")), "al-kp-bees");
    const standin::LoggedRequest sent = service->requests().last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_TRUE(sent.hasHeader("Cookie"));
    for (const char *header : {"Content-Type", "X-Company-ID", "Idempotency-Key", "X-Worker-ID", "X-Worker-Company-ID"})
        EXPECT_FALSE(sent.hasHeader(header)) << header;

    // A reply that is not JSON fails and keeps what was there; an empty one is an empty detail.
    service->scriptReply("/api/worker", {200, "<html>", "text/html"});
    EXPECT_NE(failureOf(w.loadSite("p-kings-park")), "(no failure)");
    EXPECT_EQ(siteOf(w.siteData()), "p-kings-park");
    service->scriptReply("/api/worker", {200, "", "application/json"});
    runTask(w.loadSite("p-kings-park"));
    EXPECT_TRUE(json::equal(*w.siteData(), JSONValue(Record{})));

    // A failed request keeps it too.
    service->scriptReply("/api/worker", {503, R"({"error":"Down for maintenance."})", "application/json"});
    EXPECT_EQ(failureOf(w.loadSite("p-kings-park")), "Down for maintenance.");
    EXPECT_TRUE(json::equal(*w.siteData(), JSONValue(Record{})));
}

TEST_F(TechnicianTest, TheLastSelectedSiteWinsWhateverOrderRepliesArriveIn)
{
    TechnicianWorkspace &w = signIn();
    for (const bool firstIsSlow : {true, false}) {
        SCOPED_TRACE(firstIsSlow ? "first reply last" : "first reply first");
        TechnicianTestAccess::setSiteData(w, std::nullopt);
        // Both requests are held at the service, then answered in the order under test.
        const auto firstGate = std::make_shared<standin::ReleaseGate>();
        const auto secondGate = std::make_shared<standin::ReleaseGate>();
        service->scriptReply("/api/worker", {.gate = firstGate});
        TechnicianTestAccess::setSelectedSite(w, "p-kings-park");
        QCoro::Task<void> first = w.loadSite("p-kings-park");
        ASSERT_TRUE(waitUntil([&] { return firstGate->waiting() == 1; }));
        service->scriptReply("/api/worker", {.gate = secondGate});
        TechnicianTestAccess::setSelectedSite(w, "p-swan-foreshore");
        QCoro::Task<void> second = w.loadSite("p-swan-foreshore");
        ASSERT_TRUE(waitUntil([&] { return secondGate->waiting() == 1; }));
        if (firstIsSlow) {
            secondGate->open();
            runTask(std::move(second));
            firstGate->open();
            runTask(std::move(first));
        } else {
            firstGate->open();
            runTask(std::move(first));
            secondGate->open();
            runTask(std::move(second));
        }
        EXPECT_EQ(siteOf(w.siteData()), "p-swan-foreshore");
        EXPECT_EQ(json::text(json::lookup(json::lookup(*w.siteData(), "alerts")[0], "id")), "al-sf-tide");
    }

    // The selection cleared while the detail loads: nothing is kept.
    TechnicianTestAccess::setSiteData(w, std::nullopt);
    QCoro::Task<void> loading = w.loadSite("p-swan-foreshore");
    TechnicianTestAccess::setSelectedSite(w, "");
    runTask(std::move(loading));
    EXPECT_FALSE(w.siteData());
}

TEST_F(TechnicianTest, ProtectedFilesAreFetchedEveryTime)
{
    TechnicianWorkspace &w = signIn();
    // A training, a document, a permit and a safety record's file, of either site.
    for (const char *reference : {"file-kp-induction", "file-kp-emergency", "file-kp-hot-works", "file-kp-sds",
                                  "file-sf-traffic"}) {
        EXPECT_TRUE(runTask(w.fetchFile(reference)).startsWith("%PDF-")) << reference;
        EXPECT_EQ(service->requests().last().target, QByteArray("/api/worker?file=") + reference);
    }
    const QByteArray file = runTask(w.fetchFile("file-kp-sds"));
    EXPECT_EQ(runTask(w.fetchFile("file-kp-sds")), file);
    EXPECT_EQ(requestsTo("/api/worker").size(), 7);

    EXPECT_EQ(failureOf(w.fetchFile("file-elsewhere")), "This file is not available to you.");

    // Offline, even with the packet downloaded, the request's failure is the answer.
    runTask(w.downloadOfflineWork());
    service->scriptReply("/api/worker", standin::ScriptedReply{.drop = true, .times = standin::ScriptedReply::always});
    EXPECT_EQ(failureOf(w.fetchFile("file-kp-sds")), "Cannot reach your workspace. Check your connection and retry.");
}

} // namespace

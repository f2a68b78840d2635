// The worker's session over TLS: the profile refresh and its grant, refused
// and failed fetches, worker links and sign-in, the launch and the loop.

#include "technician_flow_fixture.h"

#include "foundation/model/link_routing.h"
#include "foundation/model/task_cancellation.h"

using namespace flow;

namespace {

QByteArray profileWithGrant(double issued, double expires)
{
    return json::sorted(Record{
        {"sites", QJsonArray{QJsonObject{{"id", "p-kings-park"}}}},
        {"offline_grant", QJsonObject{{"issued_at", issued}, {"expires_at", expires}, {"worker_id", "w-ava"},
                                      {"company_id", "c-greenline"}, {"writable", true}}},
    });
}

} // namespace

TEST_F(TechnicianFlowTest, GrantIsClampedAndAnchoredAtTheDeviceClock)
{
    // The device clock is years away from the service's: only the length of
    // the grant counts, measured from the device's time.
    TechnicianWorkspace &w = logIn();
    EXPECT_EQ(w.profileExpiresAt(), clock.addSecs(12 * 3600));

    struct Case {
        const char *name;
        QByteArray profile;
        qint64 seconds;
    };
    const QList<Case> cases{
        {"one hour", profileWithGrant(5000, 5000 + 3600000.0), 3600},
        {"25 hours", profileWithGrant(0, 90000000.0), 43200},
        {"negative", profileWithGrant(90000000.0, 0), 0},
        {"no grant", json::sorted(Record{{"sites", QJsonArray()}}), 0},
    };
    for (const Case &c : cases) {
        service->scriptReply(QStringLiteral("/api/worker"), {.status = 200, .body = c.profile, .contentType = "application/json"});
        runTask(w.refresh());
        EXPECT_EQ(w.profileExpiresAt(), clock.addSecs(c.seconds)) << c.name;
    }

    // A grant of 20 hours from the service is held to 12, also in the packet.
    create();
    logIn(liam, liamPassword, QStringLiteral("p-fremantle-port"));
    runTask(workspace->downloadOfflineWork());
    clock = clock.addSecs(600);
    runTask(workspace->refresh());
    EXPECT_EQ(workspace->profileExpiresAt(), clock.addSecs(12 * 3600));
    EXPECT_EQ(workspace->offlinePacket()->expiresAt, clock.addSecs(12 * 3600));
    EXPECT_EQ(workspace->offlinePacket()->receivedAt, clock);
}

TEST_F(TechnicianFlowTest, RefreshRenewsTheStoredPacketOfTheSameAccountOnly)
{
    logInWithPacket();
    // The packet is found again after the workspace is recreated.
    create();
    logIn();
    ASSERT_TRUE(workspace->offlinePacket().has_value());
    EXPECT_EQ(workspace->offlinePacket()->worker, QStringLiteral("w-ava"));
    EXPECT_EQ(workspace->offlinePacket()->receivedAt, clock);

    // Another worker signing in on the device never takes Ava's packet, and the
    // marker no longer leads to it.
    runTask(workspace->signOut());
    logIn(liam, liamPassword, QStringLiteral("p-fremantle-port"));
    EXPECT_FALSE(workspace->offlinePacket().has_value());
    EXPECT_TRUE(activeMarker().isEmpty());
    EXPECT_TRUE(workspace->message().isEmpty());
}

TEST_F(TechnicianFlowTest, RefusedAndFailedProfileFetches)
{
    struct Case {
        const char *name;
        standin::ScriptedReply reply;
        bool profileKept;
        bool cookieKept;
        bool markerKept;
        bool online;
        const char *error;
    };
    const QList<Case> cases{
        {"401", {.status = 401, .body = R"({"error":"Session ended."})", .contentType = "application/json"}, false, false, false, true, ""},
        {"403", {.status = 403, .body = R"({"error":"Your access was withdrawn."})", .contentType = "application/json"}, false, true, false, true, "Your access was withdrawn."},
        {"404", {.status = 404, .body = R"({"error":"Not here."})", .contentType = "application/json"}, true, true, true, false, "Not here."},
        {"503", {.status = 503, .body = R"({"error":"Down for maintenance."})", .contentType = "application/json"}, true, true, true, false, "Down for maintenance."},
        {"transport", {.drop = true, .times = standin::ScriptedReply::always}, true, true, true, false,
         "Cannot reach your workspace. Check your connection and retry."},
        {"not JSON", {.status = 200, .body = "<html>", .contentType = "text/html"}, true, true, true, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        create();
        service->clearScripts();
        TechnicianWorkspace &w = logInWithPacket();
        service->scriptReply(QStringLiteral("/api/worker"), c.reply);
        runTask(w.refresh());
        EXPECT_EQ(w.profile().has_value(), c.profileKept);
        EXPECT_EQ(w.offlinePacket().has_value(), c.profileKept);
        EXPECT_EQ(!sessionCookie().isEmpty(), c.cookieKept);
        EXPECT_EQ(!activeMarker().isEmpty(), c.markerKept);
        EXPECT_EQ(w.online(), c.online);
        if (c.error) {
            EXPECT_EQ(w.message(), QString::fromUtf8(c.error));
        } else {
            EXPECT_FALSE(w.message().isEmpty());
        }
    }
}

TEST_F(TechnicianFlowTest, LaunchOpensTheSavedPacketOnlyWhenTheServiceCannotBeReached)
{
    // No cookie: nothing is requested.
    TechnicianWorkspace &fresh = create();
    runTask(fresh.start());
    EXPECT_FALSE(fresh.starting());
    EXPECT_TRUE(service->requests().isEmpty());

    logInWithPacket();
    const WorkerOfflinePacket saved = *workspace->offlinePacket();

    struct Case {
        const char *name;
        standin::ScriptedReply reply;
        qint64 receivedOffset; // seconds from now of the packet's receipt
        qint64 expiresOffset;
        bool opened;
    };
    const QList<Case> cases{
        {"unreachable", {.drop = true, .times = standin::ScriptedReply::always}, 0, 3600, true},
        {"server error", {.status = 502, .times = standin::ScriptedReply::always}, 0, 3600, true},
        {"received 59 s ahead", {.drop = true, .times = standin::ScriptedReply::always}, 59, 3600, true},
        {"received 61 s ahead", {.drop = true, .times = standin::ScriptedReply::always}, 61, 3600, false},
        {"expires now", {.drop = true, .times = standin::ScriptedReply::always}, -60, 0, false},
        {"not found", {.status = 404, .times = standin::ScriptedReply::always}, 0, 3600, false},
        {"forbidden", {.status = 403, .times = standin::ScriptedReply::always}, 0, 3600, false},
        {"not JSON", {.status = 200, .body = "<html>", .contentType = "text/html", .times = standin::ScriptedReply::always}, 0, 3600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerOfflinePacket packet = saved;
        packet.receivedAt = clock.addSecs(c.receivedOffset);
        packet.expiresAt = clock.addSecs(c.expiresOffset);
        packet.writable = false; // not consulted at launch
        runTask(store->save(packet));
        service->clearScripts();
        service->scriptReply(QStringLiteral("/api/worker"), c.reply);
        TechnicianWorkspace &w = create();
        runTask(w.start());
        EXPECT_FALSE(w.starting());
        EXPECT_EQ(w.profile().has_value(), c.opened);
        EXPECT_EQ(w.offlinePacket().has_value(), c.opened);
    }
}

TEST_F(TechnicianFlowTest, LoopExpiresDownloadedAccessWhileOffline)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    auto cancellation = std::make_shared<TaskCancellation>();
    // Each pass ends with one 15-second sleep, after which the test stops the loop.
    onSleep = [&](int) { cancellation->cancel(); };
    sleeps.clear();
    dropEverything();

    // Inside the packet's window the profile stays and a refresh is tried.
    runTask(w.runRefreshLoop(cancellation));
    EXPECT_EQ(sleeps, (QList<std::chrono::milliseconds>{std::chrono::seconds(15)}));
    EXPECT_TRUE(w.profile().has_value());
    EXPECT_FALSE(requestsTo("/api/worker").isEmpty());

    // At the packet's end (profileExpiresAt is not consulted while a packet is
    // in memory) access ends; the packet and the cookie stay, nothing is sent.
    service->clearRequests();
    clock = w.offlinePacket()->expiresAt;
    cancellation = std::make_shared<TaskCancellation>();
    runTask(w.runRefreshLoop(cancellation));
    EXPECT_FALSE(w.profile().has_value());
    EXPECT_TRUE(w.selectedSite().isEmpty());
    EXPECT_EQ(w.message(), QStringLiteral("Downloaded access expired. Connect and sign in again."));
    EXPECT_TRUE(w.offlinePacket().has_value());
    EXPECT_FALSE(sessionCookie().isEmpty());
    EXPECT_TRUE(service->requests().isEmpty());
}

// With no technician signed in the loop neither sleeps in steps nor asks the
// service anything: it waits for a profile, then runs its periods.
TEST_F(TechnicianFlowTest, LoopWaitsWithoutWakingWhileNoTechnicianIsSignedIn)
{
    const JSONValue profile = signIn().profileValue();
    TechnicianWorkspace &w = create();
    service->clearRequests();
    auto cancellation = std::make_shared<TaskCancellation>();
    sleeps.clear();
    onSleep = [&](int) { cancellation->cancel(); };
    bool ended = false;
    auto run = [](TechnicianWorkspace &w, std::shared_ptr<TaskCancellation> cancellation, bool &ended) -> QCoro::Task<void> {
        co_await w.runRefreshLoop(std::move(cancellation));
        ended = true;
    };
    auto loop = run(w, cancellation, ended);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_TRUE(service->requests().isEmpty());

    TechnicianTestAccess::setProfile(w, profile);
    EXPECT_TRUE(waitUntil([&] { return ended; }, 5000));
    EXPECT_EQ(sleeps, (QList<std::chrono::milliseconds>{std::chrono::seconds(15)}));
}

TEST_F(TechnicianFlowTest, WorkerLinksAcceptedAndRefused)
{
    TechnicianWorkspace &w = create();
    const QUrl origin(originText());
    const QString host = origin.host();
    const int port = origin.port();
    struct Case {
        QString link;
        bool accepted;
    };
    const QList<Case> cases{
        {QStringLiteral("https://%1:%2/worker?site=p-kings-park").arg(host).arg(port), true},
        {QStringLiteral("  https://%1:%2/worker#invite=abc \n").arg(host).arg(port), true},
        {QStringLiteral("https://%1:%2/worker/").arg(host).arg(port), false},
        {QStringLiteral("https://%1:%2/Worker").arg(host).arg(port), false},
        {QStringLiteral("https://%1:%2/worker").arg(host).arg(port + 1), false},
        {QStringLiteral("https://%1/worker").arg(host), false},
        {QStringLiteral("http://%1:%2/worker").arg(host).arg(port), false},
        {QStringLiteral("https://someone@%1:%2/worker").arg(host).arg(port), false},
        {QStringLiteral("https://elsewhere.example:%1/worker").arg(port), false},
        {QStringLiteral("not a link"), false},
    };
    for (const Case &c : cases) {
        bool accepted = true;
        try {
            w.validateLink(c.link);
        } catch (const TarvelError &error) {
            accepted = false;
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Use a worker invitation or site link from your company."));
        }
        EXPECT_EQ(accepted, c.accepted) << c.link.toStdString();
    }

    // Opening links while signed out keeps only a worker link of this server.
    runTask(w.openLink(QUrl(QStringLiteral("https://elsewhere.example/worker?site=p-kings-park"))));
    EXPECT_TRUE(w.incomingLink().isEmpty());
    const QUrl kept(siteLink(kingsPark));
    runTask(w.openLink(kept));
    EXPECT_EQ(w.incomingLink(), kept);
    EXPECT_TRUE(service->requests().isEmpty());

    // Signed in, a site link selects a listed site and ignores another.
    logIn(ava, avaPassword, QStringLiteral("p-swan-foreshore"));
    EXPECT_EQ(w.selectedSite(), QStringLiteral("p-swan-foreshore"));
    runTask(w.openLink(kept));
    EXPECT_EQ(w.selectedSite(), kingsPark);
    EXPECT_EQ(json::text(json::lookup(json::lookup(*w.siteData(), "site"), "id")), kingsPark);
    runTask(w.openLink(QUrl(siteLink(QStringLiteral("p-hillarys-maintenance")))));
    EXPECT_EQ(w.selectedSite(), kingsPark);
}

TEST_F(TechnicianFlowTest, SignInFromSiteLinksAndInvitations)
{
    TechnicianWorkspace &w = create();
    // No request leaves for a link without a site or an incomplete invitation.
    EXPECT_EQ(failureOf(w.login(service->origin() + "/worker?site=", ava, avaPassword)),
              QStringLiteral("Use the site sign-in link supplied by your supervisor."));
    const QString short39 = QString(39, QLatin1Char('a'));
    EXPECT_EQ(failureOf(w.activate(service->origin() + "/worker#invite=" + short39, "a long enough password")),
              QStringLiteral("This worker invitation link is incomplete."));
    EXPECT_TRUE(service->requests().isEmpty());

    // The address travels trimmed and in lower case, the password as typed.
    EXPECT_EQ(failureOf(w.login(siteLink(kingsPark), "  AVA.Brooks@Greenline.example \n", " greenline-worker-24")),
              QStringLiteral("The email address or password is incorrect."));
    const Record sent = json::parseObject(service->requests().first().body).value("record").toObject();
    EXPECT_EQ(fieldText(sent, "email"), ava);
    EXPECT_EQ(fieldText(sent, "password"), QStringLiteral(" greenline-worker-24"));

    runTask(w.login(siteLink(kingsPark), "  AVA.Brooks@Greenline.example ", avaPassword));
    EXPECT_EQ(w.selectedSite(), kingsPark);
    EXPECT_TRUE(w.siteData().has_value());

    // The invitation token is read as the link router reads it, wherever the
    // link carries it.
    const QString token = QStringLiteral("invite-noah-7f3c9a1e5b2d4c6e8a0f1b3d5e7a9c2b4d6f8e0a");
    runTask(w.signOut());
    const QString invitation = service->origin() + "/worker?invite=" + token;
    ASSERT_EQ(linkParameter(invitation), token);
    service->clearRequests();
    runTask(w.activate(invitation, QStringLiteral("a new password of mine")));
    EXPECT_EQ(fieldText(json::parseObject(service->requests().first().body).value("record").toObject(), "token"), token);
    EXPECT_EQ(json::text(json::lookup(json::lookup(*w.profile(), "offline_grant"), "worker_id")), QStringLiteral("w-noah"));

    // A used invitation fails with the service's reason.
    runTask(w.signOut());
    EXPECT_EQ(failureOf(w.activate(service->origin() + "/worker#invite=" + token, "a new password of mine")),
              QStringLiteral("This invitation has expired or was already used."));
}

TEST_F(TechnicianFlowTest, ANewSignInNeverOpensThePreviousWorkersPacket)
{
    // Liam signs in on a device where Ava's access has only expired (her
    // cookie and marker were never removed by a sign-out), and the refresh
    // after his sign-in fails: his next offline launch must not open Ava's
    // packet. Through the site link and through the sign-in screen's post.
    for (const bool throughLink : {true, false}) {
        SCOPED_TRACE(throughLink ? "site link" : "sign-in screen");
        service->clearScripts();
        create();
        logInWithPacket();
        ASSERT_FALSE(activeMarker().isEmpty());

        create();
        service->scriptReply(QStringLiteral("*"), {.times = 1}); // the sign-in itself
        dropEverything();
        if (throughLink) {
            EXPECT_NE(failureOf(workspace->login(siteLink(QStringLiteral("p-fremantle-port")), liam, liamPassword)),
                      succeeded);
        } else {
            runTask(workspace->sendSignIn(QStringLiteral("/api/worker"),
                                          worker::envelope(QStringLiteral("login"),
                                                           worker::loginRecord("p-fremantle-port", liam, liamPassword)),
                                          RequestHeaders{.contentType = QStringLiteral("application/json")}));
            runTask(workspace->refresh());
        }
        EXPECT_TRUE(activeMarker().isEmpty());

        TechnicianWorkspace &launched = create();
        runTask(launched.start());
        EXPECT_FALSE(launched.profile().has_value());
        EXPECT_FALSE(launched.offlinePacket().has_value());
    }
}

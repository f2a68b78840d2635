#include "workspace_fixture.h"

#include "foundation/transport/configured_origin.h"

#include <QSignalSpy>

using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

using WorkspaceStateTest = WorkspaceTest;

// A configured address that breaks the server-address rule still scopes what
// is stored, but is never swapped for the built-in server: the rule's sentence
// shows and nothing is sent until the address is corrected.
TEST_F(WorkspaceStateTest, OriginFromConfiguration)
{
    const QString ruleText = QStringLiteral("Use an HTTPS server address without a path, password or query.");
    struct Case {
        const char *name;
        QVariant configured;
        QString originText;
        QString clientOrigin; // empty: refused, no server
    };
    const Case cases[] = {
        {"absent", QVariant(), defaultWorkspaceOrigin, defaultWorkspaceOrigin},
        {"a number counts as absent", QVariant(443), defaultWorkspaceOrigin, defaultWorkspaceOrigin},
        {"valid", QVariant("https://ops.example.com"), "https://ops.example.com", "https://ops.example.com"},
        {"with a path", QVariant("https://ops.example.com/app?x=1"), "https://ops.example.com/app?x=1", ""},
        {"plain http", QVariant("http://ops.example.com"), "http://ops.example.com", ""},
        {"port 0", QVariant("https://ops.example.com:0"), "https://ops.example.com:0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workspace &w = create(c.configured);
        EXPECT_EQ(w.originText(), c.originText);
        EXPECT_EQ(w.client()->origin(), c.clientOrigin.isEmpty() ? QUrl() : APIClient::validateOrigin(c.clientOrigin));
        EXPECT_EQ(w.message(), c.clientOrigin.isEmpty() ? ruleText : QString());
        EXPECT_EQ(w.client()->cookieName(), "pellard_session");
        EXPECT_TRUE(monitor->started());
        EXPECT_TRUE(w.starting());
        EXPECT_TRUE(w.online());
        EXPECT_EQ(w.offlineNow(), clock);
    }

    // The stand-in's own address with a path: the refresh reaches no server.
    Workspace &w = create(QVariant(service->origin() + "/app"));
    service->clearRequests();
    runTask(w.refresh(true));
    // This host does answer, so an empty list shows that the refresh stopped before sending. With
    // an unreachable host the list would be empty either way.
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_FALSE(w.user().has_value());
    EXPECT_EQ(w.message(), ruleText);
}

TEST_F(WorkspaceStateTest, SelectedSiteIsRememberedPerAccount)
{
    Workspace &w = create(QVariant("https://ops.example.com"));
    // The part after the prefix is what preferenceScope() returns for this user, so the keys for
    // u2 and u3 below differ in the user id alone.
    const QString account = "selected-site:https://ops.example.com|u1|c1";
    QSignalSpy selected(&w, &Workspace::selectedProjectChanged);

    // Signed out nothing is written.
    w.selectSite("7");
    EXPECT_FALSE(keychain->items().contains(account));

    Access::setUser(w, user("manager"));
    w.selectSite("7");
    // The one signal comes from the signed-out call above, which changed the selection without
    // storing it.
    EXPECT_EQ(selected.count(), 1) << "the same id again notifies no one";
    EXPECT_EQ(keychain->items().value(account), "7") << "but is written all the same";

    // Clearing the user first means clearing the selection writes nothing.
    Access::setUser(w, std::nullopt);
    w.selectSite(QString());
    EXPECT_EQ(keychain->items().value(account), "7");

    // Restored once per account, and only to a site that exists.
    Access::setUser(w, user("manager"));
    // A stored id is accepted only if this list holds it: 7 is found, while 404, stored for u2
    // below, is not and leaves the selection empty.
    Access::setData(w, fixture::object(R"({"projects": [{"id": "7"}, {"id": "8"}]})"));
    w.restoreSelectedSite();
    EXPECT_EQ(w.selectedProject(), "7");
    EXPECT_EQ(w.preferenceScope(), "https://ops.example.com|u1|c1");
    keychain->save("8", account);
    w.selectSite(QString());
    w.restoreSelectedSite();
    EXPECT_EQ(w.selectedProject(), "") << "a second restore for the same account does nothing";

    Access::setUser(w, user("manager", "u2"));
    keychain->save("404", "selected-site:https://ops.example.com|u2|c1");
    w.restoreSelectedSite();
    EXPECT_EQ(w.selectedProject(), "");
    EXPECT_EQ(w.preferenceScope(), "https://ops.example.com|u2|c1");

    Access::setUser(w, user("manager", "u3"));
    keychain->save("\xff\xfe", "selected-site:https://ops.example.com|u3|c1");
    w.restoreSelectedSite();
    EXPECT_EQ(w.selectedProject(), "") << "bytes that are not UTF-8 are ignored";
}

TEST_F(WorkspaceStateTest, ReloadOfLocalWork)
{
    Workspace &w = create();
    QSignalSpy sites(&w, &Workspace::offlineSitesChanged);
    runTask(w.reloadLocalWork());
    EXPECT_EQ(sites.count(), 0) << "signed out nothing changes";
    // Stricter than comparing with "", since an empty but non-null string would fail.
    EXPECT_TRUE(w.message().isNull());

    const WorkspaceUser member = user("supervisor");
    runTask(store->saveSite(fixture::site(QJsonValue("7"), clock, "supervisor"), member, w.originText()));
    Access::setUser(w, member);
    runTask(w.reloadLocalWork());
    ASSERT_EQ(w.offlineSites().size(), 1);

    // A reload that finishes for an account that was left meanwhile is
    // dropped. The store's thread can answer before the reload first waits
    // (the reload then applies at once, before the account changes): that
    // attempt shows nothing, and a new one is made.
    bool left = false;
    for (int attempt = 0; attempt < 20 && !left; ++attempt) {
        Access::setUser(w, member);
        // Each attempt stores a new id, from 8 up, so a reload applied by mistake would show in
        // the count: at attempt 0 the workspace lists one site while the store already holds two.
        runTask(store->saveSite(fixture::site(QJsonValue(QString::number(8 + attempt)), clock, "supervisor"), member,
                                w.originText()));
        const qsizetype before = w.offlineSites().size();
        auto reload = w.reloadLocalWork();
        // Must be read before the account changes: a task that is not ready here is still waiting
        // on the store, which is the case under test.
        left = !reload.isReady();
        Access::setUser(w, user("supervisor", "u2"));
        runTask(std::move(reload));
        if (left) {
            EXPECT_EQ(w.offlineSites().size(), before);
        }
    }
    // Without this check the test would pass even if no attempt had caught a reload in progress.
    EXPECT_TRUE(left) << "every reload had finished before the account changed";
}

TEST_F(WorkspaceStateTest, AccountLinkNotifiesEveryAssignment)
{
    Workspace &w = create();
    QSignalSpy spy(&w, &Workspace::accountLinkChanged);
    const AccountLink link{"invitation", QUrl("https://ops.example.com/?invite=abc")};
    w.setAccountLink(link);
    w.setAccountLink(link);
    // An invalid QVariant clears the link, and clearing it twice still notifies twice, which makes
    // four signals with the two equal links above.
    w.setAccountLinkValue(QVariant());
    w.setAccountLinkValue(QVariant());
    EXPECT_EQ(spy.count(), 4);
    EXPECT_FALSE(w.accountLink().has_value());
    w.setAccountLinkValue(QVariant::fromValue(link));
    ASSERT_TRUE(w.accountLink().has_value());
    EXPECT_EQ(w.accountLink()->id, link.id);
}

TEST_F(WorkspaceStateTest, UsablePathRefreshesOnlyAnOfflineMember)
{
    Workspace &w = signIn("supervisor@greenline.example");
    const auto runEvents = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    struct Case {
        const char *name;
        bool online;
        bool signedIn;
        bool satisfied;
        bool refreshes;
    };
    const Case cases[] = {
        {"online", true, true, true, false},
        {"signed out", false, false, true, false},
        {"path not usable", false, true, false, false},
        {"offline member, usable path", false, true, true, true},
    };
    // A copy, because the signed-out case clears the workspace's user and a reference into it
    // would no longer be valid.
    const WorkspaceUser member = *w.user();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Access::setUser(w, c.signedIn ? std::optional(member) : std::nullopt);
        Access::setOnline(w, c.online);
        service->clearRequests();
        monitor->report(c.satisfied);
        runEvents();
        // Only the last case starts a refresh, which runs asynchronously; its requests can be
        // judged once loading has ended.
        EXPECT_TRUE(waitUntil([&] { return !w.loading(); }));
        EXPECT_EQ(!requestsTo("/api/auth").isEmpty(), c.refreshes);
    }
    // The last case began offline, so being online here comes from its refresh reaching the
    // service. This relies on that case staying last.
    EXPECT_TRUE(w.online());
}

} // namespace

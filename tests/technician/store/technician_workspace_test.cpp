// The technician workspace's state: creation and its origin, what each setter
// announces, the change of server and sign-out.

#include "technician_fixture.h"

#include <QFileInfo>
#include <QSignalSpy>

namespace {

const QString defaultOrigin = QStringLiteral("https://workspace.pellardtarvel.com.au");

bool isFreshTicket(const MutationTicket &ticket)
{
    return !ticket.last && ticket.key.size() == 36;
}

// A configured address that breaks the server-address rule is never swapped
// for the built-in server: there is no origin, the rule's sentence shows, and
// nothing is sent until a valid origin is adopted.
TEST_F(TechnicianTest, CreationTakesAValidConfiguredOriginAndRefusesAnInvalidOne)
{
    const QString ruleText = QStringLiteral("Use an HTTPS server address without a path, password or query.");
    const struct {
        QVariant configured;
        QString origin; // empty: refused
    } cases[] = {
        {QVariant(service->origin()), service->origin()},
        {QVariant(QStringLiteral("https://field.example.com/")), QStringLiteral("https://field.example.com/")},
        {QVariant(QStringLiteral("https://field.example.com/api")), QString()},
        {QVariant(QStringLiteral("http://field.example.com")), QString()},
        {QVariant(QStringLiteral("https://field.example.com:0")), QString()},
        {QVariant(42), defaultOrigin},
        {QVariant(), defaultOrigin},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.configured.toString().toStdString());
        TechnicianWorkspace &w = create(c.configured);
        EXPECT_EQ(w.originText(), c.origin);
        EXPECT_EQ(w.client()->origin(), w.origin());
        EXPECT_EQ(w.client()->key(), "worker-session:" + c.origin);
        EXPECT_EQ(w.client()->cookieName(), "pellard_worker_session");
        EXPECT_EQ(w.message(), c.origin.isEmpty() ? ruleText : QString());
    }

    // The stand-in's own address with a path: a refresh reaches no server,
    // until the valid address is adopted.
    TechnicianWorkspace &refused = create(QVariant(service->origin() + "/api"));
    service->clearRequests();
    runTask(refused.refresh());
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_FALSE(refused.hasProfile());
    refused.useOrigin(service->origin());
    runTask(refused.refresh());
    EXPECT_FALSE(service->requests().isEmpty());

    // The initial state, with a worker cookie already stored for the origin.
    keychain->save("stored-cookie", "worker-session:" + service->origin());
    keychain->save("company-cookie", "session:" + service->origin());
    const TechnicianWorkspace &w = create();
    EXPECT_EQ(w.client()->cookie(), QStringLiteral("stored-cookie"));
    EXPECT_TRUE(w.starting());
    EXPECT_TRUE(w.online());
    EXPECT_FALSE(w.hasProfile() || w.siteData() || w.hasOfflinePacket());
    EXPECT_FALSE(w.flushing() || w.refreshing() || w.queueMutating());
    EXPECT_EQ(w.generation(), 0);
    EXPECT_LT(w.profileExpiresAt(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_TRUE(isFreshTicket(w.ticket()) && isFreshTicket(w.photoTicket()));
    EXPECT_NE(w.ticket().key, w.photoTicket().key);
    EXPECT_EQ(w.message(), "");
    EXPECT_EQ(w.lastFieldSave(), "");
}

TEST_F(TechnicianTest, SettersAnnounceOnlyRealChangesExceptThePacket)
{
    TechnicianWorkspace &w = create();
    QSignalSpy site(&w, &TechnicianWorkspace::selectedSiteChanged);
    QSignalSpy profile(&w, &TechnicianWorkspace::profileChanged);
    QSignalSpy packet(&w, &TechnicianWorkspace::offlinePacketChanged);
    QSignalSpy saved(&w, &TechnicianWorkspace::lastFieldSaveChanged);
    QSignalSpy status(&w, &TechnicianWorkspace::savedWorkChanged);

    TechnicianTestAccess::setSelectedSite(w, "p1");
    TechnicianTestAccess::setSelectedSite(w, "p1");
    EXPECT_EQ(site.size(), 1);

    TechnicianTestAccess::setProfile(w, json::parse(R"({"a":1,"b":[true]})"));
    TechnicianTestAccess::setProfile(w, json::parse(R"({"b":[true],"a":1.0})"));
    EXPECT_EQ(profile.size(), 1);
    TechnicianTestAccess::setProfile(w, JSONValue(QJsonValue::Null)); // a null profile is still a profile
    TechnicianTestAccess::setProfile(w, std::nullopt);
    EXPECT_EQ(profile.size(), 3);

    WorkerOfflinePacket same;
    TechnicianTestAccess::setOfflinePacket(w, same);
    TechnicianTestAccess::setOfflinePacket(w, same);
    EXPECT_EQ(packet.size(), 2);

    w.setLastFieldSave("Saved on this device");
    w.setLastFieldSave("Saved on this device");
    EXPECT_EQ(saved.size(), 1);

    TechnicianTestAccess::setOnline(w, false);
    EXPECT_EQ(status.size(), 3); // two packet writes and the change of online
}

TEST_F(TechnicianTest, UseOriginKeepsTheSameServerAndRefusesABadAddress)
{
    TechnicianWorkspace &w = signIn();
    TechnicianTestAccess::setSelectedSite(w, "p-kings-park");
    APIClient *client = w.client();
    const MutationTicket ticket = w.ticket();
    QSignalSpy revision(&w, &TechnicianWorkspace::generationChanged);

    for (const QString &text : {service->origin(), service->origin() + "/path", QStringLiteral("ftp://elsewhere")}) {
        const bool accepted = text == service->origin();
        try {
            w.useOrigin(text);
            EXPECT_TRUE(accepted) << text.toStdString();
        } catch (const TarvelError &error) {
            EXPECT_FALSE(accepted) << text.toStdString();
            EXPECT_EQ(error.errorDescription(), "Use an HTTPS server address without a path, password or query.");
        }
        EXPECT_EQ(w.generation(), 0);
        EXPECT_TRUE(w.hasProfile());
        EXPECT_EQ(w.selectedSite(), "p-kings-park");
        EXPECT_EQ(w.client(), client);
        EXPECT_EQ(w.ticket(), ticket);
    }
    EXPECT_EQ(revision.size(), 0);
}

TEST_F(TechnicianTest, UseOriginMovesToAnotherServer)
{
    TechnicianWorkspace &w = signIn();
    runTask(w.downloadOfflineWork());
    TechnicianTestAccess::setSelectedSite(w, "p-kings-park");
    TechnicianTestAccess::setSiteData(w, json::parse(R"({"site":{"id":"p-kings-park"}})"));
    TechnicianTestAccess::setOnline(w, false);
    w.setMessage("Earlier failure");
    w.setIncomingLink(QUrl(service->origin() + "/worker?site=p-kings-park"));
    const QDateTime expires = w.profileExpiresAt();
    const MutationTicket ticket = w.ticket();
    const MutationTicket photoTicket = w.photoTicket();
    const QHash<QString, QByteArray> itemsBefore = keychain->items();
    keychain->save("other-cookie", "worker-session:https://other.example.com");
    QSignalSpy clientChanged(&w, &TechnicianWorkspace::clientChanged);

    w.useOrigin("https://other.example.com");
    EXPECT_EQ(w.generation(), 1);
    EXPECT_EQ(w.originText(), "https://other.example.com");
    EXPECT_EQ(clientChanged.size(), 1);
    EXPECT_EQ(w.client()->key(), "worker-session:https://other.example.com");
    EXPECT_EQ(w.client()->cookie(), QStringLiteral("other-cookie"));
    EXPECT_FALSE(w.hasProfile() || w.siteData() || w.hasOfflinePacket());
    EXPECT_EQ(w.selectedSite(), "");
    EXPECT_TRUE(isFreshTicket(w.ticket()) && isFreshTicket(w.photoTicket()));
    EXPECT_NE(w.ticket().key, ticket.key);
    EXPECT_NE(w.photoTicket().key, photoTicket.key);
    // Kept: the connection state, the error, the waiting link, the grant's end
    // and everything the old server left on the device.
    EXPECT_FALSE(w.online());
    EXPECT_EQ(w.message(), "Earlier failure");
    EXPECT_EQ(w.incomingLink(), QUrl(service->origin() + "/worker?site=p-kings-park"));
    EXPECT_EQ(w.profileExpiresAt(), expires);
    for (auto it = itemsBefore.begin(); it != itemsBefore.end(); ++it)
        EXPECT_EQ(keychain->items().value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(TechnicianTest, SignOutEndsTheSessionButKeepsThePacketFile)
{
    // Reachable, answering with an error, and unreachable: the local sign-out is the same.
    const struct {
        const char *name;
        std::optional<standin::ScriptedReply> reply;
    } cases[] = {
        {"reachable", std::nullopt},
        {"error reply", standin::ScriptedReply{500, "<html>down</html>", "text/html"}},
        {"unreachable", standin::ScriptedReply{.drop = true, .times = standin::ScriptedReply::always}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service->clearRequests();
        store = std::make_shared<WorkerOfflineStore>(storeFolder.filePath(QString::fromLatin1(c.name)));
        TechnicianWorkspace &w = signIn();
        runTask(w.downloadOfflineWork());
        const WorkerOfflinePacket packet = *w.offlinePacket();
        TechnicianTestAccess::setSelectedSite(w, "p-kings-park");
        TechnicianTestAccess::setSiteData(w, JSONValue(Record{}));
        w.setMessage("Earlier failure");
        w.setLastFieldSave("Diary saved");
        w.setIncomingLink(QUrl(service->origin() + "/worker?site=p-kings-park"));
        const QString cookieAccount = "worker-session:" + service->origin();
        const QString marker = "worker-offline-active:" + sha256Hex(service->origin());
        const QString key = "worker-offline-key:" + packet.fileID();
        ASSERT_TRUE(keychain->items().contains(cookieAccount) && keychain->items().contains(marker));
        APIClient *client = w.client();
        if (c.reply)
            service->scriptReply("/api/worker", *c.reply);

        runTask(w.signOut());

        const QList<standin::LoggedRequest> sent = requestsTo("/api/worker");
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].body, R"({"action":"logout"})");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        for (const char *header : {"X-Company-ID", "Idempotency-Key", "X-Worker-ID", "X-Worker-Company-ID"})
            EXPECT_FALSE(sent[0].hasHeader(header)) << header;

        EXPECT_EQ(w.generation(), 1);
        EXPECT_EQ(w.client(), client);
        EXPECT_FALSE(client->cookie().has_value());
        EXPECT_FALSE(keychain->items().contains(cookieAccount));
        EXPECT_FALSE(keychain->items().contains(marker));
        EXPECT_TRUE(keychain->items().contains(key));
        EXPECT_TRUE(QFileInfo::exists(store->filePath(packet.fileID())));
        EXPECT_EQ(runTask(store->load(w.originText(), packet.fileID())), packet);

        EXPECT_FALSE(w.hasProfile() || w.siteData() || w.hasOfflinePacket());
        EXPECT_EQ(w.selectedSite(), "");
        EXPECT_EQ(w.message(), "");
        EXPECT_LT(w.profileExpiresAt(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        EXPECT_TRUE(isFreshTicket(w.ticket()) && isFreshTicket(w.photoTicket()));
        EXPECT_EQ(w.lastFieldSave(), "Diary saved");
        EXPECT_EQ(w.incomingLink(), QUrl(service->origin() + "/worker?site=p-kings-park"));
        EXPECT_TRUE(w.online());
        service->clearScripts();
    }
}

} // namespace

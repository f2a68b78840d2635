#pragma once

#include "technician_fixture.h"


// Work through the workspace's own sign-in: the site link of the stand-in,
// packets downloaded and stored, the service made unreachable, launches.
namespace flow {

inline const QString ava = QStringLiteral("ava.brooks@greenline.example");
inline const QString avaPassword = QStringLiteral("greenline-worker-24");
inline const QString liam = QStringLiteral("liam.doyle@harbourside.example");
inline const QString liamPassword = QStringLiteral("harbourside-worker-24");
inline const QString kingsPark = QStringLiteral("p-kings-park");
inline const QString succeeded = QStringLiteral("(no failure)");

inline Record record(const char *jsonText)
{
    return json::parseObject(QByteArray(jsonText));
}

} // namespace flow

class TechnicianFlowTest : public TechnicianTest {
protected:
    QString originText() const { return APIClient::validateOrigin(service->origin()).toString(); }
    QString siteLink(const QString &site) const { return service->origin() + QStringLiteral("/worker?site=") + site; }
    QString activeMarker() const
    {
        return QString::fromUtf8(keychain->items().value(worker::activePacketAccount(originText())));
    }
    QString sessionCookie() const
    {
        return QString::fromUtf8(keychain->items().value(worker::sessionAccount(QUrl(originText()))));
    }

    // Signed in through a site link with login, the profile loaded.
    TechnicianWorkspace &logIn(const QString &email = flow::ava, const QString &password = flow::avaPassword,
                               const QString &site = flow::kingsPark)
    {
        TechnicianWorkspace &w = workspace ? *workspace : create();
        runTask(w.login(siteLink(site), email, password));
        EXPECT_TRUE(w.profile().has_value()) << w.message().toStdString();
        return w;
    }

    // Logged in with a downloaded packet, then the requests forgotten.
    TechnicianWorkspace &logInWithPacket(const QString &email = flow::ava, const QString &password = flow::avaPassword,
                                         const QString &site = flow::kingsPark)
    {
        TechnicianWorkspace &w = logIn(email, password, site);
        runTask(w.downloadOfflineWork());
        EXPECT_TRUE(w.isOfflineReady());
        service->clearRequests();
        return w;
    }

    // Every request fails in transport from now on.
    void dropEverything()
    {
        service->scriptReply(QStringLiteral("*"), {.drop = true, .times = standin::ScriptedReply::always});
    }
    // Takes the workspace offline through a refresh that reaches no server.
    void goOffline(TechnicianWorkspace &w)
    {
        dropEverything();
        runTask(w.refresh());
        EXPECT_FALSE(w.online());
        service->clearScripts();
        service->clearRequests();
    }
    // A new workspace launched while the service cannot be reached: it opens
    // the saved packet when its window holds.
    TechnicianWorkspace &launchOffline()
    {
        TechnicianWorkspace &w = create();
        dropEverything();
        runTask(w.start());
        service->clearScripts();
        service->clearRequests();
        return w;
    }

    // The stored packet the origin's marker names.
    std::optional<WorkerOfflinePacket> storedActive() { return runTask(store->loadActive(originText())); }
};

#pragma once

#include "app/account/account_services.h"
#include "app/technician_side.h"
#include "ui/navigation.h"
#include "workspace/workspace.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <functional>
#include <memory>

class BackgroundSync;
class TaskCancellation;

// How the application's parts are made. Empty members take the application's
// own: a Workspace from the configuration, the technician side, the shared
// background confirmation.
struct ApplicationEnvironment {
    std::function<std::unique_ptr<Workspace>()> makeWorkspace;
    std::function<std::unique_ptr<TechnicianSide>()> makeTechnician;
    BackgroundSync *background = nullptr;
};

// The application: it owns the company and the technician workspaces, decides
// which screen fills the window, starts both workspaces once, runs the refresh
// loops while it is active, hides the window's content while it is not, hands
// its unconfirmed work to the background confirmation when it leaves the
// active state, routes the links it is opened with and holds the account sheet
// of a pending account link. Lives on the main thread for the life of the process.
class PellardTarvelApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application is created by main().")

    Q_PROPERTY(Workspace *workspace READ workspaceObject CONSTANT)
    Q_PROPERTY(TechnicianSide *technician READ technicianObject CONSTANT)
    Q_PROPERTY(AccountServices *accountServices READ accountServices CONSTANT)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QString companyIdentity READ companyIdentity NOTIFY companyIdentityChanged)
    Q_PROPERTY(bool coverShown READ coverShown NOTIFY phaseChanged)
    // The navigation of the window's root stack: the account sheet of a
    // pending account link is presented there.
    Q_PROPERTY(Navigation *navigation READ navigation CONSTANT)
    // What became of a worker link routed while the company tabs are shown
    // (they cannot use it): one sentence, empty when there is nothing to say.
    Q_PROPERTY(QString linkNotice READ linkNotice NOTIFY linkNoticeChanged)
    // The file the company tabs are made from when first shown.
    Q_PROPERTY(QUrl companyTabsFile READ companyTabsFile CONSTANT)

public:
    // The four screens of the window, first match wins: the opening screen
    // while either workspace starts, the company tabs while a member is
    // loaded, the technician tabs while a worker profile is, else sign-in.
    enum Screen { Opening, CompanyTabs, TechnicianTabs, SignIn };
    Q_ENUM(Screen)

    using Environment = ApplicationEnvironment;

    explicit PellardTarvelApp(Environment environment = {}, QObject *parent = nullptr);
    ~PellardTarvelApp() override;

    // The workspaces, each created on first use: the company one first. The
    // company workspace's creation throws TarvelError when the record schema
    // cannot be read.
    Workspace &workspace();
    TechnicianSide &technician();
    Workspace *workspaceObject() { return &workspace(); }
    TechnicianSide *technicianObject() { return &technician(); }
    AccountServices *accountServices();

    Screen screen() const { return m_screen; }
    static QUrl companyTabsFile() { return QUrl(QStringLiteral("qrc:/qt/qml/Pellard/Tabs/WorkspaceTabs.qml")); }
    // The signed-in member's id, "|", company id, "|", role; empty while no
    // member is loaded. The company tabs are built afresh whenever it changes
    // (screenChanged is emitted then too).
    QString companyIdentity() const { return m_companyIdentity; }
    Navigation *navigation() { return &m_navigation; }
    // Changes exactly when the root view is built afresh: the screen, and for
    // the company tabs the member's identity.
    QString viewKey() const;

    Qt::ApplicationState phase() const { return m_phase; }
    bool active() const { return m_phase == Qt::ApplicationActive; }
    // The privacy cover hides the content whenever the application is not active.
    bool coverShown() const { return !active(); }
    // The phase changes: leaving the active state hands unconfirmed work to the
    // background confirmation; every change restarts the phase tasks.
    void setPhase(Qt::ApplicationState phase);
    // The platform's application state, as the phase: a window that opens
    // without ever being activated (no window manager, or one that does not
    // focus new windows) is not yet inactive, so it counts as active until it
    // has been activated once; from then on the states pass through.
    void followApplicationState(Qt::ApplicationState state);

    // Runs both start tasks (reading the stored sign-ins), once; the window's
    // content need not be made yet.
    void start();
    // The content is on screen: runs both start tasks (once) and the phase
    // tasks for the current phase.
    Q_INVOKABLE void contentShown();
    QCoro::Task<> startWorkspace();
    QCoro::Task<> startTechnician();
    // The phase tasks: each ends at once unless the application is active.
    QCoro::Task<> syncWhileActive(std::shared_ptr<TaskCancellation> cancellation);
    QCoro::Task<> clockWhileActive(std::shared_ptr<TaskCancellation> cancellation);
    QCoro::Task<> watchWhileActive(std::shared_ptr<TaskCancellation> cancellation);

    // A link opened with the application: account links become the pending
    // account link, worker links go to the technician workspace, anything else
    // is dropped.
    Q_INVOKABLE void routeLink(const QUrl &link);
    QCoro::Task<> openWorkerLink(QUrl link);

    // The company tabs cannot use a worker link: the technician workspace
    // keeps one of its server until a worker signs in (and says so in
    // linkNotice) or drops any other (and says which links it takes).
    static QString workerLinkKeptText();
    static QString workerLinkRefusedText();
    const QString &linkNotice() const { return m_linkNotice; }
    Q_INVOKABLE void dismissLinkNotice() { setLinkNotice({}); }

    // The account sheet of the pending account link, presented on the root
    // navigation while the link waits: the mode and the link to open. Routing
    // the same link again keeps the sheet; dismissing it clears the pending
    // link (a sheet replaced by one for another link clears nothing).
    const QString &accountSheetLink() const { return m_accountSheetKey; }

signals:
    void screenChanged();
    void companyIdentityChanged();
    void phaseChanged();
    void linkNoticeChanged();

private:
    QCoro::Task<> routeWorkerLink(QUrl link);
    void setLinkNotice(const QString &notice);
    void updateScreen();
    void updateAccountSheet();
    void accountSheetDismissed(const NavigationRequest &sheet);
    void restartPhaseTasks();

    Environment m_environment;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<TechnicianSide> m_technician;
    std::unique_ptr<AccountServices> m_accountServices;
    Screen m_screen = Opening;
    QString m_companyIdentity;
    Qt::ApplicationState m_phase = Qt::ApplicationActive;
    QString m_accountSheetKey;
    QString m_linkNotice;
    Navigation m_navigation;
    bool m_started = false;
    bool m_shown = false;
    bool m_everActivated = false;
    std::shared_ptr<TaskCancellation> m_phaseTasks;
};

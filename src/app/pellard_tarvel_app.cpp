/*
 * Derives the window's screen, the account sheet and the running loops from the state of two
 * workspaces that are made on demand. Signals from either workspace end in updateScreen, which
 * recomputes the screen and the member's identity together and announces only what changed. Phase
 * changes and the first showing of the content go through restartPhaseTasks, which cancels the
 * previous set of coroutines before it starts a new one. Links are sorted by routeLink: account
 * links come back through the workspace's signal as a sheet, worker links go to the technician
 * side and may leave a notice.
 */
#include "app/pellard_tarvel_app.h"

#include "app/account/account_flow_controller.h"
#include "app/application_account_services.h"
#include "app/technician_workspace_side.h"
#include "foundation/model/link_routing.h"
#include "foundation/model/task_cancellation.h"
#include "foundation/transport/api_client.h"
#include "technician/store/technician_workspace.h"
#include "workspace/background_sync.h"
#include "workspace/workspace.h"

#include <QMetaEnum>

namespace {

// With id "7", company "3" and role "admin" this gives "7|3|admin", so a change of role or company
// alone counts as a new identity. No member gives an empty string.
QString identityOf(const std::optional<WorkspaceUser> &user)
{
    if (!user)
        return {};
    return user->id + u'|' + user->company_id + u'|' + user->role;
}

} // namespace

// Only fills in the factories left empty; neither workspace is made here, so an exception from
// making one reaches the first caller of workspace() instead of the constructor's.
PellardTarvelApp::PellardTarvelApp(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    connect(&m_navigation, &Navigation::sheetDismissed, this, &PellardTarvelApp::accountSheetDismissed);
    if (!m_environment.makeWorkspace)
        m_environment.makeWorkspace = [] { return std::make_unique<Workspace>(); };
    if (!m_environment.makeTechnician)
        m_environment.makeTechnician = [] {
            return std::make_unique<TechnicianWorkspaceSide>(std::make_unique<TechnicianWorkspace>());
        };
    if (!m_environment.background)
        m_environment.background = &BackgroundSync::shared();
}

PellardTarvelApp::~PellardTarvelApp()
{
    // Runs before the members are destroyed, so the loops are told to stop while both workspaces
    // still exist.
    if (m_phaseTasks)
        m_phaseTasks->cancel();
}

Workspace &PellardTarvelApp::workspace()
{
    // If the factory throws, m_workspace stays null and a later call tries again. It is set before
    // technician() and updateScreen() run, so calls back into workspace() from there return it
    // instead of making a second one.
    if (!m_workspace) {
        m_workspace = m_environment.makeWorkspace();
        Workspace *created = m_workspace.get();
        connect(created, &Workspace::startingChanged, this, &PellardTarvelApp::updateScreen);
        connect(created, &Workspace::userChanged, this, &PellardTarvelApp::updateScreen);
        connect(created, &Workspace::accountLinkChanged, this, &PellardTarvelApp::updateAccountSheet);
        technician();
        updateScreen();
    }
    return *m_workspace;
}

TechnicianSide &PellardTarvelApp::technician()
{
    if (!m_technician) {
        m_technician = m_environment.makeTechnician();
        connect(m_technician.get(), &TechnicianSide::startingChanged, this, &PellardTarvelApp::updateScreen);
        connect(m_technician.get(), &TechnicianSide::profileChanged, this, &PellardTarvelApp::updateScreen);
        if (m_workspace)
            updateScreen();
    }
    return *m_technician;
}

AccountServices *PellardTarvelApp::accountServices()
{
    if (!m_accountServices)
        m_accountServices = std::make_unique<ApplicationAccountServices>(workspace(), technician());
    return m_accountServices.get();
}

void PellardTarvelApp::updateScreen()
{
    // The screen depends on both sides, so it stays Opening until both exist.
    if (!m_workspace || !m_technician)
        return;
    const std::optional<WorkspaceUser> &user = m_workspace->user();
    Screen screen = SignIn;
    if (m_workspace->starting() || m_technician->starting())
        screen = Opening;
    else if (user)
        screen = CompanyTabs;
    else if (m_technician->hasProfile())
        screen = TechnicianTabs;

    // Both change before either is announced, so the view never sees half of it.
    const QString identity = identityOf(user);
    const bool identityChanged = identity != m_companyIdentity;
    const bool screenMoved = screen != m_screen;
    m_companyIdentity = identity;
    m_screen = screen;
    // A notice about a link belongs to the company tabs it was shown over.
    if (screenMoved || identityChanged)
        setLinkNotice({});
    // Identity goes out before the screen. A role change from "member" to "admin" on the company
    // tabs leaves m_screen as it was but still emits screenChanged, since the tabs must be
    // rebuilt; an identity change during Opening emits companyIdentityChanged alone.
    if (identityChanged)
        emit companyIdentityChanged();
    if (screenMoved || (identityChanged && screen == CompanyTabs))
        emit screenChanged();
}

QString PellardTarvelApp::viewKey() const
{
    const QString name = QString::fromLatin1(QMetaEnum::fromType<Screen>().valueToKey(m_screen));
    return m_screen == CompanyTabs ? name + u'|' + m_companyIdentity : name;
}

void PellardTarvelApp::updateAccountSheet()
{
    const std::optional<AccountLink> &link = workspace().accountLink();
    const QString key = link ? link->url.toString(QUrl::FullyEncoded) : QString();
    if (key == m_accountSheetKey)
        return;
    const bool shown = !m_accountSheetKey.isEmpty();
    // Stored before the navigation is touched: a dismissal reported for the old sheet then carries
    // a link that no longer matches, and accountSheetDismissed leaves the pending link alone.
    m_accountSheetKey = key;
    if (!link) {
        // A sheet of another kind that is on screen by now stays open.
        if (shown && m_navigation.sheet() && m_navigation.sheet()->destination == Destination::AccountFlow)
            m_navigation.dismissSheet();
        return;
    }
    // Every mode other than "invitation" opens the email link flow.
    const AccountFlowController::Mode mode =
        link->mode == u"invitation" ? AccountFlowController::Invitation : AccountFlowController::EmailLink;
    m_navigation.presentSheet(Destination::AccountFlow,
                              {{QStringLiteral("mode"), mode}, {QStringLiteral("pendingLink"), key}});
}

void PellardTarvelApp::accountSheetDismissed(const NavigationRequest &sheet)
{
    const QString link = sheet.arguments.value(QStringLiteral("pendingLink")).toString();
    // An account sheet opened without a pending link has an empty argument and clears nothing.
    if (sheet.destination == Destination::AccountFlow && !link.isEmpty() && link == m_accountSheetKey)
        workspace().setAccountLink(std::nullopt);
}

void PellardTarvelApp::setPhase(Qt::ApplicationState phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
    // The desktop has no separate background state: leaving the active state
    // is when the remaining work is confirmed.
    if (!active())
        m_environment.background->begin(workspace());
    // Before contentShown the phase is only recorded; contentShown then starts the tasks for it.
    if (m_shown)
        restartPhaseTasks();
}

void PellardTarvelApp::followApplicationState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        m_everActivated = true;
    // Inactive as the first state is taken as Active; after one Active, the next Inactive passes.
    // Hidden and suspended states pass through from the beginning.
    setPhase(state == Qt::ApplicationInactive && !m_everActivated ? Qt::ApplicationActive : state);
}

void PellardTarvelApp::start()
{
    // Made before m_started is set, so a start that fails with an exception here can be repeated.
    workspace();
    if (!m_started) {
        m_started = true;
        startWorkspace();
        startTechnician();
    }
}

void PellardTarvelApp::contentShown()
{
    start();
    m_shown = true;
    restartPhaseTasks();
}

QCoro::Task<> PellardTarvelApp::startWorkspace()
{
    return workspace().start();
}

QCoro::Task<> PellardTarvelApp::startTechnician()
{
    return technician().start();
}

void PellardTarvelApp::restartPhaseTasks()
{
    if (m_phaseTasks)
        m_phaseTasks->cancel();
    // Each set of tasks gets a token of its own and shares its ownership, so a cancelled loop that
    // resumes late still sees its own token cancelled, not the new one.
    m_phaseTasks = std::make_shared<TaskCancellation>();
    syncWhileActive(m_phaseTasks);
    clockWhileActive(m_phaseTasks);
    watchWhileActive(m_phaseTasks);
}

QCoro::Task<> PellardTarvelApp::syncWhileActive(std::shared_ptr<TaskCancellation> cancellation)
{
    if (!active())
        co_return;
    // The workspace may be gone when a wait ends, so it is checked again after each one. Past the
    // first wait the coroutine uses only its locals and its parameter, not this object.
    QPointer<Workspace> target(&workspace());
    if (target->starting()) {
        // The start refreshes itself (after showing what is stored); the loop
        // follows it.
        while (target && target->starting() && !cancellation->isCancelled())
            co_await untilSignalOrCancelled(target, &Workspace::startingChanged, cancellation);
    } else if (target->client()->hasSession()) {
        // Without a session the server could only refuse; the loop waits for a
        // member to sign in.
        co_await target->refresh(false);
    }
    if (target && !cancellation->isCancelled())
        co_await target->runRefreshLoop(cancellation);
}

QCoro::Task<> PellardTarvelApp::clockWhileActive(std::shared_ptr<TaskCancellation> cancellation)
{
    // Not a coroutine itself: it hands back the clock's own task, or when inactive one from an
    // empty coroutine that is already finished. The lambda captures nothing, so its coroutine
    // needs nothing from the temporary.
    if (!active())
        return []() -> QCoro::Task<> { co_return; }();
    return workspace().runOfflineClock(std::move(cancellation));
}

QCoro::Task<> PellardTarvelApp::watchWhileActive(std::shared_ptr<TaskCancellation> cancellation)
{
    if (!active())
        return []() -> QCoro::Task<> { co_return; }();
    return technician().runRefreshLoop(std::move(cancellation));
}

void PellardTarvelApp::routeLink(const QUrl &link)
{
    // The leading :: is needed, as the member of the same name hides the free function.
    const LinkRoute route = ::routeLink(link, applicationWebHost());
    switch (route.kind) {
    case LinkRoute::AccountLink:
        workspace().setAccountLink(AccountLink{route.mode, route.url});
        break;
    case LinkRoute::WorkerLink:
        routeWorkerLink(route.url);
        break;
    case LinkRoute::Ignore:
        break;
    }
}

QCoro::Task<> PellardTarvelApp::openWorkerLink(QUrl link)
{
    return technician().openLink(std::move(link));
}

QString PellardTarvelApp::workerLinkKeptText()
{
    return tr("This site link is for technician access, which opens after you sign out of the company. "
              "The link is kept until then.");
}

QString PellardTarvelApp::workerLinkRefusedText()
{
    return tr("Use a worker invitation or site link from your company.");
}

// The link is taken by value because the coroutine's frame must keep it across the wait, after the
// caller's reference may have ended.
QCoro::Task<> PellardTarvelApp::routeWorkerLink(QUrl link)
{
    // Read before the wait and compared again after it: the notice appears only if the company
    // tabs were shown at both moments. A link routed during Opening therefore sets none.
    const bool companyShown = m_screen == CompanyTabs;
    QPointer<PellardTarvelApp> self(this);
    co_await openWorkerLink(link);
    if (!self || !companyShown || m_screen != CompanyTabs)
        co_return;
    // With a worker profile loaded behind the company tabs the technician
    // workspace has chosen the link's site, or ignored a site outside its
    // access, as it does with its own tabs shown.
    if (technician().incomingLink() == link)
        setLinkNotice(workerLinkKeptText());
    else if (!technician().hasProfile())
        setLinkNotice(workerLinkRefusedText());
}

void PellardTarvelApp::setLinkNotice(const QString &notice)
{
    // A second refused link in a row leaves the same text and emits nothing.
    if (m_linkNotice == notice)
        return;
    m_linkNotice = notice;
    emit linkNoticeChanged();
}

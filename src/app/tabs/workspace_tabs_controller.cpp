/*
 * Derives the tab bar's banners and offline lock from the workspace, and turns plain section
 * indexes into checked MainTab values. followWorkspace registers the signals to watch; update then
 * recomputes the banner and lock fields together and signals those that differ. The selected
 * section is kept apart from this and changes through setSelected alone. Index lookups go through
 * tabAt, so a bad index ends there instead of reaching the title table.
 */
#include "app/tabs/workspace_tabs_controller.h"

#include "workspace/workspace.h"

namespace {

struct TabItem {
    const char *title;
    const char *symbol;
};

// By MainTab value.
constexpr TabItem tabItems[] = {
    {"Today", "house.fill"},
    {"Sites", "map"},
    {"Calendar", "calendar"},
    {"Workspace", "line.3.horizontal"},
};

} // namespace

QString mainTabTitle(MainTab tab)
{
    // The table is read with no range check, so tab must be a declared enumerator and the rows
    // must keep the enum's order: MainTab::Calendar is 2 and reads the third row.
    return QString::fromUtf8(tabItems[int(tab)].title);
}

QString mainTabSymbol(MainTab tab)
{
    return QString::fromUtf8(tabItems[int(tab)].symbol);
}

const QList<MainTab> &allMainTabs()
{
    // List position has to equal enum value, because selectedIndex returns int(m_selected) while
    // setSelectedIndex looks up by position.
    static const QList<MainTab> tabs{MainTab::Today, MainTab::Sites, MainTab::Calendar, MainTab::Workspace};
    return tabs;
}

namespace {

std::optional<MainTab> tabAt(int index)
{
    // With four sections, 0 to 3 pass, while -1 and 4 give nullopt.
    if (index < 0 || index >= allMainTabs().size())
        return std::nullopt;
    return allMainTabs().at(index);
}

} // namespace

WorkspaceTabsController::WorkspaceTabsController(QObject *parent)
    : WorkspaceScreen(parent)
{
}

void WorkspaceTabsController::followWorkspace(Workspace *workspace)
{
    // Everything the banners and the lock read.
    refreshOn(workspace, {&Workspace::userChanged, &Workspace::onlineChanged, &Workspace::cachedChanged,
                          &Workspace::offlineSitesChanged, &Workspace::offlineNowChanged});
    // The list above has no signal for the workspace's end, so this connection makes update run
    // then too.
    if (workspace)
        connect(workspace, &QObject::destroyed, this, &WorkspaceTabsController::update);
}

void WorkspaceTabsController::refreshFromWorkspace()
{
    update();
}

void WorkspaceTabsController::setSelected(MainTab tab)
{
    // Without this check, a binding that writes the same section back would raise selectedChanged
    // again.
    if (m_selected == tab)
        return;
    m_selected = tab;
    emit selectedChanged();
}

void WorkspaceTabsController::setSelectedIndex(int index)
{
    if (const std::optional<MainTab> tab = tabAt(index))
        setSelected(*tab);
}

QVariantList WorkspaceTabsController::tabs()
{
    QVariantList indexes;
    for (qsizetype i = 0; i < allMainTabs().size(); ++i)
        indexes << int(i);
    return indexes;
}

QString WorkspaceTabsController::tabTitle(int tab)
{
    const std::optional<MainTab> found = tabAt(tab);
    return found ? mainTabTitle(*found) : QString();
}

QString WorkspaceTabsController::tabSymbol(int tab)
{
    const std::optional<MainTab> found = tabAt(tab);
    return found ? mainTabSymbol(*found) : QString();
}

void WorkspaceTabsController::update()
{
    // Without a workspace the flags are all false and the text is empty. The lock ignores the
    // connection: cached with no usable site locks even while online. Offline with a usable site
    // gives the "saved work" text and no lock.
    const Workspace *w = m_workspace;
    const bool demo = w && w->user() && w->user()->company_demo == 1;
    const bool offline = w && !w->online();
    const bool usable = w && w->hasUsableOfflineSite();
    const bool locked = w && w->cached() && !usable;
    const QString text = !offline ? QString()
                         : usable ? QStringLiteral("Offline · saved work will sync when connected")
                                  : QStringLiteral("Connect to open or refresh downloaded sites");

    // Each field is stored before its own signal, so a handler reads the new value.
    if (m_showsDemoBanner != demo) {
        m_showsDemoBanner = demo;
        emit showsDemoBannerChanged();
    }
    if (m_showsOfflineBanner != offline) {
        m_showsOfflineBanner = offline;
        emit showsOfflineBannerChanged();
    }
    if (m_offlineText != text) {
        m_offlineText = text;
        emit offlineTextChanged();
    }
    if (m_locked != locked) {
        m_locked = locked;
        emit lockedChanged();
    }
}

void WorkspaceTabsController::retryRefresh()
{
    // The workspace runs one refresh at a time and returns at once from the others.
    if (m_workspace)
        m_workspace->refresh(true);
}

void WorkspaceTabsController::lockAndSignOut()
{
    if (m_workspace)
        m_workspace->signOut();
}

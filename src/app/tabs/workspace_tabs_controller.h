#pragma once

#include "workspace/workspace_screen.h"
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "workspace/workspace.h"

// The four sections of the company tabs, in the order of the section chooser
// and of the tab pages.
enum class MainTab { Today, Sites, Calendar, Workspace };

// The section's title ("Today", "Sites", "Calendar", "Workspace") and the
// symbol of its tab item.
QString mainTabTitle(MainTab tab);
QString mainTabSymbol(MainTab tab);
const QList<MainTab> &allMainTabs();

// The state of the company tabs: the chosen section, the demonstration and
// offline banners, and the offline access lock that replaces every section
// once the cached view has no usable download left. Reads the company
// workspace and follows its changes; the buttons' actions start the
// workspace's forced refresh or its sign-out and return at once.
class WorkspaceTabsController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    // A section is its index in allMainTabs(), the index of its tab page.
    Q_PROPERTY(int selected READ selectedIndex WRITE setSelectedIndex NOTIFY selectedChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(bool showsDemoBanner READ showsDemoBanner NOTIFY showsDemoBannerChanged)
    Q_PROPERTY(bool showsOfflineBanner READ showsOfflineBanner NOTIFY showsOfflineBannerChanged)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY offlineTextChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)

public:
    explicit WorkspaceTabsController(QObject *parent = nullptr);

    MainTab selected() const { return m_selected; }
    void setSelected(MainTab tab);
    int selectedIndex() const { return int(m_selected); }
    // An index outside the sections is ignored.
    void setSelectedIndex(int index);

    // Every section's index, in order.
    static QVariantList tabs();
    Q_INVOKABLE static QString tabTitle(int tab);
    Q_INVOKABLE static QString tabSymbol(int tab);

    // A demonstration company (company_demo exactly 1) is signed in.
    bool showsDemoBanner() const { return m_showsDemoBanner; }
    // The workspace is offline.
    bool showsOfflineBanner() const { return m_showsOfflineBanner; }
    // The offline banner's text, chosen by whether a download is usable now.
    QString offlineText() const { return m_offlineText; }
    // The cached view is shown and no downloaded site is usable any more.
    bool locked() const { return m_locked; }

    // "Retry" and "Reconnect": a forced refresh of the workspace.
    Q_INVOKABLE void retryRefresh();
    // "Lock work & sign out": the workspace's sign-out; stored work stays on
    // the device, locked to the same member.
    Q_INVOKABLE void lockAndSignOut();

signals:
    void selectedChanged();
    void showsDemoBannerChanged();
    void showsOfflineBannerChanged();
    void offlineTextChanged();
    void lockedChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    // Derives the banners and the lock from the workspace, notifying changes.
    void update();

    MainTab m_selected = MainTab::Today;
    bool m_showsDemoBanner = false;
    bool m_showsOfflineBanner = false;
    QString m_offlineText;
    bool m_locked = false;
};

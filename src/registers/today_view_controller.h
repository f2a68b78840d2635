#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"
#include "ui/editor_destination.h"
#include "workspace/record_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The member's home screen: who and which day, the working site, the work
// that waits (started open tasks, today's crew visits, draft diaries), the
// role's shortcuts and the device's sync state. Everything is derived from
// the workspace and follows it.
class TodayViewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString roleLine READ roleLine NOTIFY changed)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed)
    // "companyTools" (admin, manager), "supervision" (supervisor) or "".
    Q_PROPERTY(QString roleSection READ roleSection NOTIFY changed)
    Q_PROPERTY(bool hasWorkingSite READ hasWorkingSite NOTIFY changed)
    Q_PROPERTY(QString workingSiteID READ workingSiteID NOTIFY changed)
    Q_PROPERTY(QString workingSiteAddress READ workingSiteAddress NOTIFY changed)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
    Q_PROPERTY(bool showsCreateFirstSite READ showsCreateFirstSite NOTIFY changed)
    // The company's first sync runs: no data has arrived yet, so the page
    // shows that it loads rather than an empty company.
    Q_PROPERTY(bool loadingFirstSync READ loadingFirstSync NOTIFY changed)
    // At most 5, 5 and 3 rows; their matchCount is the whole number.
    Q_PROPERTY(RecordListModel *dueTasks READ dueTasks CONSTANT)
    Q_PROPERTY(RecordListModel *todayAssignments READ todayAssignments CONSTANT)
    Q_PROPERTY(RecordListModel *draftDiaries READ draftDiaries CONSTANT)
    Q_PROPERTY(QString allDraftsText READ allDraftsText NOTIFY changed)
    Q_PROPERTY(QString syncLine READ syncLine NOTIFY changed)
    Q_PROPERTY(QString syncCentreValue READ syncCentreValue NOTIFY changed)
    Q_PROPERTY(bool showsDownload READ showsDownload NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY changed)

public:
    static constexpr int taskRows = 5;
    static constexpr int visitRows = 5;
    static constexpr int diaryRows = 3;

    explicit TodayViewController(QObject *parent = nullptr);

    QString roleLine() const;
    // "<d MMM yyyy> · Perth" of the business day.
    QString dateLine() const;
    QString roleSection() const;
    bool hasWorkingSite() const { return m_workingSite.has_value(); }
    QString workingSiteID() const;
    QString workingSiteAddress() const;
    bool canWrite() const;
    bool showsCreateFirstSite() const;
    bool loadingFirstSync() const;
    RecordListModel *dueTasks() const { return m_dueTasks; }
    RecordListModel *todayAssignments() const { return m_todayAssignments; }
    RecordListModel *draftDiaries() const { return m_draftDiaries; }
    // "All <n> unfinished diaries" from 4 drafts on, else "".
    QString allDraftsText() const;
    QString syncLine() const;
    QString syncCentreValue() const;
    bool showsDownload() const;
    QString downloadText() const;
    bool downloading() const;
    QString message() const;
    // "Last updated HH:mm · Perth", "" before the first sync.
    QString lastSyncText() const;

    // Downloads the working site; a failure's sentence goes to the
    // workspace's message. The download runs on when the screen goes.
    Q_INVOKABLE void downloadSite();
    // What "Record site work", "Report an issue" and "Create your first site"
    // open the editor for.
    Q_INVOKABLE EditorDestination siteWorkDestination(const QString &entity) const;
    // A draft diary continued in the editor.
    Q_INVOKABLE EditorDestination draftDestination(const QJsonObject &diary) const;

signals:
    void changed();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void update();

    std::optional<Record> m_workingSite;
    RecordListModel *m_dueTasks;
    RecordListModel *m_todayAssignments;
    RecordListModel *m_draftDiaries;
};

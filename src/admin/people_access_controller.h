#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"

#include "ui/row_model.h"
#include "foundation/model/json.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "workspace/workspace.h"

// The "People & access" directory: everyone with access to the company and
// the open invitations, from "/api/company-access", with a search, a role
// filter and the revocation of pending invitations. The member editor, the
// worker access editor and the invitation form are opened from it.
class PeopleAccessController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QVariantList filterChoices READ filterChoices CONSTANT)
    Q_PROPERTY(RowModel *roleGuide READ roleGuide CONSTANT)
    // Rows: entryID, personID, kind, name, email, detail, technician, owner,
    // editable (the signed-in role may change this member: mayAssignRole), entry.
    Q_PROPERTY(RowModel *people READ people CONSTANT)
    // Rows: entryID, email, roleText, invitation.
    Q_PROPERTY(RowModel *invitations READ invitations CONSTANT)
    Q_PROPERTY(QString companyTitle READ companyTitle NOTIFY accessChanged)
    Q_PROPERTY(QString peopleCountText READ peopleCountText NOTIFY directoryChanged)
    Q_PROPERTY(QString pendingTitle READ pendingTitle NOTIFY directoryChanged)
    Q_PROPERTY(bool canInvite READ canInvite NOTIFY accessChanged)
    Q_PROPERTY(bool canRevoke READ canRevoke NOTIFY accessChanged)

public:
    explicit PeopleAccessController(QObject *parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    static QVariantList filterChoices();
    RowModel *roleGuide() const { return m_roleGuide; }
    RowModel *people() const { return m_people; }
    RowModel *invitations() const { return m_invitations; }
    QString companyTitle() const;
    QString peopleCountText() const;
    QString pendingTitle() const;
    bool canInvite() const;
    bool canRevoke() const;
    const Record &directory() const { return m_directory; }

    // Fetches the directory; never throws (a failure goes to error).
    QCoro::Task<void> load();
    Q_INVOKABLE void reload();
    // Revokes the pending invitation of that row.
    Q_INVOKABLE void revoke(int row);

    // The derived lists, from the directory as it stands.
    QList<Record> filteredPeople() const;
    QList<Record> pendingInvitations() const;
    // The label of a person's row under the e-mail: role and status.
    static QString personDetail(const Record &person);

signals:
    void searchChanged();
    void filterChanged();
    void directoryChanged();
    void accessChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    static QCoro::Task<> runRevoke(ScreenAction action, Record invitation, QString companyID);
    void setDirectory(const Record &directory);
    void rebuildPeople();
    void rebuildInvitations();

    QString m_search;
    QString m_filter = QStringLiteral("all");
    Record m_directory;
    RowModel *m_people;
    RowModel *m_invitations;
    // Rows: label, guide; one per company role.
    RowModel *m_roleGuide;
};

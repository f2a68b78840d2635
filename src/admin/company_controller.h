#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"

#include "ui/row_model.h"
#include "foundation/model/json.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "workspace/workspace.h"

// The "Company profile" screen: the member's companies with the current one
// marked, switching, joining another company by invitation, creating another
// company, and for administrators and managers renaming the current company.
// Every change of company ends with the workspace reset for the company the
// service then reports.
class CompanyController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    // Rows: companyID, title, roleText, current.
    Q_PROPERTY(RowModel *companies READ companies CONSTANT)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    Q_PROPERTY(QString rename READ rename WRITE setRename NOTIFY renameChanged)
    Q_PROPERTY(QString joinLink READ joinLink WRITE setJoinLink NOTIFY joinLinkChanged)
    // The outcome of an action that the service confirmed; cleared when the next
    // action starts.
    Q_PROPERTY(QString success READ success NOTIFY successChanged)
    Q_PROPERTY(bool manages READ manages NOTIFY accessChanged)
    // Not while an action runs, nor once the change went through until what
    // it sends changes.
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY formChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)
    Q_PROPERTY(bool canRename READ canRename NOTIFY formChanged)
    Q_PROPERTY(QUrl setupURL READ setupURL NOTIFY workspaceChanged)

public:
    explicit CompanyController(QObject *parent = nullptr);

    RowModel *companies() const { return m_companies; }
    QString newName() const { return m_newName; }
    void setNewName(const QString &name);
    QString rename() const { return m_rename; }
    void setRename(const QString &name);
    QString joinLink() const { return m_joinLink; }
    void setJoinLink(const QString &link);
    QString success() const { return m_success; }
    // The role is exactly "admin" or "manager" and the workspace can write.
    bool manages() const;
    bool canAccept() const;
    bool canCreate() const;
    bool canRename() const;
    // The service's origin with "account/setup" appended.
    QUrl setupURL() const;

    // The companies of the list reply; fails with the request's error.
    QCoro::Task<void> loadCompanies();
    // The load of the screen appearing (outside busy): a failure goes to
    // error; then `rename` takes the current company's name.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void selectCompany(int row);
    Q_INVOKABLE void renameCompany();
    Q_INVOKABLE void acceptInvitation();
    Q_INVOKABLE void createCompany();

signals:
    void newNameChanged();
    void renameChanged();
    void joinLinkChanged();
    void successChanged();
    void accessChanged();
    void formChanged();

protected:
    // Creating counts the new name, renaming the company and its name,
    // accepting the link.
    QVariant actionValues(const QString &action) const override;

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    // One action's work; `guard` turns stale once the screen is gone.
    using Action = std::function<QCoro::Task<void>(CompanyController *self, const ScreenGuard &guard)>;
    // Runs it as the screen's action; `change` names the change it sends, if
    // any (nothing runs while that change is done).
    void perform(const QString &change, Action action);
    static QCoro::Task<> runAction(ScreenAction screenAction, Action action);
    static QCoro::Task<> runAppear(ScreenGuard guard);
    std::optional<QString> companyHeader() const;
    void setSuccess(const QString &success);

    RowModel *m_companies;
    QString m_newName;
    QString m_rename;
    QString m_joinLink;
    QString m_success;
};

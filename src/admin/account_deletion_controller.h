#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "workspace/workspace.h"

// The "Delete account" sheet: after the service confirms the deletion of the
// signed-in member's identity, the member's two storage keys are deleted, which
// leaves the member's sealed work on this device unreadable, and the member is
// signed out.
//
// The keys removed are those of the account that asked for the deletion, read
// when the request was sent: a different account signed in by the time the
// reply arrives keeps its keys and its session.
class AccountDeletionController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY formChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY formChanged)

public:
    explicit AccountDeletionController(QObject *parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString confirm() const { return m_confirm; }
    void setConfirm(const QString &confirm);
    // The confirmation field's edit: a letter typed at the end becomes a
    // capital; pasted or otherwise changed text is taken as it is.
    Q_INVOKABLE void editConfirm(const QString &text);
    bool canDelete() const { return !busy() && m_confirm == u"DELETE" && !m_password.isEmpty(); }

    // The deletion; its outcome is `finished` (the sheet closes) or `error`.
    QCoro::Task<void> deleteAccount();
    Q_INVOKABLE void startDeletion();

signals:
    void formChanged();
    // The account is deleted and signed out: the sheet closes.
    void finished();

private:
    QString m_password;
    QString m_confirm;
};

/*
 * Holds the typed confirmation word and password and runs the deletion they permit. An edit that
 * changes either emits formChanged, so canDelete is read again, and startDeletion checks it before
 * starting the coroutine. Only after the request succeeds does that coroutine clear the password,
 * delete the keys and sign the account out.
 */
#include "admin/account_deletion_controller.h"

#include "admin/admin_request.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "workspace/workspace.h"

AccountDeletionController::AccountDeletionController(QObject *parent) : WorkspaceScreen(parent)
{
    // canDelete depends on busy() but notifies through formChanged, so without this link its
    // bindings would go stale when an action starts or ends.
    connect(this, &ScreenController::busyChanged, this, &AccountDeletionController::formChanged);
}

void AccountDeletionController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit formChanged();
}

void AccountDeletionController::setConfirm(const QString &confirm)
{
    if (m_confirm == confirm)
        return;
    m_confirm = confirm;
    emit formChanged();
}

void AccountDeletionController::editConfirm(const QString &text)
{
    // With "DEL" held, "DELe" becomes "DELE"; "delete" pasted into an empty field stays lower
    // case, so canDelete stays false.
    if (text.size() == m_confirm.size() + 1 && text.startsWith(m_confirm))
        setConfirm(m_confirm + text.right(1).toUpper());
    else
        setConfirm(text);
}

void AccountDeletionController::startDeletion()
{
    if (!canDelete())
        return;
    deleteAccount();
}

QCoro::Task<void> AccountDeletionController::deleteAccount()
{
    auto action = beginAction();
    if (!action)
        co_return;
    // The deletion outlives the workspace's generation: once the service has
    // deleted the account, its keys go and the sheet closes even though the
    // sign-out below (or another account signing in) moves the workspace on.
    QPointer<AccountDeletionController> self(this);
    QPointer<Workspace> workspace = m_workspace;
    const Record body{{QStringLiteral("confirmation"), m_confirm}, {QStringLiteral("password"), m_password}};
    std::optional<QString> company;
    const std::optional<QString> askingUser = signedInAccount(workspace);
    if (workspace && workspace->user())
        company = workspace->user()->company_id;
    try {
        co_await sendAdminRequest(workspace ? workspace->client() : nullptr, QStringLiteral("/api/account/delete"),
                                  QStringLiteral("POST"), body, company);
    } catch (const std::exception &failure) {
        action->fail(failure);
        co_return;
    }
    // The controller may be destroyed during the await, so it is reached only through the guarded
    // pointer. A failed request has already returned, leaving the password in place.
    if (self)
        self->setPassword({});
    if (askingUser) {
        deleteKeychainItem(QStringLiteral("offline-key:") + *askingUser);
        deleteKeychainItem(QStringLiteral("draft-key:") + *askingUser);
    }
    co_await signOutAccount(workspace, askingUser);
    if (self)
        emit self->finished();
}

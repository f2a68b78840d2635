/*
 * Collects the sign-in fields and turns them into one of two workspace calls, activate or login,
 * chosen by the joining flag. The setters emit formChanged only on a real change, and that one
 * signal refreshes the labels, hint and button state derived from the fields. A submission keeps a
 * fixed order: adopt the origin, follow the store, begin the action, await the call, and only on
 * success clear the password and incoming link and emit finished.
 */
#include "technician/screens/technician_login.h"

#include "foundation/model/tarvel_error.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

TechnicianLoginController::TechnicianLoginController(QObject *parent)
    : TechnicianScreen(parent)
{
    // canSubmit and buttonText read busy() but notify through formChanged, so without this link
    // the button would keep its old text and state while work runs.
    connect(this, &ScreenController::busyChanged, this, &TechnicianLoginController::formChanged);
}

void TechnicianLoginController::setLink(const QString &link)
{
    if (m_link != link) {
        m_link = link;
        emit formChanged();
    }
}

void TechnicianLoginController::setEmail(const QString &email)
{
    if (m_email != email) {
        m_email = email;
        emit formChanged();
    }
}

void TechnicianLoginController::setPassword(const QString &password)
{
    if (m_password != password) {
        m_password = password;
        emit formChanged();
    }
}

void TechnicianLoginController::setJoining(bool joining)
{
    if (m_joining != joining) {
        m_joining = joining;
        emit formChanged();
    }
}

bool TechnicianLoginController::canSubmit() const
{
    return !busy() && !m_link.isEmpty() && !m_password.isEmpty() && (m_joining || !m_email.isEmpty());
}

QString TechnicianLoginController::linkLabel() const
{
    return m_joining ? QStringLiteral("Private invitation link") : QStringLiteral("Site sign-in link");
}

QString TechnicianLoginController::passwordLabel() const
{
    return m_joining ? QStringLiteral("New password · at least 12 characters") : QStringLiteral("Password");
}

QString TechnicianLoginController::hint() const
{
    return m_joining ? QStringLiteral("Use the private link supplied by your manager.")
                     : QStringLiteral("Your company controls assigned sites. You can also use your email and password on "
                                      "the main sign-in screen.");
}

QString TechnicianLoginController::buttonText() const
{
    if (busy())
        return QStringLiteral("Working…");
    return m_joining ? QStringLiteral("Create worker access") : QStringLiteral("Sign in");
}

void TechnicianLoginController::prefill()
{
    if (!workspace() || workspace()->incomingLink().isEmpty())
        return;
    const QUrl link = workspace()->incomingLink();
    setLink(link.toString(QUrl::FullyEncoded));
    setJoining(technician::isInvitationLink(link));
}

QCoro::Task<> TechnicianLoginController::submitTask()
{
    if (!canSubmit() || !workspace())
        co_return;
    TechnicianWorkspace *store = workspace();
    // The origin first: adopting another one starts a new generation, which
    // the action then follows.
    try {
        store->useOrigin(m_companyOrigin);
    } catch (const std::exception &failure) {
        // No action exists yet to carry this failure, so it goes straight to the form's error.
        setError(errorText(failure));
        co_return;
    }
    followStore(store);
    auto action = beginAction();
    if (!action)
        co_return;
    try {
        if (m_joining)
            co_await store->activate(m_link, m_password);
        else
            co_await store->login(m_link, m_email, m_password);
        if (action->stale())
            co_return;
        // Cleared only after success, so a failed attempt keeps what was typed. Emptying the
        // incoming link as well makes a later prefill return early instead of offering the used
        // link again.
        setPassword({});
        store->setIncomingLink({});
        action->succeed();
        emit finished();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

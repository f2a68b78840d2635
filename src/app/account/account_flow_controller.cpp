/*
 * Drives the screens a person uses before signing in: creating a company, accepting an invitation,
 * asking for a password reset and opening a link from an email. submit() is the one entry for the
 * main button and picks its request from the mode, the adopted invitation and the recognised link
 * action. Links take two steps: openAccessLink() first checks the link and sets m_invitation or
 * m_linkAction, and the next submit() sends the password or token. Checks throw, and the outer
 * coroutines turn the exception into the screen's error. Any code after a wait goes through a
 * QPointer, since the controller or the services may be gone by then.
 */
#include "app/account/account_flow_controller.h"

#include "foundation/model/application_info.h"
#include "foundation/model/link_routing.h"
#include "foundation/model/tarvel_error.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBoundaryFinder>

namespace {

const QString accountPath = QStringLiteral("/api/account");
const QString invitationsPath = QStringLiteral("/api/invitations");
const QString accessLinkPath = QStringLiteral("/api/access-link");

const QString signupWord = QStringLiteral("signup");
const QString resetRequestWord = QStringLiteral("request-reset");

// Declared noreturn so that callers can treat the lines after a failed check as reached only by
// good input.
[[noreturn]] void fail(const QString &text)
{
    throw TarvelError::message(text);
}

// Tells whether the value changed, so that the setters signal only real changes and a two-way QML
// binding does not keep triggering itself.
template<typename T>
bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

// Wraps the content under the member name the endpoint uses. With "signup" and "data" the body is
// {"action": "signup", "data": {...}}; accepting an invitation uses "record" instead.
QByteArray accountAction(const QString &action, const QString &member, const Record &content)
{
    return json::sorted(Record{{QStringLiteral("action"), action}, {member, content}});
}

} // namespace

AccountFlowController::AccountFlowController(QObject *parent) : ScreenController(parent) {}

void AccountFlowController::setServices(AccountServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    emit servicesChanged();
}

void AccountFlowController::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    // Titles, the password need and the link entry are all computed from the mode, so they have to
    // be read again too.
    emit stateChanged();
}

// Only stores the link; it is opened once, from componentComplete().
void AccountFlowController::setPendingLink(const QString &link)
{
    if (m_pendingLink == link)
        return;
    m_pendingLink = link;
    emit modeChanged();
}

void AccountFlowController::setName(const QString &name)
{
    if (assign(m_name, name))
        emit fieldsChanged();
}

void AccountFlowController::setEmail(const QString &email)
{
    if (assign(m_email, email))
        emit fieldsChanged();
}

void AccountFlowController::setCompany(const QString &company)
{
    if (assign(m_company, company))
        emit fieldsChanged();
}

void AccountFlowController::setPassword(const QString &password)
{
    if (assign(m_password, password))
        emit fieldsChanged();
}

void AccountFlowController::setShowPassword(bool show)
{
    if (assign(m_showPassword, show))
        emit fieldsChanged();
}

void AccountFlowController::setLink(const QString &link)
{
    if (assign(m_link, link))
        emit fieldsChanged();
}

void AccountFlowController::setTerms(bool accepted)
{
    if (assign(m_terms, accepted))
        emit fieldsChanged();
}

void AccountFlowController::setSuccess(const QString &success)
{
    if (assign(m_success, success))
        emit stateChanged();
}

void AccountFlowController::setLinkAction(const QString &action)
{
    if (assign(m_linkAction, action))
        emit stateChanged();
}

// Moves the screen from entering a link to joining: with m_invitation set, linkEntry() turns false
// and needsPassword() true. Name and email are filled in from the details, replacing what was
// typed.
void AccountFlowController::adoptInvitation(const Record &details)
{
    m_invitation = details;
    setName(json::text(details.value(QStringLiteral("name"))));
    setEmail(json::text(details.value(QStringLiteral("email"))));
    emit stateChanged();
}

QString AccountFlowController::title() const
{
    if (m_mode == SignUp)
        return QStringLiteral("Create a company");
    if (m_mode == Invitation)
        return QStringLiteral("Join a company");
    if (m_mode == RequestReset)
        return QStringLiteral("Reset password");
    // From here on the mode is EmailLink, and the wording follows what openAccessLink()
    // recognised, if anything yet.
    if (m_linkAction == u"verify")
        return QStringLiteral("Verify email");
    if (m_linkAction == u"reset")
        return QStringLiteral("Reset password");
    return QStringLiteral("Open email link");
}

QString AccountFlowController::buttonTitle() const
{
    if (m_mode == SignUp)
        return QStringLiteral("Create a company");
    if (m_mode == RequestReset)
        return QStringLiteral("Email a reset link");
    if (m_mode == Invitation)
        return m_invitation ? QStringLiteral("Join company") : QStringLiteral("Continue");
    if (m_linkAction == u"verify")
        return QStringLiteral("Verify email");
    if (m_linkAction == u"reset")
        return QStringLiteral("Save new password");
    return QStringLiteral("Continue");
}

// Asking for a reset and confirming an email need no password, nor does an invitation before its
// details have arrived.
bool AccountFlowController::needsPassword() const
{
    return m_mode == SignUp || (m_mode == Invitation && m_invitation) || m_linkAction == u"reset";
}

// Only the JSON value true counts; a 1 or the text "true" reads as a new account.
bool AccountFlowController::hasExistingAccount() const
{
    return m_invitation && m_invitation->value(QStringLiteral("existing")) == QJsonValue(true);
}

// While this holds, submit() opens the link instead of sending the form.
bool AccountFlowController::linkEntry() const
{
    return (m_mode == Invitation && !m_invitation) || (m_mode == EmailLink && m_linkAction.isEmpty());
}

QString AccountFlowController::invitationText(const QString &key) const
{
    return m_invitation ? json::text(m_invitation->value(key)) : QString();
}

QString AccountFlowController::invitationCompany() const
{
    return invitationText(QStringLiteral("company"));
}

QString AccountFlowController::invitationEmail() const
{
    return invitationText(QStringLiteral("email"));
}

QString AccountFlowController::invitationGuide() const
{
    return hasExistingAccount()
        ? QStringLiteral("You already have an account. Use your existing password to accept this invitation.")
        : QStringLiteral("Choose a password for your access to this company.");
}

// Activating a technician sends only the link and the password, and an existing account already
// has its name, so the question is left to new members.
bool AccountFlowController::asksInvitationName() const
{
    return m_invitation && !hasExistingAccount() && invitationText(QStringLiteral("kind")) == u"member";
}

QString AccountFlowController::passwordLabel() const
{
    return hasExistingAccount() ? QStringLiteral("Password") : QStringLiteral("New password · at least 12 characters");
}

// The success sentence marks that a mail was asked for. correctEmail() clears it, which withdraws
// the offer and leaves the typed email in place.
bool AccountFlowController::offersResend() const
{
    return !m_success.isEmpty() && (m_mode == SignUp || m_mode == RequestReset);
}

QUrl AccountFlowController::serviceTermsURL()
{
    // Without the leading :: this would call itself without end.
    return ::serviceTermsURL();
}

QUrl AccountFlowController::privacyURL()
{
    return privacyPolicyURL();
}

void AccountFlowController::correctEmail()
{
    setSuccess({});
}

// Counts characters as a reader sees them, not UTF-16 units: a letter with a combining accent is
// one, and twelve emoji of two units each pass as 12, not 24. toNextBoundary() gives -1 at the
// end, so empty text counts 0.
bool AccountFlowController::isLongEnough(const QString &password)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, password);
    int count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count >= 12;
}

// Throws unless the link is a valid URL without user name or password, its host is in `hosts`, and
// its scheme is https. Plain http passes for a loopback host only, and that host must be listed as
// well. The port is not compared. As the text is taken as written, "HTTPS" or a host in other
// letter case than the listed one is refused.
QUrl AccountFlowController::checkLinkHost(const QString &link, const QStringList &hosts)
{
    static const QStringList loopback{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    const QString text = link.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    // Scheme and host are compared as written: QUrl would lower-case them.
    const QString scheme = text.section(u':', 0, 0);
    const QString host = writtenHost(text);
    const bool secure = scheme == u"https" || (scheme == u"http" && loopback.contains(host));
    if (!url.isValid() || url.host().isEmpty() || host.isEmpty() || !url.userName().isEmpty()
        || !url.password().isEmpty() || !hosts.contains(host) || !secure)
        fail(QStringLiteral("Use the private invitation or email link from Pellard Tarvel."));
    return url;
}

// Cuts the host out of the text between "//" and the next "/", "?" or "#", keeping its letter
// case. From "user@Host:8443" the part after the last "@" is "Host:8443", and the part before the
// colon "Host". Gives empty text when there is no "//", which checkLinkHost() refuses.
QString AccountFlowController::writtenHost(const QString &address)
{
    const qsizetype start = address.indexOf(QLatin1String("//"));
    if (start < 0)
        return {};
    QString authority = address.mid(start + 2);
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    // An IPv6 host holds colons itself, so it ends at the bracket: "[::1]:80" gives "::1". Without
    // a closing bracket the result is empty.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        return close < 0 ? QString() : authority.mid(1, close - 1);
    }
    return authority.section(u':', 0, 0);
}

QStringList AccountFlowController::linkHosts() const
{
    if (!m_services)
        return {makerWebDomain()};
    // The origin in use is listed too, so that links to a service on this computer can be opened.
    return {m_services->applicationWebHost(), makerWebDomain(), writtenHost(m_services->originText())};
}

// QML calls this after the initial properties are set, so the link, the mode and the services are
// in place whatever their order in the QML code.
void AccountFlowController::componentComplete()
{
    openPendingLink();
}

// Puts the link into the entry field as if it had been typed, so it stays there to be corrected
// after a failure. It catches errors itself because nobody awaits its task.
QCoro::Task<> AccountFlowController::openPendingLink()
{
    if (m_pendingLink.isEmpty())
        co_return;
    QPointer<AccountFlowController> self = this;
    setLink(m_pendingLink);
    try {
        co_await openAccessLink();
    } catch (const std::exception &failure) {
        if (self)
            self->setError(errorText(failure));
    }
}

// Throws on a link that does not fit the mode, so callers must catch. Everything needed from the
// members is read before the wait.
QCoro::Task<> AccountFlowController::openAccessLink()
{
    QPointer<AccountFlowController> self = this;
    QPointer<AccountServices> services = m_services;
    const QString path = checkLinkHost(m_link, linkHosts()).path();
    const QString token = linkParameter(m_link);

    // An email link is only recognised here, without a request; its token is sent by the next
    // submit().
    if (m_mode != Invitation) {
        if (path == u"/account/verify" && !token.isEmpty())
            setLinkAction(QStringLiteral("verify"));
        else if (path == u"/account/reset" && !token.isEmpty())
            setLinkAction(QStringLiteral("reset"));
        else
            fail(QStringLiteral("This is not a verification or password recovery link."));
        co_return;
    }

    static const QStringList invitationPaths{QStringLiteral("/"), QStringLiteral("/worker"), QStringLiteral("/play"),
                                             QStringLiteral("/play/worker")};
    // Paths must match exactly: "/worker/" with a closing slash is refused.
    if (!invitationPaths.contains(path))
        fail(QStringLiteral("This is not a company invitation."));
    // The path alone tells the kind: "/worker" and "/play/worker" ask for a technician's
    // invitation, "/" and "/play" for a member's.
    const Record request{
        {QStringLiteral("kind"), path.endsWith(QLatin1String("/worker")) ? QStringLiteral("technician")
                                                                         : QStringLiteral("member")},
        {QStringLiteral("token"), token},
    };
    if (!services)
        co_return;
    const JSONValue details =
        readAccountReply(co_await services->postCompany(accessLinkPath, json::sorted(request), accountRequestHeaders()));
    if (self)
        self->adoptInvitation(details.toObject());
}

// Order matters: a link still to be opened comes first, then the password check, then one request
// by mode. The local checks come before any request, and a failure keeps the typed password, which
// is cleared only after the request has gone through.
QCoro::Task<> AccountFlowController::submit()
{
    // Busy until the submission ends, however it ends.
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return;
    QPointer<AccountFlowController> self = this;
    QPointer<AccountServices> services = m_services;
    try {
        if (linkEntry()) {
            co_await openAccessLink();
            co_return;
        }
        if (needsPassword()) {
            // The length rule is for new passwords. An existing one only has to be filled in, as
            // it may be shorter than 12 characters.
            if (hasExistingAccount() ? m_password.isEmpty() : !isLongEnough(m_password))
                fail(hasExistingAccount() ? QStringLiteral("Enter your existing password.")
                                          : QStringLiteral("Choose a password of at least 12 characters."));
        }
        if (!services)
            co_return;

        const QString token = linkParameter(m_link);
        if (m_mode == SignUp) {
            if (!m_terms)
                fail(QStringLiteral("Review and accept the service terms and privacy policy."));
            const Record data{
                {QStringLiteral("company"), m_company},
                {QStringLiteral("email"), m_email.trimmed()},
                {QStringLiteral("name"), m_name},
                {QStringLiteral("password"), m_password},
                {QStringLiteral("terms"), true},
            };
            readAccountReply(co_await services->postCompany(accountPath, accountAction(signupWord, QStringLiteral("data"), data),
                                                             accountRequestHeaders()));
            // The password is dropped as soon as it has served; the email is kept because a resend
            // needs it.
            if (self) {
                self->setPassword({});
                self->setSuccess(QStringLiteral("Check your email. Open the verification link to create your "
                                                "company, then sign in."));
            }
        } else if (m_mode == RequestReset) {
            const Record data{{QStringLiteral("email"), m_email.trimmed()}};
            readAccountReply(co_await services->postCompany(
                accountPath, accountAction(resetRequestWord, QStringLiteral("data"), data), accountRequestHeaders()));
            // The sentence does not tell whether the email has an account.
            if (self)
                self->setSuccess(QStringLiteral("If this email has an eligible account, a reset link will arrive "
                                                "shortly. Open the link and choose a new password."));
        } else if (m_mode == Invitation && invitationText(QStringLiteral("kind")) == u"technician") {
            // This branch has to stand before the general invitation branch, which would take
            // technicians too. The origin is set before the activation, which gets the whole link
            // and not just its token.
            services->useTechnicianOrigin(services->originText());
            co_await services->activateWorker(m_link, m_password);
            if (self) {
                self->setPassword({});
                emit self->closeRequested();
            }
        } else if (m_mode == Invitation) {
            const Record record{
                {QStringLiteral("name"), m_name},
                {QStringLiteral("password"), m_password},
                {QStringLiteral("token"), token},
            };
            readAccountReply(co_await services->postCompany(
                invitationsPath, accountAction(QStringLiteral("accept"), QStringLiteral("record"), record),
                accountRequestHeaders(services->companyID())));
            // Checked again because the services may have gone during the request.
            if (services)
                co_await services->refreshCompany();
            if (self) {
                self->setPassword({});
                emit self->closeRequested();
            }
        } else {
            // The link field may have been edited since its action was recognised, so the host is
            // checked once more before the token is sent.
            checkLinkHost(m_link, linkHosts());
            // Copied because it is still needed after the wait, when the controller and its
            // m_linkAction may no longer exist.
            const QString action = m_linkAction;
            const Record data{{QStringLiteral("password"), m_password}, {QStringLiteral("token"), token}};
            readAccountReply(co_await services->postCompany(accountPath, accountAction(action, QStringLiteral("data"), data),
                                                             accountRequestHeaders()));
            if (self)
                self->setPassword({});
            // A confirmed email closes the screen, while a reset leaves it open to show the
            // sentence about signing in.
            if (action == u"verify") {
                if (services)
                    co_await services->refreshCompany();
                if (self)
                    emit self->closeRequested();
            } else if (self) {
                self->setSuccess(QStringLiteral("Your password has been changed. Sign in with your new password."));
            }
        }
    } catch (const std::exception &failure) {
        // With the controller gone there is no screen left to show the error on.
        if (self)
            self->setError(errorText(failure));
    }
}

// Repeats the request behind the last mail: a new verification in SignUp, otherwise the reset
// request once more. It sends only the email, as submit() has already cleared the sign-up
// password.
QCoro::Task<> AccountFlowController::resendVerification()
{
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return;
    QPointer<AccountFlowController> self = this;
    QPointer<AccountServices> services = m_services;
    try {
        if (!services)
            co_return;
        const QString action = m_mode == SignUp ? QStringLiteral("resend-verify") : resetRequestWord;
        const Record data{{QStringLiteral("email"), m_email}};
        readAccountReply(co_await services->postCompany(accountPath, accountAction(action, QStringLiteral("data"), data),
                                                         accountRequestHeaders()));
        // The sentence replaces the earlier one and is not empty, so offersResend() still holds
        // and another mail can be asked for.
        if (self)
            self->setSuccess(QStringLiteral("If this email has an eligible account, a replacement email will arrive "
                                            "shortly. Open the newest link."));
    } catch (const std::exception &failure) {
        if (self)
            self->setError(errorText(failure));
    }
}

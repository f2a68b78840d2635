/*
 * Signs a user in with up to two requests: a preview that lists the accesses, then a final one
 * that names the chosen access. submit() checks the fields and calls signIn(), which copies them
 * and claims the busy state before the static run() does the waiting. When the preview finds
 * several accesses, run() stores them and ends, and a chooser row comes back through submit() with
 * its index. Separately, a waiting invitation link opens the account sheet once both services and
 * navigation are set.
 */
#include "app/account/sign_in_controller.h"

#include "app/account/account_flow_controller.h"
#include "foundation/model/application_info.h"
#include "foundation/model/company_roles.h"
#include "foundation/model/tarvel_error.h"

#include <QScopeGuard>
#include <QVariantMap>

namespace {

// The preview and the final request share this path, on either workspace's client; only the body
// differs.
const QString signInPath = QStringLiteral("/api/sign-in");

// The accesses of a preview reply; a missing "choices", or one that is not an
// array, is none, and an element that is not an object is an empty access.
QList<Record> previewChoices(const JSONValue &reply)
{
    QList<Record> choices;
    const JSONValue list = json::lookup(reply, QStringLiteral("choices"));
    if (!list.isArray())
        return choices;
    for (const JSONValue &element : list.toArray())
        choices.append(element.toObject());
    return choices;
}

QString choiceText(const Record &choice, const QString &key)
{
    return json::text(choice.value(key));
}

} // namespace

SignInController::SignInController(QObject *parent) : ScreenController(parent) {}

void SignInController::setServices(AccountServices *services)
{
    if (m_services == services)
        return;
    // Without this, a link arriving at the former services would still open a sheet here.
    if (m_services)
        disconnect(m_services, nullptr, this, nullptr);
    m_services = services;
    if (m_services)
        connect(m_services, &AccountServices::incomingLinkChanged, this, &SignInController::offerWaitingInvitation);
    emit servicesChanged();
    // While QML is still creating the object, the other properties may not be set yet, so the
    // offer is left to componentComplete().
    if (m_complete)
        offerWaitingInvitation();
}

void SignInController::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit emailChanged();
}

void SignInController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
}

void SignInController::setShowPassword(bool show)
{
    if (m_showPassword == show)
        return;
    m_showPassword = show;
    emit showPasswordChanged();
}

void SignInController::setNavigation(Navigation *navigation)
{
    if (m_navigation == navigation)
        return;
    m_navigation = navigation;
    emit navigationChanged();
    if (m_complete)
        offerWaitingInvitation();
}

void SignInController::openAccountFlow(int mode)
{
    if (m_navigation)
        m_navigation->presentSheet(Destination::AccountFlow, {{QStringLiteral("mode"), mode}});
}

void SignInController::openTechnicianAccess()
{
    if (m_navigation)
        m_navigation->presentSheet(Destination::TechnicianLogin);
}

void SignInController::setChoices(const QList<Record> &choices)
{
    if (m_choices == choices)
        return;
    m_choices = choices;
    emit choicesChanged();
}

QVariantList SignInController::choiceRows() const
{
    QVariantList rows;
    // Rows keep the order of m_choices, because submit() uses a row's index to find its access.
    for (const Record &choice : m_choices) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), recordID(choice)},
            {QStringLiteral("company"), choiceText(choice, QStringLiteral("company"))},
            {QStringLiteral("role"), roleLabel(choiceText(choice, QStringLiteral("role")))},
        });
    }
    return rows;
}

QUrl SignInController::privacyURL()
{
    return privacyPolicyURL();
}

QUrl SignInController::supportURL()
{
    return QUrl(QStringLiteral("mailto:") + supportEmailAddress());
}

void SignInController::submit(int choice)
{
    if (busy())
        return;
    // Only the address is trimmed for this test: an address of spaces is refused, a password of
    // spaces is accepted.
    if (m_email.trimmed().isEmpty() || m_password.isEmpty()) {
        setError(QStringLiteral("Enter your email address and password."));
        return;
    }
    std::optional<Record> chosen;
    // With two accesses, 0 and 1 pick one; -1 or 2 leaves chosen empty, and the sign-in starts
    // with a new preview.
    if (choice >= 0 && choice < m_choices.size())
        chosen = m_choices.at(choice);
    signIn(chosen);
}

void SignInController::useAnotherLogin()
{
    setChoices({});
    setPassword({});
    setError({});
}

void SignInController::componentComplete()
{
    m_complete = true;
    offerWaitingInvitation();
}

void SignInController::offerWaitingInvitation()
{
    if (!m_services || !m_navigation)
        return;
    const QUrl link = m_services->incomingLink();
    if (link.isEmpty())
        return;
    const QString text = link.toString(QUrl::FullyEncoded);
    // The link stays waiting: a technician sign-in opens whatever is still there.
    if (text.contains(QLatin1String("invite=")))
        m_navigation->presentSheet(Destination::AccountFlow,
                                   {{QStringLiteral("mode"), AccountFlowController::Invitation},
                                    {QStringLiteral("pendingLink"), text}});
}

QCoro::Task<> SignInController::signIn(std::optional<Record> choice)
{
    const Record body{
        {QStringLiteral("email"), m_email.trimmed().toLower()},
        {QStringLiteral("password"), m_password},
    };
    std::optional<ScreenAction> action = beginAction();
    // This method is not a coroutine itself, so it must still return a task; this one finishes
    // without doing anything.
    if (!action)
        return []() -> QCoro::Task<> { co_return; }();
    return run(std::move(*action), m_services, body, std::move(choice));
}

void SignInController::finishSignedIn()
{
    // Reached only after a workspace has its user. A failed sign-in keeps the password and the
    // choices, so the same row can be tried again.
    setPassword({});
    setChoices({});
}

QCoro::Task<> SignInController::run(ScreenAction action, QPointer<AccountServices> services, Record body,
                                    std::optional<Record> choice)
{
    // The sign-in runs to its end even when the screen goes (the action keeps
    // the screen busy until then); only the screen's own state is left alone.
    const auto self = [&action] { return static_cast<SignInController *>(action.screen()); };
    try {
        if (!services)
            co_return;

        if (!choice) {
            // The flag goes into a copy because body is reused for the final request, which must
            // not be a preview.
            Record preview = body;
            preview.insert(QStringLiteral("preview"), true);
            const APIReply reply = co_await services->postCompany(signInPath, json::sorted(preview), accountRequestHeaders());
            const QList<Record> choices = previewChoices(readAccountReply(reply));
            if (choices.isEmpty())
                throw TarvelError::message(QStringLiteral("No company access is available."));
            // One access goes straight on to the final request. Two or more end the run here with
            // the password kept, since the chosen row's submit() sends it again.
            if (choices.size() > 1) {
                if (self())
                    self()->setChoices(choices);
                co_return;
            }
            choice = choices.constFirst();
        }

        body.insert(QStringLiteral("access_id"), choiceText(*choice, QStringLiteral("id")));
        // The match is exact; any other kind, or none, signs in to the company workspace.
        if (choiceText(*choice, QStringLiteral("kind")) == u"technician") {
            // Must come before the post, which uses the technician client as this call leaves it.
            // A refused address throws and ends in the catch below.
            services->useTechnicianOrigin(services->originText());
            // The parsed value is dropped, but reading it still matters: a body that is not JSON
            // throws and stops the sign-in.
            readAccountReply(co_await services->postTechnician(signInPath, json::sorted(body), accountRequestHeaders()));
            if (!services)
                co_return;
            co_await services->refreshTechnician();
            if (!services)
                co_return;
            // The refresh does not throw, so a missing profile is the only sign that it failed.
            if (!services->hasWorkerProfile()) {
                action.fail(services->technicianError());
                co_return;
            }
            const QUrl waiting = services->incomingLink();
            if (!waiting.isEmpty()) {
                co_await services->openWorkerLink(waiting);
                // Cleared only after the link has been opened; if opening throws, the link stays
                // waiting.
                if (services)
                    services->setIncomingLink({});
            }
        } else {
            readAccountReply(co_await services->postCompany(signInPath, json::sorted(body), accountRequestHeaders()));
            if (!services)
                co_return;
            co_await services->refreshCompany();
            if (!services)
                co_return;
            if (!services->hasCompanyUser()) {
                const QString message = services->companyMessage();
                // The workspace's own status text is preferred; the fixed sentence keeps the
                // failure from being shown blank.
                action.fail(message.isEmpty() ? QStringLiteral("Could not open company workspace.") : message);
                co_return;
            }
        }
        if (self())
            self()->finishSignedIn();
        action.succeed();
    } catch (const std::exception &failure) {
        action.fail(failure);
    }
}

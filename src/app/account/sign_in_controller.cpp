#include "app/account/sign_in_controller.h"

#include "app/diagnostics/application_info.h"
#include "foundation/model/company_roles.h"
#include "foundation/model/tarvel_error.h"

#include <QScopeGuard>
#include <QVariantMap>

namespace {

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

SignInController::SignInController(QObject *parent) : QObject(parent) {}

void SignInController::setServices(AccountServices *services)
{
    if (m_services == services)
        return;
    if (m_services)
        disconnect(m_services, nullptr, this, nullptr);
    m_services = services;
    if (m_services)
        connect(m_services, &AccountServices::incomingLinkChanged, this, &SignInController::offerWaitingInvitation);
    emit servicesChanged();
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

void SignInController::setFlow(const QString &flow)
{
    if (m_flow == flow)
        return;
    m_flow = flow;
    emit flowChanged();
}

void SignInController::setTechnicianLogin(bool shown)
{
    if (m_technicianLogin == shown)
        return;
    m_technicianLogin = shown;
    emit technicianLoginChanged();
}

void SignInController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void SignInController::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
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
    if (m_busy)
        return;
    if (m_email.trimmed().isEmpty() || m_password.isEmpty()) {
        setError(QStringLiteral("Enter your email address and password."));
        return;
    }
    std::optional<Record> chosen;
    if (choice >= 0 && choice < m_choices.size())
        chosen = m_choices.at(choice);
    setBusy(true);
    setError({});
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
    if (!m_services)
        return;
    const QUrl link = m_services->incomingLink();
    if (link.isEmpty())
        return;
    const QString text = link.toString(QUrl::FullyEncoded);
    // The link stays waiting: a technician sign-in opens whatever is still there.
    if (text.contains(QLatin1String("invite=")))
        setFlow(QStringLiteral("invitation|") + text);
}

QCoro::Task<> SignInController::signIn(std::optional<Record> choice)
{
    const Record body{
        {QStringLiteral("email"), m_email.trimmed().toLower()},
        {QStringLiteral("password"), m_password},
    };
    return run(this, m_services, body, std::move(choice));
}

void SignInController::finishSignedIn()
{
    setPassword({});
    setChoices({});
}

QCoro::Task<> SignInController::run(QPointer<SignInController> self, QPointer<AccountServices> services, Record body,
                                    std::optional<Record> choice)
{
    // However the sign-in ends, the screen is no longer busy.
    const auto idle = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    try {
        if (!services)
            co_return;

        if (!choice) {
            Record preview = body;
            preview.insert(QStringLiteral("preview"), true);
            const APIReply reply = co_await services->postCompany(signInPath, json::sorted(preview), accountRequestHeaders());
            const QList<Record> choices = previewChoices(readAccountReply(reply));
            if (choices.isEmpty())
                throw TarvelError::message(QStringLiteral("No company access is available."));
            if (choices.size() > 1) {
                if (self)
                    self->setChoices(choices);
                co_return;
            }
            choice = choices.constFirst();
        }

        body.insert(QStringLiteral("access_id"), choiceText(*choice, QStringLiteral("id")));
        if (choiceText(*choice, QStringLiteral("kind")) == u"technician") {
            services->useTechnicianOrigin(services->originText());
            readAccountReply(co_await services->postTechnician(signInPath, json::sorted(body), accountRequestHeaders()));
            if (!services)
                co_return;
            co_await services->refreshTechnician();
            if (!services)
                co_return;
            if (!services->hasWorkerProfile()) {
                if (self)
                    self->setError(services->technicianError());
                co_return;
            }
            const QUrl waiting = services->incomingLink();
            if (!waiting.isEmpty()) {
                co_await services->openWorkerLink(waiting);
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
                if (self)
                    self->setError(message.isEmpty() ? QStringLiteral("Could not open company workspace.") : message);
                co_return;
            }
        }
        if (self)
            self->finishSignedIn();
    } catch (const std::exception &failure) {
        if (self)
            self->setError(errorText(failure));
    }
}

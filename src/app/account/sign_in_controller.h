#pragma once

#include "app/account/account_services.h"
#include "foundation/model/json.h"
#include "ui/navigation.h"
#include "ui/screen_controller.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <optional>

// The company sign-in screen: e-mail and password, a preview of the accesses
// they open, a chooser when there are several, and the final sign-in on the
// company workspace's client, or on the technician workspace's for an access of
// the kind "technician". It never navigates: the root view follows the
// workspaces once a member or a worker is loaded.
//
// The sign-in runs to its end even when the screen has gone (the root view
// replaces it as soon as a workspace loads its user); only the screen's own
// state is then left alone.
class SignInController : public ScreenController, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(AccountServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
    // The navigation whose sheets the screen presents.
    Q_PROPERTY(Navigation *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
    // The accesses to choose from, in reply order: {"id", "company", "role"}
    // with the role's display label. Empty while the form is shown.
    Q_PROPERTY(QVariantList choices READ choiceRows NOTIFY choicesChanged)
    Q_PROPERTY(bool choosing READ choosing NOTIFY choicesChanged)
    Q_PROPERTY(QUrl privacyURL READ privacyURL CONSTANT)
    Q_PROPERTY(QUrl supportURL READ supportURL CONSTANT)

public:
    explicit SignInController(QObject *parent = nullptr);

    AccountServices *services() const { return m_services; }
    void setServices(AccountServices *services);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool showPassword() const { return m_showPassword; }
    void setShowPassword(bool show);
    Navigation *navigation() const { return m_navigation; }
    void setNavigation(Navigation *navigation);
    const QList<Record> &choiceList() const { return m_choices; }
    QVariantList choiceRows() const;
    bool choosing() const { return !m_choices.isEmpty(); }
    static QUrl privacyURL();
    static QUrl supportURL();

    // The sign-in button and the password field's return key (no choice, -1),
    // or a chooser row (its index). Validates, sets busy and starts the sign-in;
    // does nothing while busy.
    Q_INVOKABLE void submit(int choice = -1);
    // Back to the form: clears the choices, the password and the error.
    Q_INVOKABLE void useAnotherLogin();
    // Opens the account sheet for a waiting worker invitation link.
    Q_INVOKABLE void offerWaitingInvitation();
    // "Forgot password?", "Create a company", "Join a company", "Paste an
    // email link": the account sheet in that mode.
    Q_INVOKABLE void openAccountFlow(int mode);
    // "Open a site link": the technician access sheet.
    Q_INVOKABLE void openTechnicianAccess();

    // The sign-in itself: the preview without a choice, then the final sign-in.
    QCoro::Task<> signIn(std::optional<Record> choice);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void emailChanged();
    void passwordChanged();
    void showPasswordChanged();
    void navigationChanged();
    void choicesChanged();

private:
    static QCoro::Task<> run(ScreenAction action, QPointer<AccountServices> services, Record body,
                             std::optional<Record> choice);
    void setChoices(const QList<Record> &choices);
    void finishSignedIn();

    QPointer<AccountServices> m_services;
    QString m_email;
    QString m_password;
    bool m_showPassword = false;
    QPointer<Navigation> m_navigation;
    QList<Record> m_choices;
    bool m_complete = false;
};

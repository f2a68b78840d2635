#pragma once

#include "app/account/account_services.h"
#include "foundation/model/json.h"
#include "ui/screen_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <optional>

// The account sheet: sign-up, a password-reset request, an e-mail link
// (verification or new password) and joining a company by invitation, as a
// member or as a field worker. It is created with a mode and, optionally, a
// link to open at once (pendingLink).
//
// Passwords are sent as typed and never trimmed, logged or kept after a
// successful submission; every failure keeps every field, the password too, so
// the same action can be tried again.
class AccountFlowController : public ScreenController, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(AccountServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString pendingLink READ pendingLink WRITE setPendingLink NOTIFY modeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString company READ company WRITE setCompany NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY fieldsChanged)
    Q_PROPERTY(bool terms READ terms WRITE setTerms NOTIFY fieldsChanged)
    Q_PROPERTY(QString success READ success NOTIFY stateChanged)
    Q_PROPERTY(QString linkAction READ linkAction NOTIFY stateChanged)
    Q_PROPERTY(bool hasInvitation READ hasInvitation NOTIFY stateChanged)

    // Derived from the state above.
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY stateChanged)
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY stateChanged)
    Q_PROPERTY(bool hasExistingAccount READ hasExistingAccount NOTIFY stateChanged)
    Q_PROPERTY(bool linkEntry READ linkEntry NOTIFY stateChanged)
    Q_PROPERTY(QString invitationCompany READ invitationCompany NOTIFY stateChanged)
    Q_PROPERTY(QString invitationEmail READ invitationEmail NOTIFY stateChanged)
    Q_PROPERTY(QString invitationGuide READ invitationGuide NOTIFY stateChanged)
    Q_PROPERTY(bool asksInvitationName READ asksInvitationName NOTIFY stateChanged)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY stateChanged)
    Q_PROPERTY(bool offersResend READ offersResend NOTIFY stateChanged)
    Q_PROPERTY(QUrl serviceTermsURL READ serviceTermsURL CONSTANT)
    Q_PROPERTY(QUrl privacyURL READ privacyURL CONSTANT)

public:
    // Create a company, request a password reset, open an e-mail link, join a
    // company by invitation.
    enum Mode { SignUp, RequestReset, EmailLink, Invitation };
    Q_ENUM(Mode)

    explicit AccountFlowController(QObject *parent = nullptr);

    AccountServices *services() const { return m_services; }
    void setServices(AccountServices *services);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // A link to open as the sheet comes on screen; empty for none.
    QString pendingLink() const { return m_pendingLink; }
    void setPendingLink(const QString &link);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString company() const { return m_company; }
    void setCompany(const QString &company);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool showPassword() const { return m_showPassword; }
    void setShowPassword(bool show);
    QString link() const { return m_link; }
    void setLink(const QString &link);
    bool terms() const { return m_terms; }
    void setTerms(bool accepted);
    QString success() const { return m_success; }
    QString linkAction() const { return m_linkAction; }
    const std::optional<Record> &invitation() const { return m_invitation; }
    bool hasInvitation() const { return m_invitation.has_value(); }

    QString title() const;
    QString buttonTitle() const;
    bool needsPassword() const;
    bool hasExistingAccount() const;
    // The link must be entered and recognised before anything else.
    bool linkEntry() const;
    QString invitationCompany() const;
    QString invitationEmail() const;
    QString invitationGuide() const;
    bool asksInvitationName() const;
    QString passwordLabel() const;
    bool offersResend() const;
    static QUrl serviceTermsURL();
    static QUrl privacyURL();

    // The action button.
    QCoro::Task<> submit();
    // "Send the email again" from the confirmation.
    QCoro::Task<> resendVerification();
    // Opens the link given with the mode, if any; run when the form comes on screen.
    QCoro::Task<> openPendingLink();
    // Recognises `link`: an e-mail link sets linkAction; an invitation link
    // fetches the invitation's details.
    QCoro::Task<> openAccessLink();

    Q_INVOKABLE void startSubmit() { submit(); }
    Q_INVOKABLE void startResend() { resendVerification(); }
    // "Correct my email address": back to the form as it was.
    Q_INVOKABLE void correctEmail();

    // The link address rule: the trimmed text must parse as a link with a host
    // and without user or password, on one of `hosts` exactly as written (no
    // case folding), over "https" ("http" only for a loopback host). Returns the
    // link; throws TarvelError
    // "Use the private invitation or email link from Pellard Tarvel." otherwise.
    static QUrl checkLinkHost(const QString &link, const QStringList &hosts);
    // The host of an address as it is written (IPv6 without its brackets);
    // empty when the address has no authority.
    static QString writtenHost(const QString &address);
    // The hosts links may come from: the application's web host, the maker's
    // web domain and the configured server origin's host.
    QStringList linkHosts() const;
    // A password of at least 12 user-perceived characters.
    static bool isLongEnough(const QString &password);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void modeChanged();
    void fieldsChanged();
    void stateChanged();
    // The sheet asks to be closed.
    void closeRequested();

private:
    void setSuccess(const QString &success);
    void setLinkAction(const QString &action);
    void adoptInvitation(const Record &details);
    QString invitationText(const QString &key) const;

    QPointer<AccountServices> m_services;
    Mode m_mode = SignUp;
    QString m_pendingLink;
    QString m_name;
    QString m_email;
    QString m_company;
    QString m_password;
    bool m_showPassword = false;
    QString m_link;
    std::optional<Record> m_invitation;
    QString m_linkAction;
    bool m_terms = false;
    QString m_success;
};

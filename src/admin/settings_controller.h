#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/mutation_ticket.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "workspace/workspace.h"

// The "Account & settings" screen: who is signed in, the password change,
// sign-out (with or without discarding unconfirmed work) and, for
// administrators and managers, the company's costing rules and work
// categories, saved through the workspace under one idempotency ticket.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Workspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString nameText READ nameText NOTIFY accountChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY accountChanged)
    Q_PROPERTY(QString roleText READ roleText NOTIFY accountChanged)
    Q_PROPERTY(bool showsCompanySettings READ showsCompanySettings NOTIFY accountChanged)
    Q_PROPERTY(bool offersDiscard READ offersDiscard NOTIFY queueChanged)
    Q_PROPERTY(bool discardEnabled READ discardEnabled NOTIFY queueChanged)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY passwordChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool canChangePassword READ canChangePassword NOTIFY passwordChanged)
    // Entries {key, label} of the rule fields, in order.
    Q_PROPERTY(QVariantList ruleFields READ ruleFields CONSTANT)
    // The display text of every rule, by key.
    Q_PROPERTY(QVariantMap ruleTexts READ ruleTexts NOTIFY rulesChanged)
    Q_PROPERTY(QString categories READ categories WRITE setCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QUrl supportURL READ supportURL CONSTANT)
    Q_PROPERTY(QUrl privacyURL READ privacyURL CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY outcomeChanged)
    Q_PROPERTY(QString success READ success NOTIFY outcomeChanged)

public:
    explicit SettingsController(QObject *parent = nullptr);

    Workspace *workspace() const { return m_workspace; }
    void setWorkspace(Workspace *workspace);
    QString nameText() const;
    QString emailText() const;
    QString roleText() const;
    bool showsCompanySettings() const;
    bool offersDiscard() const;
    bool discardEnabled() const;
    QString current() const { return m_current; }
    void setCurrent(const QString &current);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool canChangePassword() const;
    static QVariantList ruleFields();
    QVariantMap ruleTexts() const;
    const QMap<QString, JSONValue> &rules() const { return m_rules; }
    QString categories() const { return m_categories; }
    void setCategories(const QString &categories);
    // "Version 1.0 (1) · Linux", from the application's version and build.
    static QString versionText();
    static QUrl supportURL();
    static QUrl privacyURL();
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString success() const { return m_success; }

    // The costing rule keys shown, and the label of a key.
    static const QStringList &costingRuleKeys();
    static QString ruleLabel(const QString &key);
    // The "settings" record a rules save sends; throws "Enter valid numbers
    // for all rules." when a shown rule is not a finite number.
    Record rulesRecord() const;
    // The work category names of the editor text, in order, without empty lines.
    static QStringList categoryNames(const QString &text);

    Q_INVOKABLE void loadSettings();
    Q_INVOKABLE void setRuleText(const QString &key, const QString &text);
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void saveRules();
    Q_INVOKABLE void saveCategories();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void discardWorkAndSignOut();

signals:
    void workspaceChanged();
    void accountChanged();
    void queueChanged();
    void passwordChanged();
    void rulesChanged();
    void categoriesChanged();
    void busyChanged();
    void outcomeChanged();

private:
    using Operation = std::function<QCoro::Task<void>(SettingsController *self)>;
    void run(Operation operation);
    static QCoro::Task<> runOperation(QPointer<SettingsController> self, Operation operation);
    static QCoro::Task<> runSignOut(QPointer<Workspace> workspace, bool discardFirst);
    void setBusy(bool busy);
    void setOutcome(const QString &error, const QString &success);

    QPointer<Workspace> m_workspace;
    QString m_current;
    QString m_password;
    QMap<QString, JSONValue> m_rules;
    QString m_categories;
    bool m_busy = false;
    QString m_error;
    QString m_success;
    MutationTicket m_ticket;
    QList<QMetaObject::Connection> m_connections;
};

#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"

#include "ui/row_model.h"
#include "foundation/model/json.h"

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
class SettingsController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nameText READ nameText NOTIFY accountChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY accountChanged)
    Q_PROPERTY(QString roleText READ roleText NOTIFY accountChanged)
    Q_PROPERTY(bool showsCompanySettings READ showsCompanySettings NOTIFY accountChanged)
    Q_PROPERTY(bool offersDiscard READ offersDiscard NOTIFY queueChanged)
    Q_PROPERTY(bool discardEnabled READ discardEnabled NOTIFY queueChanged)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY passwordChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // Each change: not while an action runs, nor once it went through until
    // what it sends changes.
    Q_PROPERTY(bool canChangePassword READ canChangePassword NOTIFY actionsChanged)
    Q_PROPERTY(bool canSaveRules READ canSaveRules NOTIFY actionsChanged)
    Q_PROPERTY(bool canSaveCategories READ canSaveCategories NOTIFY actionsChanged)
    // Entries {key, label} of the rule fields, in order.
    Q_PROPERTY(RowModel *ruleFields READ ruleFields CONSTANT)
    // The display text of every rule, by key.
    Q_PROPERTY(QVariantMap ruleTexts READ ruleTexts NOTIFY rulesChanged)
    Q_PROPERTY(QString categories READ categories WRITE setCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QUrl supportURL READ supportURL CONSTANT)
    Q_PROPERTY(QUrl privacyURL READ privacyURL CONSTANT)
    // The sentence of the last action that went well; cleared when the next starts.
    Q_PROPERTY(QString success READ success NOTIFY successChanged)

public:
    explicit SettingsController(QObject *parent = nullptr);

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
    bool canSaveRules() const;
    bool canSaveCategories() const;
    RowModel *ruleFields() const { return m_ruleFields; }
    QVariantMap ruleTexts() const;
    const QMap<QString, JSONValue> &rules() const { return m_rules; }
    QString categories() const { return m_categories; }
    void setCategories(const QString &categories);
    // "Version 1.0 (1) · Linux", from the application's version and build.
    static QString versionText();
    static QUrl supportURL();
    static QUrl privacyURL();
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
    void accountChanged();
    void queueChanged();
    void passwordChanged();
    void rulesChanged();
    void categoriesChanged();
    void successChanged();
    void actionsChanged();

protected:
    // The password change counts both passwords, the rules their texts, the
    // categories their names.
    QVariant actionValues(const QString &action) const override;

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    // One action's work; `guard` turns stale once the screen is gone or the
    // workspace moved on.
    using Operation = std::function<QCoro::Task<void>(SettingsController *self, const ScreenGuard &guard)>;
    // Runs it as the screen's action sending `change` (nothing while that
    // change is done).
    void run(const QString &change, Operation operation);
    static QCoro::Task<> runOperation(ScreenAction action, Operation operation);
    static QCoro::Task<> runSignOut(QPointer<Workspace> workspace, bool discardFirst);
    void setSuccess(const QString &success);

    QString m_current;
    QString m_password;
    QMap<QString, JSONValue> m_rules;
    QString m_categories;
    QString m_success;
    // Rows: key, label; one per costing rule.
    RowModel *m_ruleFields;
};

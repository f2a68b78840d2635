/*
 * Drives the settings screen: account texts, password change, costing rules, work categories and
 * signing out. loadSettings copies the workspace's modules into editable fields, and the save
 * methods turn those back into records. The password change and both saves pass through run(),
 * which begins an action and clears the old success message, and runOperation(), which reports the
 * outcome. Signing out takes no action and works on the workspace alone.
 */
#include "admin/settings_controller.h"

#include "admin/admin_request.h"
#include "foundation/model/company_roles.h"
#include "foundation/model/application_info.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace.h"

#include <QJsonArray>
#include <QRegularExpression>

SettingsController::SettingsController(QObject *parent)
    : WorkspaceScreen(parent), m_ruleFields(new RowModel({"key", "label"}, this))
{
    // Whether a change may be sent depends on its fields as well as on busy() and done(), so all
    // of these lead to actionsChanged. There are two loops because member pointers of different
    // classes do not fit one initializer list.
    for (auto signal : {&SettingsController::passwordChanged, &SettingsController::rulesChanged,
                        &SettingsController::categoriesChanged})
        connect(this, signal, this, &SettingsController::actionsChanged);
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &SettingsController::actionsChanged);
    QList<QVariantMap> fields;
    for (const QString &key : costingRuleKeys())
        fields.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), ruleLabel(key)}});
    // The fields are set once, as the keys are fixed; the values are looked up by key through
    // ruleTexts.
    m_ruleFields->setRows(std::move(fields));
}

void SettingsController::followWorkspace(Workspace *workspace)
{
    followAccess(workspace, this, &SettingsController::accountChanged);
    if (workspace) {
        for (auto signal : {&Workspace::submissionsChanged, &Workspace::flushingChanged})
            connect(workspace, signal, this, &SettingsController::queueChanged);
    }
}

void SettingsController::refreshFromWorkspace()
{
    emit accountChanged();
    emit queueChanged();
}

QString SettingsController::nameText() const
{
    return m_workspace && m_workspace->user() ? m_workspace->user()->name : QString();
}

QString SettingsController::emailText() const
{
    return m_workspace && m_workspace->user() ? m_workspace->user()->email : QString();
}

QString SettingsController::roleText() const
{
    return m_workspace && m_workspace->user() ? capitalizedWords(m_workspace->user()->role) : QString();
}

bool SettingsController::showsCompanySettings() const
{
    // A managing role is not enough: the workspace must also accept writes.
    return m_workspace && m_workspace->user() && managesCompany(m_workspace->user()->role) && m_workspace->canWrite();
}

bool SettingsController::offersDiscard() const
{
    return m_workspace && m_workspace->unconfirmedCount() >= 1;
}

bool SettingsController::discardEnabled() const
{
    // Work cannot be discarded while the workspace is flushing it.
    return m_workspace && !m_workspace->flushing();
}

void SettingsController::setCurrent(const QString &current)
{
    if (m_current == current)
        return;
    m_current = current;
    emit passwordChanged();
}

void SettingsController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
}

namespace {

// The screen's changes, each done on its own.
const QString passwordAction = QStringLiteral("password");
const QString rulesAction = QStringLiteral("rules");
const QString categoriesAction = QStringLiteral("categories");

// User-perceived characters (grapheme clusters), not code units.
qsizetype perceivedLength(const QString &text)
{
    // \X matches one whole cluster: an "e" followed by a combining accent counts as 1, where
    // size() would give 2.
    static const QRegularExpression cluster(QStringLiteral("\\X"));
    qsizetype count = 0;
    for (auto it = cluster.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

bool SettingsController::canChangePassword() const
{
    // Twelve perceived characters are the minimum, so eleven letters with an accent combined onto
    // one of them still count as eleven and are refused.
    return !busy() && !done(passwordAction) && !m_current.isEmpty() && perceivedLength(m_password) >= 12;
}

bool SettingsController::canSaveRules() const
{
    return !busy() && !done(rulesAction);
}

bool SettingsController::canSaveCategories() const
{
    return !busy() && !done(categoriesAction);
}

QVariant SettingsController::actionValues(const QString &action) const
{
    // Each change answers with its own values only, so editing the categories does not alter those
    // of the rules. Categories are taken as the parsed list, in which an extra blank line makes no
    // difference.
    if (action == passwordAction)
        return QVariantList{m_current, m_password};
    if (action == rulesAction)
        return ruleTexts();
    if (action == categoriesAction)
        return categoryNames(m_categories);
    return WorkspaceScreen::actionValues(action);
}

const QStringList &SettingsController::costingRuleKeys()
{
    // The order here is the order of the fields on screen, and rulesRecord converts exactly these
    // keys to numbers.
    static const QStringList keys{QStringLiteral("overtime_after"), QStringLiteral("overtime_multiplier"),
                                  QStringLiteral("minimum_productivity_hours"),
                                  QStringLiteral("minimum_productivity_records")};
    return keys;
}

QString SettingsController::ruleLabel(const QString &key)
{
    // replace() works in place, hence the copy: "overtime_after" becomes "overtime after" before
    // it is capitalized.
    return capitalizedWords(QString(key).replace(u'_', u' '));
}

QVariantMap SettingsController::ruleTexts() const
{
    QVariantMap texts;
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it)
        texts.insert(it.key(), json::text(it.value()));
    return texts;
}

void SettingsController::setRuleText(const QString &key, const QString &text)
{
    if (m_rules.contains(key) && m_rules.value(key) == JSONValue(text))
        return;
    // An edit stores text even where a number was loaded; rulesRecord reads both through their
    // text.
    m_rules.insert(key, text);
    emit rulesChanged();
}

void SettingsController::setCategories(const QString &categories)
{
    if (m_categories == categories)
        return;
    m_categories = categories;
    emit categoriesChanged();
}

QString SettingsController::versionText()
{
    // Each part falls back on its own, so with neither known the text begins "Version 1.0 (1)".
    const QString version = applicationVersion().isEmpty() ? QStringLiteral("1.0") : applicationVersion();
    const QString build = applicationBuild().isEmpty() ? QStringLiteral("1") : applicationBuild();
    return QStringLiteral("Version ") + version + QStringLiteral(" (") + build + QStringLiteral(") · ")
        + systemTitle();
}

QUrl SettingsController::supportURL()
{
    return QUrl(QStringLiteral("mailto:") + supportEmailAddress());
}

QUrl SettingsController::privacyURL()
{
    return privacyPolicyURL();
}

void SettingsController::setSuccess(const QString &success)
{
    if (m_success == success)
        return;
    m_success = success;
    emit successChanged();
}

void SettingsController::loadSettings()
{
    // Loading replaces unsaved edits, and clearing first keeps keys of earlier settings from
    // surviving. Without a workspace both rules and categories end up empty.
    m_rules.clear();
    QStringList lines;
    if (m_workspace) {
        const Record settings = m_workspace->module(QStringLiteral("settings")).toObject();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            m_rules.insert(it.key(), it.value());
        for (const QJsonValue &value : m_workspace->module(QStringLiteral("activity_categories")).toArray())
            lines.append(json::text(value));
    }
    emit rulesChanged();
    // One category per line, the form categoryNames splits again.
    setCategories(lines.join(u'\n'));
}

Record SettingsController::rulesRecord() const
{
    // A field text "8" leaves as the number 8. The first text that is no number throws, so a
    // partly converted record is never returned. A rule that was neither loaded nor typed is
    // simply absent.
    Record record;
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        // Members this version shows no field for go back as the service sent them.
        if (!costingRuleKeys().contains(it.key())) {
            record.insert(it.key(), it.value());
            continue;
        }
        bool ok = false;
        const double number = parseNumberText(json::text(it.value()), &ok);
        if (!ok)
            throw TarvelError::message(QStringLiteral("Enter valid numbers for all rules."));
        record.insert(it.key(), number);
    }
    return record;
}

QStringList SettingsController::categoryNames(const QString &text)
{
    // Any line break separates names, so "\r\n" splits twice and the empty piece between is
    // dropped.
    static const QRegularExpression separator(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    static const QRegularExpression edges(QStringLiteral("^[\\s\\p{Zs}]+|[\\s\\p{Zs}]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QStringList names;
    // "Framing\r\n  Roofing \n" gives "Framing" and "Roofing". Spaces inside a name stay, as do
    // order and duplicates.
    for (QString piece : text.split(separator)) {
        piece.remove(edges);
        if (!piece.isEmpty())
            names.append(piece);
    }
    return names;
}

void SettingsController::run(const QString &change, Operation operation)
{
    // When no action is granted, nothing runs and the earlier success message stays.
    auto action = beginAction(change);
    if (!action)
        return;
    setSuccess({});
    runOperation(std::move(*action), std::move(operation));
}

QCoro::Task<> SettingsController::runOperation(ScreenAction action, Operation operation)
{
    try {
        // The operation holds the action by reference as its guard; both live in this coroutine's
        // frame until the wait is over.
        co_await operation(static_cast<SettingsController *>(action.screen()), action);
        action.succeed();
    } catch (const std::exception &failure) {
        action.fail(failure);
    }
}

void SettingsController::changePassword()
{
    if (!canChangePassword())
        return;
    run(passwordAction, [](SettingsController *self, const ScreenGuard &guard) -> QCoro::Task<void> {
        // Workspace, company and account are read before the request, because afterwards the
        // screen may be gone or another account signed in.
        QPointer<Workspace> workspace = self->m_workspace;
        const Record body{{QStringLiteral("current"), self->m_current}, {QStringLiteral("password"), self->m_password}};
        std::optional<QString> company;
        if (workspace && workspace->user())
            company = workspace->user()->company_id;
        const std::optional<QString> account = signedInAccount(workspace);
        // If this throws, the typed passwords stay in the form and nobody is signed out.
        co_await sendAdminRequest(workspace ? workspace->client() : nullptr, QStringLiteral("/api/password"),
                                  QStringLiteral("POST"), body, company);
        if (!guard.stale()) {
            self->setCurrent({});
            self->setPassword({});
        }
        // The old password no longer holds: the session of the account that
        // changed it ends, even when the screen has gone meanwhile.
        co_await signOutAccount(workspace, account);
    });
}

void SettingsController::saveRules()
{
    run(rulesAction, [](SettingsController *self, const ScreenGuard &guard) -> QCoro::Task<void> {
        QPointer<Workspace> workspace = self->m_workspace;
        // Built first, so an invalid number throws before a key is issued or anything is sent.
        const Record record = self->rulesRecord();
        const QString key = self->issueKey(rulesAction, record);
        if (!workspace)
            throw TarvelError::message(QStringLiteral("Sign in to continue."));
        co_await workspace->save(QStringLiteral("settings"), QStringLiteral("save"), record, key);
        // The save stands even if the screen has gone; only the message needs it alive.
        if (!guard.stale())
            self->setSuccess(QStringLiteral("Rules saved. Existing time-entry snapshots are retained."));
    });
}

void SettingsController::saveCategories()
{
    run(categoriesAction, [](SettingsController *self, const ScreenGuard &guard) -> QCoro::Task<void> {
        QPointer<Workspace> workspace = self->m_workspace;
        // The key and the request both use the parsed names; an empty text is saved as an empty
        // list.
        const Record record{{QStringLiteral("names"), QJsonArray::fromStringList(categoryNames(self->m_categories))}};
        const QString key = self->issueKey(categoriesAction, record);
        if (!workspace)
            throw TarvelError::message(QStringLiteral("Sign in to continue."));
        co_await workspace->save(QStringLiteral("activity_categories"), QStringLiteral("save"), record, key);
        if (!guard.stale())
            self->setSuccess(QStringLiteral("Work categories saved."));
    });
}

void SettingsController::signOut()
{
    runSignOut(m_workspace, false);
}

void SettingsController::discardWorkAndSignOut()
{
    runSignOut(m_workspace, true);
}

QCoro::Task<> SettingsController::runSignOut(QPointer<Workspace> workspace, bool discardFirst)
{
    if (!workspace)
        co_return;
    // A discard that reports false cancels the sign-out, so the user stays signed in with the work
    // still queued. A plain sign-out skips this wait.
    if (discardFirst && !co_await workspace->discardUnconfirmedWork())
        co_return;
    // The workspace may have been destroyed during the discard, so the pointer is tested again.
    if (workspace)
        co_await workspace->signOut();
}

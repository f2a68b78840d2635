/*
 * Runs the attendance, roll call and alert forms of the selected site. Synced records flow through
 * update() into three row lists, which are rebuilt whenever the workspace or the busy state
 * changes. A change starts in one of the task methods, which checks the form or finds the record,
 * builds the body and passes it to send(). That posts it, clears the form through a callback and
 * refreshes the workspace. The lists are not edited locally: a new sign-in, mark or alert appears
 * once it is among the workspace's records.
 */
#include "site_safety_operations_controller.h"

#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "safety_request.h"
#include "ui/row_model.h"
#include "workspace/workspace.h"

namespace {

const QString attendancePath = QStringLiteral("/api/site-attendance");
const QString operationsPath = QStringLiteral("/api/site-safety-ops");
const QString unreadableRevisionText
    = QStringLiteral("This roll call’s revision cannot be read. Refresh Safety before closing it.");

// Text made only of spaces does not count as filled. The test trims a copy, so " Ann " passes and
// is sent with its spaces.
bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// The screen's forms, each sent on its own.
const QString signInAction = QStringLiteral("sign in");
// These names tie a form together: the same one must be used in its can-method, in actionValues()
// and in the call to send().
const QString startAction = QStringLiteral("start roll call");
const QString addAction = QStringLiteral("add person");
const QString closeAction = QStringLiteral("close roll call");
const QString alertAction = QStringLiteral("alert");

} // namespace

// The order here is the order of each person's marks. The texts are compared with the stored
// "state", so their spelling must match the records exactly.
const QStringList SiteSafetyOperationsController::rollCallStates{
    QStringLiteral("Accounted for"), QStringLiteral("Needs assistance"), QStringLiteral("Unconfirmed")};

SiteSafetyOperationsController::SiteSafetyOperationsController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_signIns(new RowModel({"rowId", "name", "organisation", "signOutLabel"}, this))
    , m_people(new RowModel({"rowId", "heading", "state", "marks"}, this))
    , m_alerts(new RowModel({"rowId", "title", "message", "closeLabel"}, this))
{
    // The people rows carry an "enabled" value that depends on busy(), so a busy change has to
    // rebuild them. A done change touches only the can-methods, for which formChanged is enough.
    connect(this, &ScreenController::busyChanged, this, &SiteSafetyOperationsController::update);
    connect(this, &ScreenController::doneChanged, this, &SiteSafetyOperationsController::formChanged);
}

SiteSafetyOperationsController::~SiteSafetyOperationsController() = default;

void SiteSafetyOperationsController::refreshFromWorkspace()
{
    update();
}

// Shared by the form's setters. Setting equal text emits nothing, so clearing an already empty
// field is silent.
void SiteSafetyOperationsController::setText(QString &member, const QString &text)
{
    if (member == text)
        return;
    member = text;
    emit formChanged();
}

void SiteSafetyOperationsController::setReason(const QString &text) { setText(m_reason, text); }
void SiteSafetyOperationsController::setPerson(const QString &text) { setText(m_person, text); }
void SiteSafetyOperationsController::setOrganisation(const QString &text) { setText(m_organisation, text); }
void SiteSafetyOperationsController::setOutcome(const QString &text) { setText(m_outcome, text); }
void SiteSafetyOperationsController::setTitle(const QString &text) { setText(m_title, text); }
void SiteSafetyOperationsController::setMessage(const QString &text) { setText(m_message, text); }

QString SiteSafetyOperationsController::site() const
{
    return m_workspace ? m_workspace->selectedProject() : QString();
}

bool SiteSafetyOperationsController::online() const
{
    return m_workspace && m_workspace->online();
}

// Without a workspace or a signed-in user the screen counts as read-only, so callers need no
// separate null check. Of the roles, only "viewer" is refused here.
bool SiteSafetyOperationsController::readOnly() const
{
    return !m_workspace || !m_workspace->user() || m_workspace->user()->role == QLatin1String("viewer");
}

// False while an action runs, which keeps a second change from starting before the first has
// ended.
bool SiteSafetyOperationsController::canWrite() const
{
    return online() && !readOnly() && !busy();
}

QList<Record> SiteSafetyOperationsController::siteRows(const QString &module, const char *projectKey) const
{
    QList<Record> rows;
    // With no site selected the result is empty. Without this test, records whose project field
    // reads as empty would match the empty site.
    if (!m_workspace || site().isEmpty())
        return rows;
    for (const Record &row : m_workspace->records(module, true))
        if (fieldText(row, QLatin1String(projectKey)) == site())
            rows.append(row);
    return rows;
}

// Looks through the whole module by id, not just the selected site's rows, and reads the
// workspace's present copy. Tasks use it so that the timestamps they send come from the stored
// record rather than from a list row.
std::optional<Record> SiteSafetyOperationsController::row(const QString &module, const QString &id) const
{
    if (!m_workspace)
        return std::nullopt;
    for (const Record &row : m_workspace->records(module, true))
        if (recordID(row) == id)
            return row;
    return std::nullopt;
}

// The first of the site's roll calls whose "closed_at" reads as empty. If several are open,
// workspace order decides, and the heading, the people list and the changes all use that same one.
std::optional<Record> SiteSafetyOperationsController::openEvacuation() const
{
    for (const Record &rollCall : siteRows(QStringLiteral("evacuations")))
        if (fieldText(rollCall, QStringLiteral("closed_at")).isEmpty())
            return rollCall;
    return std::nullopt;
}

QString SiteSafetyOperationsController::rollCallHeading() const
{
    const std::optional<Record> rollCall = openEvacuation();
    return rollCall ? joinShown({QStringLiteral("Open"), fieldText(*rollCall, QStringLiteral("reason"))}) : QString();
}

// Rebuilds all three lists from the workspace's records, then announces both signals, because the
// can-methods depend on the workspace as well as on the typed text.
void SiteSafetyOperationsController::update()
{
    QList<QVariantMap> signIns;
    for (const Record &row : siteRows(QStringLiteral("site_sign_ins"))) {
        // A record with a sign-out time stays in the workspace but leaves this list, which shows
        // only people still on site.
        if (!fieldText(row, QStringLiteral("signed_out_at")).isEmpty())
            continue;
        const QString name = fieldText(row, QStringLiteral("person_name"));
        signIns.append({{QStringLiteral("rowId"), recordID(row)},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("organisation"), fieldText(row, QStringLiteral("organisation"))},
                        {QStringLiteral("signOutLabel"), QStringLiteral("Sign out ") + name}});
    }
    m_signIns->setRows(signIns);

    QList<QVariantMap> people;
    if (const std::optional<Record> rollCall = openEvacuation()) {
        const QString rollCallID = recordID(*rollCall);
        // The workspace needs no null check here: openEvacuation() yields a record only when there
        // is one. People are matched by their roll call's id, not by site.
        for (const Record &person : m_workspace->records(QStringLiteral("evacuation_people"), true)) {
            if (fieldText(person, QStringLiteral("evacuation_id")) != rollCallID)
                continue;
            const QString name = fieldText(person, QStringLiteral("person_name"));
            const QString state = fieldText(person, QStringLiteral("state"));
            QVariantList marks;
            // Each person gets one mark per state, and the one they already have is disabled. For
            // someone "Unconfirmed", a writer can choose "Accounted for" or "Needs assistance".
            for (const QString &mark : rollCallStates)
                marks.append(QVariantMap{{QStringLiteral("state"), mark},
                                         {QStringLiteral("label"), joinShown({mark, name})},
                                         {QStringLiteral("enabled"), canWrite() && state != mark}});
            people.append({{QStringLiteral("rowId"), recordID(person)},
                           {QStringLiteral("heading"),
                            joinShown({name, fieldText(person, QStringLiteral("organisation"))})},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("marks"), marks}});
        }
    }
    m_people->setRows(people);

    QList<QVariantMap> alerts;
    for (const Record &alert : siteRows(QStringLiteral("site_alerts"))) {
        if (!fieldText(alert, QStringLiteral("closed_at")).isEmpty())
            continue;
        const QString title = fieldText(alert, QStringLiteral("title"));
        alerts.append({{QStringLiteral("rowId"), recordID(alert)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("message"), fieldText(alert, QStringLiteral("message"))},
                       {QStringLiteral("closeLabel"), joinShown({QStringLiteral("Close alert"), title})}});
    }
    m_alerts->setRows(alerts);
    compareForm();
    emit changed();
    emit formChanged();
}

// Recording a sign-in and adding a person to the roll call read the same two fields, but each has
// its own done state, so finishing one does not by itself mark the other as done.
bool SiteSafetyOperationsController::canRecordSignIn() const
{
    return canWrite() && filled(m_person) && filled(m_organisation) && !done(signInAction);
}

bool SiteSafetyOperationsController::canStartRollCall() const
{
    return canWrite() && filled(m_reason) && !done(startAction);
}

// Does not ask whether a roll call is open; addMissingPersonTask() looks for one and sends nothing
// without it.
bool SiteSafetyOperationsController::canAddPerson() const
{
    return canWrite() && filled(m_person) && filled(m_organisation) && !done(addAction);
}

bool SiteSafetyOperationsController::canCloseRollCall() const
{
    return canWrite() && filled(m_outcome) && !done(closeAction);
}

bool SiteSafetyOperationsController::canPublishAlert() const
{
    return canWrite() && filled(m_title) && filled(m_message) && !done(alertAction);
}

// Names a change to one row and remembers which record it concerns, so actionValues() can find it
// later. Signing out record 17 gives "sign out 17", stored with its module and id. It must run
// before send() begins the action, which it does as an argument of that call.
QString SiteSafetyOperationsController::rowAction(const QString &verb, const QString &module, const QString &id)
{
    const QString action = verb + QLatin1Char(' ') + id;
    m_rowActions.insert(action, {module, id});
    return action;
}

// Gives the values that identify what an action would send. Forms list the site and their fields;
// row changes use the stored record itself. A new input to a request body belongs here too, or a
// change to it would go unnoticed.
QVariant SiteSafetyOperationsController::actionValues(const QString &action) const
{
    // Adding and closing include the open roll call's id, so the same person or outcome under
    // another roll call counts as different values. With none open the id is empty.
    const auto openID = [this] {
        const std::optional<Record> rollCall = openEvacuation();
        return rollCall ? recordID(*rollCall) : QString();
    };
    if (action == signInAction)
        return QVariantList{site(), m_person, m_organisation};
    if (action == addAction)
        return QVariantList{site(), openID(), m_person, m_organisation};
    if (action == startAction)
        return QVariantList{site(), m_reason};
    if (action == closeAction)
        return QVariantList{site(), openID(), m_outcome};
    if (action == alertAction)
        return QVariantList{site(), m_title, m_message};
    const auto acted = m_rowActions.constFind(action);
    if (acted == m_rowActions.cend())
        return WorkspaceScreen::actionValues(action);
    // "updated_at" is dropped so that a record whose timestamp alone moved still gives equal
    // values. A record no longer in the workspace gives an invalid value.
    std::optional<Record> stored = row(acted->first, acted->second);
    if (stored)
        stored->remove(QStringLiteral("updated_at"));
    return stored ? QVariant(*stored) : QVariant();
}

// The path every change takes. The parameters are held by value because the coroutine suspends
// while posting and refreshing, and references to a caller's temporaries could dangle by then.
QCoro::Task<void> SiteSafetyOperationsController::send(QString action, QString path, Record body,
                                                       std::function<void()> after)
{
    // Checked before beginAction(), since canWrite() is false once the screen is busy. Row changes
    // have no can-method of their own, so this is where a viewer, an offline screen or a running
    // action stops them.
    if (!m_workspace || !m_workspace->user() || !canWrite())
        co_return;
    std::optional<ScreenAction> running = beginAction(action);
    if (!running)
        co_return;
    try {
        // The key is issued from the action and the exact body to be posted. Anything thrown by
        // the key, the post or the refresh ends in fail(). When the post fails, the callback has
        // not run, so the typed text stays in the form.
        const QString key = issueKey(action, body);
        co_await safetyrequest::postJSON(m_workspace, path, body, key, safetyrequest::Reply::EmptyOrJson);
        co_await safetyrequest::finishChange(*running, m_workspace, std::move(after));
    } catch (const std::exception &failure) {
        running->fail(failure);
    }
}

QCoro::Task<void> SiteSafetyOperationsController::recordSignInTask()
{
    if (!canRecordSignIn())
        co_return;
    const Record body{{QStringLiteral("action"), QStringLiteral("in")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("person_name"), m_person},
                      {QStringLiteral("organisation"), m_organisation}};
    // The callback clears the fields only after the post succeeded and if the screen has not moved
    // on. The body was built beforehand, so clearing them cannot alter what is sent.
    co_await send(signInAction, attendancePath, body,
                  [this] {
                      setPerson({});
                      setOrganisation({});
                  });
}

QCoro::Task<void> SiteSafetyOperationsController::signOutTask(QString signInID)
{
    const std::optional<Record> signIn = row(QStringLiteral("site_sign_ins"), signInID);
    if (!signIn)
        co_return;
    // Only "worker" and "visitor" are passed on as stored; an empty or different source is sent as
    // "manual".
    const QString source = fieldText(*signIn, QStringLiteral("source"));
    const Record body{{QStringLiteral("action"), QStringLiteral("out")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("id"), recordID(*signIn)},
                      {QStringLiteral("signed_in_at"), fieldText(*signIn, QStringLiteral("signed_in_at"))},
                      {QStringLiteral("source"), source == QLatin1String("worker") || source == QLatin1String("visitor")
                                                     ? source
                                                     : QStringLiteral("manual")}};
    co_await send(rowAction(QStringLiteral("sign out"), QStringLiteral("site_sign_ins"), signInID), attendancePath,
                  body, {});
}

QCoro::Task<void> SiteSafetyOperationsController::startRollCallTask()
{
    if (!canStartRollCall())
        co_return;
    const Record body{{QStringLiteral("action"), QStringLiteral("start")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("reason"), m_reason}};
    co_await send(startAction, operationsPath, body, [this] { setReason({}); });
}

// The roll call is looked up again when the task starts, so the person joins the one open now.
QCoro::Task<void> SiteSafetyOperationsController::addMissingPersonTask()
{
    if (!canAddPerson())
        co_return;
    const std::optional<Record> rollCall = openEvacuation();
    if (!rollCall)
        co_return;
    const Record body{{QStringLiteral("action"), QStringLiteral("add")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("evacuation_id"), recordID(*rollCall)},
                      {QStringLiteral("person_name"), m_person},
                      {QStringLiteral("organisation"), m_organisation}};
    co_await send(addAction, operationsPath, body,
                  [this] {
                      setPerson({});
                      setOrganisation({});
                  });
}

// Needs both an open roll call and the stored person; if a refresh has removed either, nothing is
// sent. The state becomes part of the action's name, so marking person 17 "Unconfirmed" and "Needs
// assistance" are two separate actions.
QCoro::Task<void> SiteSafetyOperationsController::markPersonTask(QString personID, QString state)
{
    const std::optional<Record> rollCall = openEvacuation();
    const std::optional<Record> person = row(QStringLiteral("evacuation_people"), personID);
    if (!rollCall || !person)
        co_return;
    const Record body{{QStringLiteral("action"), QStringLiteral("mark")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("evacuation_id"), recordID(*rollCall)},
                      {QStringLiteral("person_id"), recordID(*person)},
                      {QStringLiteral("expected_updated_at"), fieldText(*person, QStringLiteral("updated_at"))},
                      {QStringLiteral("state"), state},
                      {QStringLiteral("note"), QString()}};
    co_await send(rowAction(QStringLiteral("mark ") + state, QStringLiteral("evacuation_people"), personID),
                  operationsPath, body, {});
}

QCoro::Task<void> SiteSafetyOperationsController::closeRollCallTask()
{
    if (!canCloseRollCall())
        co_return;
    const std::optional<Record> rollCall = openEvacuation();
    if (!rollCall)
        co_return;
    // A roll call without a revision is closed as revision 0; one whose
    // revision is there but cannot be read is not closed on a guess.
    const QString revisionKey = QStringLiteral("revision");
    // The number is read only when the key is present, so an empty result below can only mean an
    // unreadable value. A stored 4 is sent as 4, and a missing key as 0.
    const std::optional<double> revision = rollCall->contains(revisionKey)
        ? readableFieldNumber(*rollCall, revisionKey)
        : std::optional<double>(0);
    if (!revision) {
        // Reported directly, because no action has begun yet that could fail. The outcome text
        // stays as typed.
        setError(unreadableRevisionText);
        co_return;
    }
    const Record body{{QStringLiteral("action"), QStringLiteral("close")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("evacuation_id"), recordID(*rollCall)},
                      {QStringLiteral("note"), m_outcome},
                      {QStringLiteral("expected_revision"), *revision}};
    co_await send(closeAction, operationsPath, body, [this] { setOutcome({}); });
}

// Takes the texts from the form as they are at the start; both fields are emptied together after a
// successful post.
QCoro::Task<void> SiteSafetyOperationsController::publishAlertTask()
{
    if (!canPublishAlert())
        co_return;
    const Record body{{QStringLiteral("action"), QStringLiteral("alert")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("title"), m_title},
                      {QStringLiteral("message"), m_message}};
    co_await send(alertAction, operationsPath, body,
                  [this] {
                      setTitle({});
                      setMessage({});
                  });
}

// Works from the alert's id alone and returns quietly if the workspace no longer holds it. The
// alert leaves the list when its refreshed record has a "closed_at" or is gone.
QCoro::Task<void> SiteSafetyOperationsController::closeAlertTask(QString alertID)
{
    const std::optional<Record> alert = row(QStringLiteral("site_alerts"), alertID);
    if (!alert)
        co_return;
    const Record body{{QStringLiteral("action"), QStringLiteral("close_alert")},
                      {QStringLiteral("project_id"), site()},
                      {QStringLiteral("alert_id"), recordID(*alert)},
                      {QStringLiteral("expected_updated_at"), fieldText(*alert, QStringLiteral("updated_at"))}};
    co_await send(rowAction(QStringLiteral("close alert"), QStringLiteral("site_alerts"), alertID), operationsPath,
                  body, {});
}

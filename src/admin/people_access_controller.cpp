/*
 * Keeps the company's access directory, as last received from the service, and derives two tables
 * from it: people matching the search and role filter, and invitations still open. load fetches
 * the directory and passes it to setDirectory, which rebuilds both tables before announcing them.
 * Search, filter and a change of signed-in user rebuild only the people from the stored directory,
 * without a request. Revoking sends its request, then loads the directory again and refreshes the
 * workspace.
 */
#include "admin/people_access_controller.h"

#include "admin/admin_request.h"
#include "foundation/model/company_roles.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString accessPath = QStringLiteral("/api/company-access");

// Returns one record per array element; an element that is not an object becomes an empty record,
// and a key that is missing or not an array gives an empty list.
QList<Record> entries(const Record &directory, const QString &key)
{
    QList<Record> list;
    for (const QJsonValue &value : directory.value(key).toArray())
        list.append(value.toObject());
    return list;
}

// Joins kind and id, as in "technician:7", so that entries of different kinds with the same id
// still get different row ids.
QString entryID(const Record &entry)
{
    return fieldText(entry, QStringLiteral("kind")) + u':' + fieldText(entry, QStringLiteral("id"));
}

// True only for a key that is there and holds null. A missing key gives false, so
// pendingInvitations does not take a record without "accepted_at" or "revoked_at" for an open
// invitation.
bool presentNull(const Record &record, const QString &key)
{
    return record.contains(key) && record.value(key).isNull();
}

} // namespace

PeopleAccessController::PeopleAccessController(QObject *parent)
    : WorkspaceScreen(parent),
      m_people(new RowModel({"entryID", "personID", "kind", "name", "email", "detail", "spokenName", "technician", "owner", "editable",
                             "entry"},
                            this)),
      m_invitations(new RowModel({"entryID", "email", "roleText"}, this)),
      m_roleGuide(new RowModel({"label", "guide"}, this))
{
    QList<QVariantMap> blocks;
    for (const QString &role : companyRoles())
        blocks.append(QVariantMap{{QStringLiteral("label"), roleLabel(role)}, {QStringLiteral("guide"), ::roleGuide(role)}});
    m_roleGuide->setRows(std::move(blocks));
    // canRevoke reads busy(), so its bindings need accessChanged whenever an action starts or
    // ends.
    connect(this, &ScreenController::busyChanged, this, &PeopleAccessController::accessChanged);
}

void PeopleAccessController::followWorkspace(Workspace *workspace)
{
    followAccess(workspace, this, &PeopleAccessController::accessChanged);
    // The "editable" value of each row is worked out from the signed-in role when the rows are
    // built, so another user or role needs new rows and not just a signal.
    if (workspace)
        connect(workspace, &Workspace::userChanged, this, &PeopleAccessController::rebuildPeople);
}

void PeopleAccessController::refreshFromWorkspace()
{
    rebuildPeople();
    emit accessChanged();
}

void PeopleAccessController::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    // Works on the directory already held; no request is sent while the user types.
    rebuildPeople();
}

void PeopleAccessController::setFilter(const QString &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit filterChanged();
    rebuildPeople();
}

QVariantList PeopleAccessController::filterChoices()
{
    // The id "all" is the value filteredPeople compares with to skip the role test; the two have
    // to stay the same.
    QVariantList choices{QVariantMap{{QStringLiteral("id"), QStringLiteral("all")},
                                     {QStringLiteral("title"), QStringLiteral("All roles")}}};
    for (const QString &role : companyRoles())
        choices.append(QVariantMap{{QStringLiteral("id"), role}, {QStringLiteral("title"), roleLabel(role)}});
    return choices;
}

QString PeopleAccessController::companyTitle() const
{
    if (m_workspace && m_workspace->user())
        return m_workspace->user()->company_name;
    return QStringLiteral("Company");
}

QString PeopleAccessController::peopleCountText() const
{
    // The number comes from the reply's "people_count" and not from the table, so search and
    // filter do not change it. Fractions are cut off: 12.9 is shown as "12 people". A value that
    // is not finite is shown as 0.
    const double count = std::trunc(fieldNumber(m_directory, QStringLiteral("people_count")));
    // Whole parts beyond 64 bits are shown as the largest count that fits.
    const double limit = double(std::numeric_limits<qint64>::max());
    const qint64 whole = std::isfinite(count) ? qint64(std::clamp(count, -limit, limit)) : 0;
    return QString::number(whole) + QStringLiteral(" people");
}

QString PeopleAccessController::pendingTitle() const
{
    // Counts the rows of the table, so accepted, revoked and expired invitations are left out:
    // three open ones give "Pending invitations · 3".
    return QStringLiteral("Pending invitations · ") + QString::number(m_invitations->rowCount());
}

bool PeopleAccessController::canInvite() const
{
    return m_workspace && m_workspace->online() && m_workspace->canWrite();
}

bool PeopleAccessController::canRevoke() const
{
    return m_workspace && m_workspace->online() && !busy();
}

void PeopleAccessController::setDirectory(const Record &directory)
{
    m_directory = directory;
    // Both tables are rebuilt before directoryChanged goes out, so that whoever reads pendingTitle
    // on that signal gets the new row count.
    rebuildPeople();
    rebuildInvitations();
    emit directoryChanged();
}

QString PeopleAccessController::personDetail(const Record &person)
{
    const QString role = fieldNumber(person, QStringLiteral("owner")) == 1
        ? QStringLiteral("Owner")
        : roleLabel(fieldText(person, QStringLiteral("role")));
    // The order of the tests matters. A technician with "active" 1 and "activated" 0 is "Invited",
    // but with "active" 0 is "Disabled" whatever "activated" says. For other kinds "activated" is
    // not looked at.
    QString status = QStringLiteral("Active");
    if (fieldNumber(person, QStringLiteral("active")) != 1)
        status = QStringLiteral("Disabled");
    else if (fieldText(person, QStringLiteral("kind")) == u"technician"
             && fieldNumber(person, QStringLiteral("activated")) != 1)
        status = QStringLiteral("Invited");
    return joinShown({role, status});
}

QList<Record> PeopleAccessController::filteredPeople() const
{
    QList<Record> kept;
    for (const Record &person : entries(m_directory, QStringLiteral("people"))) {
        if (m_filter != u"all" && fieldText(person, QStringLiteral("role")) != m_filter)
            continue;
        // Name and e-mail are joined by a space, so a search can match either of them or run
        // across the joint. Case is ignored, but spaces typed into the search count.
        const QString haystack = fieldText(person, QStringLiteral("name")) + u' ' + fieldText(person, QStringLiteral("email"));
        if (!m_search.isEmpty() && !haystack.contains(m_search, Qt::CaseInsensitive))
            continue;
        kept.append(person);
    }
    return kept;
}

QList<Record> PeopleAccessController::pendingInvitations() const
{
    // Uses the workspace's clock when there is one and the device's otherwise, in milliseconds
    // since the epoch to match how "expires_at" is compared below.
    const double now = m_workspace ? double(m_workspace->now().toMSecsSinceEpoch())
                                   : double(QDateTime::currentMSecsSinceEpoch());
    QList<Record> pending;
    for (const Record &invitation : entries(m_directory, QStringLiteral("invitations"))) {
        // Open means neither accepted nor revoked, with an expiry that is present and strictly
        // later than now: at 1000, an invitation expiring at 1000 is out and one expiring at 1001
        // is in. This is judged when the rows are built.
        if (presentNull(invitation, QStringLiteral("accepted_at")) && presentNull(invitation, QStringLiteral("revoked_at"))
            && invitation.contains(QStringLiteral("expires_at"))
            && fieldNumber(invitation, QStringLiteral("expires_at")) > now)
            pending.append(invitation);
    }
    return pending;
}

void PeopleAccessController::rebuildPeople()
{
    const QString actor = signedInRole(m_workspace);
    QList<QVariantMap> rows;
    for (const Record &person : filteredPeople()) {
        // The owner flag outranks the "role" text, so that the "editable" test below asks about an
        // owner and not about the role stored beside the flag.
        const QString role = fieldNumber(person, QStringLiteral("owner")) == 1 ? QStringLiteral("owner")
                                                                              : fieldText(person, QStringLiteral("role"));
        const QString name = fieldText(person, QStringLiteral("name"));
        const QString email = fieldText(person, QStringLiteral("email"));
        const QString detail = personDetail(person);
        rows.append({{QStringLiteral("entryID"), entryID(person)},
                     {QStringLiteral("personID"), fieldText(person, QStringLiteral("id"))},
                     {QStringLiteral("kind"), fieldText(person, QStringLiteral("kind"))},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("email"), email},
                     {QStringLiteral("detail"), detail},
                     {QStringLiteral("spokenName"), joinShown({name, email, detail}, QStringLiteral(", "))},
                     {QStringLiteral("technician"), fieldText(person, QStringLiteral("kind")) == u"technician"},
                     {QStringLiteral("owner"), fieldNumber(person, QStringLiteral("owner")) == 1},
                     // A member the signed-in role may change at all; field workers are
                     // changed through their own editor.
                     {QStringLiteral("editable"), mayAssignRole(actor, role, role)},
                     {QStringLiteral("entry"), person.toVariantMap()}});
    }
    m_people->setRows(std::move(rows));
}

void PeopleAccessController::rebuildInvitations()
{
    QList<QVariantMap> rows;
    for (const Record &invitation : pendingInvitations()) {
        rows.append({{QStringLiteral("entryID"), entryID(invitation)},
                     {QStringLiteral("email"), fieldText(invitation, QStringLiteral("email"))},
                     {QStringLiteral("roleText"), roleLabel(fieldText(invitation, QStringLiteral("role")))},
                     {QStringLiteral("invitation"), invitation.toVariantMap()}});
    }
    m_invitations->setRows(std::move(rows));
}

QCoro::Task<void> PeopleAccessController::load()
{
    // Taken before the request, as the screen may be gone when the reply arrives; after the wait,
    // members are used only if the guard is not stale.
    const ScreenGuard guard = this->guard();
    if (!m_workspace || !m_workspace->user() || !m_workspace->online()) {
        // Returns before any request and leaves the directory as it was, so people loaded earlier
        // stay visible under the message.
        setError(QStringLiteral("Connect to manage company access."));
        co_return;
    }
    try {
        const JSONValue reply = co_await sendAdminRequest(m_workspace->client(), accessPath, QStringLiteral("GET"),
                                                          std::nullopt, m_workspace->user()->company_id);
        if (guard.stale())
            co_return;
        // A reply that is not an object counts as an empty directory and clears both tables. The
        // error is cleared only after that, so an earlier message stays until a load has
        // succeeded.
        setDirectory(reply.isObject() ? reply.toObject() : Record());
        setError({});
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

void PeopleAccessController::reload()
{
    // The task runs on without being awaited, which works because load turns its failures into the
    // screen's error instead of passing them to the caller.
    load();
}

void PeopleAccessController::revoke(int row)
{
    if (!m_workspace || !m_workspace->user())
        return;
    const Record invitation = Record::fromVariantMap(m_invitations->value(row, "invitation").toMap());
    auto action = beginAction();
    if (!action)
        return;
    // The company id is copied now, so the request still names the company in which the button was
    // pressed if the user changes company before it is sent.
    runRevoke(std::move(*action), invitation, m_workspace->user()->company_id);
}

QCoro::Task<> PeopleAccessController::runRevoke(ScreenAction action, Record invitation, QString companyID)
{
    try {
        // Sends both id and kind, the same pair that entryID uses to tell entries apart.
        const Record body{{QStringLiteral("action"), QStringLiteral("revoke")},
                          {QStringLiteral("record"), Record{{QStringLiteral("id"), fieldText(invitation, QStringLiteral("id"))},
                                                            {QStringLiteral("kind"), fieldText(invitation, QStringLiteral("kind"))}}}};
        // Copied out of the screen while it is still there; the QPointer does not keep the
        // workspace alive but turns null when it is destroyed.
        QPointer<Workspace> workspace = static_cast<PeopleAccessController *>(action.screen())->m_workspace;
        co_await sendAdminRequest(workspace ? workspace->client() : nullptr, accessPath, QStringLiteral("POST"), body,
                                  companyID);
        // Checked after each wait, because action.screen() is used again for the reload and must
        // still point to a living screen.
        if (action.stale())
            co_return;
        // load handles its own failures, so a reload that fails shows its message but does not
        // make the revocation count as failed, and the refresh below still runs.
        co_await static_cast<PeopleAccessController *>(action.screen())->load();
        if (action.stale())
            co_return;
        co_await workspace->refresh(true);
    } catch (const std::exception &failure) {
        action.fail(failure);
    }
}

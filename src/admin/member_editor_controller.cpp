/*
 * Edits one company member's access as a form over the workspace's synced records. load copies the
 * member and their sites into the fields, the setters announce changes, and canSave decides
 * whether the result may be sent. save then freezes the form into a record, gets a key for it and
 * passes both to the static coroutine run, which reports back through the ScreenAction. The role
 * as loaded is kept apart from the chosen one, because permission depends on both.
 */
#include "admin/member_editor_controller.h"

#include "admin/admin_request.h"
#include "foundation/model/company_roles.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace.h"

#include <QJsonArray>

namespace {

const QString saveAction = QStringLiteral("save");

} // namespace

MemberEditorController::MemberEditorController(QObject *parent)
    : WorkspaceScreen(parent), m_sites(new SiteChoiceModel(this))
{
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &MemberEditorController::canSaveChanged);
    // The chosen sites live in their own model and are part of actionValues, so a change there has
    // to trigger the comparison that the form's own signals cannot announce.
    connect(m_sites, &SiteChoiceModel::selectionChanged, this, &ScreenController::compareForm);
}

void MemberEditorController::setMemberID(const QString &id)
{
    if (m_id == id)
        return;
    m_id = id;
    emit memberIDChanged();
}

void MemberEditorController::setRole(const QString &role)
{
    if (m_role == role)
        return;
    m_role = role;
    emit formChanged();
    // canSave tests the chosen role against the signed-in one, so picking a role can turn saving
    // on or off.
    emit canSaveChanged();
}

void MemberEditorController::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit formChanged();
}

bool MemberEditorController::siteBound() const
{
    return isSiteBoundRole(m_role);
}

QVariantList MemberEditorController::roleChoices() const
{
    const QString actor = signedInRole(m_workspace);
    QVariantList choices;
    // The current role is passed as empty, so the choices follow from the signed-in role alone;
    // canSave repeats the test with the member's loaded role.
    for (const QString &role : memberRoles())
        if (mayAssignRole(actor, QString(), role))
            choices.append(QVariantMap{{QStringLiteral("id"), role}, {QStringLiteral("title"), capitalizedWords(role)}});
    return choices;
}

QString MemberEditorController::roleTitle() const
{
    return capitalizedWords(m_role);
}

bool MemberEditorController::changeable() const
{
    // Asks whether the member could be given the role they already have. Using the loaded role for
    // both arguments keeps the answer steady while another role is being picked in the form.
    return m_found && mayAssignRole(signedInRole(m_workspace), m_loadedRole, m_loadedRole);
}

bool MemberEditorController::canSave() const
{
    return m_found && !busy() && !done(saveAction) && mayAssignRole(signedInRole(m_workspace), m_loadedRole, m_role);
}

QVariant MemberEditorController::actionValues(const QString &action) const
{
    // The selection is sorted so that the order of ticking does not matter: choosing site B and
    // then A gives the same value as A and then B.
    return QVariantList{WorkspaceScreen::actionValues(action), m_sites->sortedSelection()};
}

Record MemberEditorController::record() const
{
    return Record{
        {QStringLiteral("id"), m_id},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("email"), m_email},
        {QStringLiteral("role"), m_role},
        {QStringLiteral("active"), m_active ? 1 : 0},
        {QStringLiteral("project_ids"), QJsonArray::fromStringList(m_sites->sortedSelection())},
        {QStringLiteral("expected_updated_at"), m_version},
    };
}

void MemberEditorController::load()
{
    if (!m_workspace)
        return;
    m_sites->setSites(m_workspace->records(QStringLiteral("projects"), false), false);
    const std::optional<Record> member = m_workspace->record(QStringLiteral("users"), m_id);
    const bool wasFound = m_found;
    m_found = member.has_value();
    // Emitted here because the path for a member that is not found returns before the signals at
    // the end; without it a save button enabled by an earlier load would stay enabled.
    if (wasFound != m_found)
        emit canSaveChanged();
    if (!member) {
        emit formChanged();
        return;
    }
    // The fields are set directly and not through the setters, so formChanged goes out only once
    // they and the site selection all belong to the same member.
    m_name = fieldText(*member, QStringLiteral("name"));
    m_email = fieldText(*member, QStringLiteral("email"));
    m_role = fieldText(*member, QStringLiteral("role"));
    m_loadedRole = m_role;
    m_active = fieldNumber(*member, QStringLiteral("active")) == 1;
    m_version = fieldText(*member, QStringLiteral("updated_at"));
    // A set, so several access rows for the same site count once.
    QSet<QString> ids;
    for (const Record &row : m_workspace->records(QStringLiteral("project_access"), false))
        if (fieldText(row, QStringLiteral("user_id")) == m_id)
            ids.insert(fieldText(row, QStringLiteral("project_id")));
    m_sites->setSelection(ids);
    emit formChanged();
    emit canSaveChanged();
}

void MemberEditorController::save()
{
    if (!canSave())
        return;
    auto action = beginAction();
    if (!action)
        return;
    // Taken once, so the key is issued for exactly the record that is sent, whatever is edited in
    // the form during the save.
    const Record member = record();
    QString key;
    try {
        key = issueKey(saveAction, member);
    } catch (const std::exception &failure) {
        action->fail(failure);
        return;
    }
    run(std::move(*action), m_workspace, member, key);
}

QCoro::Task<> MemberEditorController::run(ScreenAction action, QPointer<Workspace> workspace, Record record,
                                          QString key)
{
    try {
        // Thrown inside the try, so a missing workspace ends in action.fail like a refused save.
        if (!workspace)
            throw TarvelError::message(QStringLiteral("Sign in to continue."));
        co_await workspace->save(QStringLiteral("users"), QStringLiteral("save"), record, key);
        // Without the screen there is nobody to tell, and action.screen() below must not be used;
        // the save itself has already gone through.
        if (action.stale())
            co_return;
        action.succeed();
        emit static_cast<MemberEditorController *>(action.screen())->saved();
    } catch (const std::exception &failure) {
        action.fail(failure);
    }
}

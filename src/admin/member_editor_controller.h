#pragma once

#include "workspace/workspace_screen.h"
#include "admin/site_choices.h"
#include "ui/screen_controller.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "workspace/workspace.h"

// The "Member access" sheet: one company member's role, membership and site
// access, read from the workspace's synced "users" and "project_access" and
// saved through the workspace. Name and e-mail belong to the member's account
// and are shown only.
//
// Only the roles the signed-in role may give are offered, and a member whose
// role ranks at or above the signed-in role cannot be saved.
//
// When the workspace holds no "users" record with the id, the form keeps its
// starting values and cannot be saved: saving them would overwrite the real
// member with defaults.
class MemberEditorController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString memberID READ memberID WRITE setMemberID NOTIFY memberIDChanged)
    Q_PROPERTY(QString name READ name NOTIFY formChanged)
    Q_PROPERTY(QString email READ email NOTIFY formChanged)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY formChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY formChanged)
    Q_PROPERTY(bool siteBound READ siteBound NOTIFY formChanged)
    Q_PROPERTY(bool found READ found NOTIFY formChanged)
    // The member's role as a title ("Owner"), shown where the role cannot change.
    Q_PROPERTY(QString roleTitle READ roleTitle NOTIFY formChanged)
    // The member roles the signed-in role may give.
    Q_PROPERTY(QVariantList roleChoices READ roleChoices NOTIFY workspaceChanged)
    // The signed-in role may change this member's access at all.
    Q_PROPERTY(bool changeable READ changeable NOTIFY formChanged)
    Q_PROPERTY(SiteChoiceModel *sites READ sites CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)

public:
    explicit MemberEditorController(QObject *parent = nullptr);

    QString memberID() const { return m_id; }
    void setMemberID(const QString &id);
    QString name() const { return m_name; }
    QString email() const { return m_email; }
    QString role() const { return m_role; }
    void setRole(const QString &role);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool siteBound() const;
    bool found() const { return m_found; }
    QVariantList roleChoices() const;
    QString roleTitle() const;
    bool changeable() const;
    SiteChoiceModel *sites() const { return m_sites; }
    // Found, idle, not saved since the form last changed, and the signed-in
    // role may give the chosen role to this member as loaded (mayAssignRole).
    bool canSave() const;

    // The record a save sends, from the form as it stands.
    Record record() const;

    // Fills the form from the workspace; a member the workspace does not hold
    // leaves the starting values.
    Q_INVOKABLE void load();
    // Saves the form; `saved` follows a confirmed save.
    Q_INVOKABLE void save();

signals:
    void memberIDChanged();
    void formChanged();
    void canSaveChanged();
    void saved();

protected:
    // The form and the chosen sites.
    QVariant actionValues(const QString &action) const override;

private:
    static QCoro::Task<> run(ScreenAction action, QPointer<Workspace> workspace, Record record, QString key);

    QString m_id;
    QString m_name;
    QString m_email;
    QString m_role = QStringLiteral("supervisor");
    QString m_loadedRole;
    bool m_active = true;
    QString m_version;
    bool m_found = false;
    SiteChoiceModel *m_sites;
};

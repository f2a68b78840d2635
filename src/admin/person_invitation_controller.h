#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"

#include "admin/site_choices.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "workspace/workspace.h"

// The "Invite a person" form: a new person's name, e-mail, role, sites and crew
// record, sent as one "invite" to "/api/company-access"; the reply's token
// becomes the private single-use link shown once and offered to the share sheet.
class PersonInvitationController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY formChanged)
    Q_PROPERTY(QString employee READ employee WRITE setEmployee NOTIFY formChanged)
    // The roles the signed-in role may give (mayAssignRole).
    Q_PROPERTY(QVariantList roleChoices READ roleChoices NOTIFY workspaceChanged)
    Q_PROPERTY(QVariantList employeeChoices READ employeeChoices NOTIFY choicesChanged)
    Q_PROPERTY(SiteChoiceModel *sites READ sites CONSTANT)
    Q_PROPERTY(QString roleGuide READ roleGuideText NOTIFY formChanged)
    Q_PROPERTY(bool showsSites READ showsSites NOTIFY formChanged)
    Q_PROPERTY(bool showsCrew READ showsCrew NOTIFY formChanged)
    Q_PROPERTY(QString companyTitle READ companyTitle NOTIFY workspaceChanged)
    Q_PROPERTY(QString link READ link NOTIFY linkChanged)
    Q_PROPERTY(QUrl shareFile READ shareFile NOTIFY shareFileChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY shareFileChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)

public:
    explicit PersonInvitationController(QObject *parent = nullptr);
    ~PersonInvitationController() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString role() const { return m_role; }
    void setRole(const QString &role);
    QString employee() const { return m_employee; }
    void setEmployee(const QString &employee);
    QVariantList roleChoices() const;
    QVariantList employeeChoices() const;
    SiteChoiceModel *sites() const { return m_sites; }
    QString roleGuideText() const;
    bool showsSites() const;
    bool showsCrew() const { return m_role == u"technician"; }
    QString companyTitle() const;
    QString link() const { return m_link; }
    QUrl shareFile() const { return m_shareFile; }
    // Whether a link file is written and waits for the share sheet.
    bool sharing() const { return !m_shareFile.isEmpty(); }
    bool canCreate() const;

    // The "invite" record from the form as it stands.
    Record record() const;
    Q_INVOKABLE void invite();
    // Offers the link to the share sheet as a text file; closeShare deletes it.
    Q_INVOKABLE void share();
    Q_INVOKABLE void closeShare();

signals:
    void formChanged();
    void choicesChanged();
    void linkChanged();
    void shareFileChanged();

protected:
    // The form and the chosen sites.
    QVariant actionValues(const QString &action) const override;

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    static QCoro::Task<> run(ScreenAction action, QPointer<Workspace> workspace, Record body, QString companyID);
    void refreshChoices();

    QString m_name;
    QString m_email;
    QString m_role = QStringLiteral("technician");
    QString m_employee;
    SiteChoiceModel *m_sites;
    QString m_link;
    QUrl m_shareFile;
};

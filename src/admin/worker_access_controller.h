#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"

#include "admin/site_choices.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "admin/people_access_controller.h"
#include "workspace/workspace.h"

// The "Worker access" screen of one field worker: access on or off, the sites
// the worker sees, the linked crew record, and new invitation or password
// reset links, through "/api/worker-admin". After every change the service
// confirmed, the worker is read again from the service's list and the
// directory that opened the screen reloads.
class WorkerAccessController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PeopleAccessController *directory READ directory WRITE setDirectory NOTIFY directoryChanged)
    Q_PROPERTY(QVariantMap worker READ workerMap WRITE setWorkerMap NOTIFY workerChanged)
    Q_PROPERTY(QString header READ header NOTIFY workerChanged)
    Q_PROPERTY(QString email READ email NOTIFY workerChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY formChanged)
    Q_PROPERTY(QString employee READ employee WRITE setEmployee NOTIFY formChanged)
    Q_PROPERTY(QVariantList employeeChoices READ employeeChoices NOTIFY choicesChanged)
    Q_PROPERTY(SiteChoiceModel *sites READ sites CONSTANT)
    Q_PROPERTY(bool canRenew READ canRenew NOTIFY workerChanged)
    Q_PROPERTY(bool canReset READ canReset NOTIFY workerChanged)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY actionsEnabledChanged)
    // Each change: as actionsEnabled, and not once it went through until what
    // it sends changes.
    Q_PROPERTY(bool saveAccessEnabled READ saveAccessEnabled NOTIFY actionsEnabledChanged)
    Q_PROPERTY(bool crewLinkEnabled READ crewLinkEnabled NOTIFY actionsEnabledChanged)
    Q_PROPERTY(bool renewEnabled READ renewEnabled NOTIFY actionsEnabledChanged)
    Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY actionsEnabledChanged)
    Q_PROPERTY(QString invitation READ invitation NOTIFY invitationChanged)
    Q_PROPERTY(QUrl shareFile READ shareFile NOTIFY shareFileChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY shareFileChanged)

public:
    explicit WorkerAccessController(QObject *parent = nullptr);
    ~WorkerAccessController() override;

    PeopleAccessController *directory() const { return m_directory; }
    void setDirectory(PeopleAccessController *directory);
    QJsonObject worker() const { return m_worker; }
    // Takes the worker record and loads the editable state from it.
    void setWorker(const QJsonObject &worker);
    // The worker record as QML sees it: a row of the people list.
    QVariantMap workerMap() const { return m_worker.toVariantMap(); }
    void setWorkerMap(const QVariantMap &worker) { setWorker(QJsonObject::fromVariantMap(worker)); }
    QString header() const;
    QString email() const;
    bool active() const { return m_active; }
    void setActive(bool active);
    QString employee() const { return m_employee; }
    void setEmployee(const QString &employee);
    QVariantList employeeChoices() const;
    SiteChoiceModel *sites() const { return m_sites; }
    bool canRenew() const;
    bool canReset() const;
    bool actionsEnabled() const;
    bool saveAccessEnabled() const;
    bool crewLinkEnabled() const;
    bool renewEnabled() const;
    bool resetEnabled() const;
    QString invitation() const { return m_invitation; }
    QUrl shareFile() const { return m_shareFile; }
    // Whether a link file is written and waits for the share sheet.
    bool sharing() const { return !m_shareFile.isEmpty(); }

    // The record of each action, from the worker as last loaded and the form.
    Record updateRecord() const;
    Record crewRecord() const;

    // Reads the worker again from the service's list; never throws.
    QCoro::Task<void> reload();
    Q_INVOKABLE void startReload();
    Q_INVOKABLE void saveAccess();
    Q_INVOKABLE void saveCrewLink();
    Q_INVOKABLE void renewInvitation();
    Q_INVOKABLE void resetPassword();
    Q_INVOKABLE void share();
    Q_INVOKABLE void closeShare();

signals:
    void directoryChanged();
    void workerChanged();
    void formChanged();
    void choicesChanged();
    void actionsEnabledChanged();
    void invitationChanged();
    void shareFileChanged();

protected:
    // Saving the access counts the switch and the sites, the crew link the
    // crew record, each on its worker; renewing and resetting the worker.
    QVariant actionValues(const QString &action) const override;

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    // Sends one change, unless it is done.
    void submit(const QString &action, const Record &record);
    static QCoro::Task<> send(ScreenAction screenAction, QPointer<Workspace> workspace, QString action,
                              Record record, QString companyID);
    // The worker of the list reply; throws "Worker access is no longer available.".
    Record findWorker(const JSONValue &reply) const;
    void refreshChoices();

    QPointer<PeopleAccessController> m_directory;
    QJsonObject m_worker;
    bool m_active = false;
    QString m_employee;
    SiteChoiceModel *m_sites;
    QString m_invitation;
    QUrl m_shareFile;
};

#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <functional>

class RowModel;
class Workspace;
Q_MOC_INCLUDE("ui/row_model.h")
Q_MOC_INCLUDE("workspace/workspace.h")

// The site operations screen ("Site attendance & safety"): who is signed in on
// the selected site, its evacuation roll call and its in-app alerts. Lists come
// from the workspace's synced data; every change is one POST through the one
// sender, followed by a forced refresh before the screen is idle again.
class SiteSafetyOperationsController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    // Form fields. `person` and `organisation` are shared by the sign-in form
    // and the roll call's "Missing person" form.
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY formChanged)
    Q_PROPERTY(QString person READ person WRITE setPerson NOTIFY formChanged)
    Q_PROPERTY(QString organisation READ organisation WRITE setOrganisation NOTIFY formChanged)
    Q_PROPERTY(QString outcome READ outcome WRITE setOutcome NOTIFY formChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY formChanged)

    Q_PROPERTY(bool siteChosen READ siteChosen NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    // A viewer sees the registers without forms or row buttons.
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY changed)
    // Online, not a viewer, and no change in flight.
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)

    // rowId, name, organisation, signOutLabel.
    Q_PROPERTY(RowModel *signIns READ signIns CONSTANT)
    Q_PROPERTY(bool rollCallOpen READ rollCallOpen NOTIFY changed)
    Q_PROPERTY(QString rollCallHeading READ rollCallHeading NOTIFY changed)
    // rowId, heading, state, marks (one per state: {state, label, enabled}).
    Q_PROPERTY(RowModel *people READ people CONSTANT)
    // rowId, title, message, closeLabel.
    Q_PROPERTY(RowModel *alerts READ alerts CONSTANT)

    Q_PROPERTY(bool canRecordSignIn READ canRecordSignIn NOTIFY formChanged)
    Q_PROPERTY(bool canStartRollCall READ canStartRollCall NOTIFY formChanged)
    Q_PROPERTY(bool canAddPerson READ canAddPerson NOTIFY formChanged)
    Q_PROPERTY(bool canCloseRollCall READ canCloseRollCall NOTIFY formChanged)
    Q_PROPERTY(bool canPublishAlert READ canPublishAlert NOTIFY formChanged)

public:
    // The states of a person on a roll call, in button order.
    static const QStringList rollCallStates;

    explicit SiteSafetyOperationsController(QObject *parent = nullptr);
    ~SiteSafetyOperationsController() override;

    QString reason() const { return m_reason; }
    void setReason(const QString &text);
    QString person() const { return m_person; }
    void setPerson(const QString &text);
    QString organisation() const { return m_organisation; }
    void setOrganisation(const QString &text);
    QString outcome() const { return m_outcome; }
    void setOutcome(const QString &text);
    QString title() const { return m_title; }
    void setTitle(const QString &text);
    QString message() const { return m_message; }
    void setMessage(const QString &text);

    QString site() const;
    bool siteChosen() const { return !site().isEmpty(); }
    bool online() const;
    bool readOnly() const;
    bool canWrite() const;

    RowModel *signIns() const { return m_signIns; }
    RowModel *people() const { return m_people; }
    RowModel *alerts() const { return m_alerts; }
    // The first open roll call of the site, in workspace order.
    std::optional<Record> openEvacuation() const;
    bool rollCallOpen() const { return openEvacuation().has_value(); }
    QString rollCallHeading() const;

    bool canRecordSignIn() const;
    bool canStartRollCall() const;
    bool canAddPerson() const;
    bool canCloseRollCall() const;
    bool canPublishAlert() const;

    Q_INVOKABLE void recordSignIn() { recordSignInTask(); }
    Q_INVOKABLE void signOut(const QString &signInID) { signOutTask(signInID); }
    Q_INVOKABLE void startRollCall() { startRollCallTask(); }
    Q_INVOKABLE void addMissingPerson() { addMissingPersonTask(); }
    Q_INVOKABLE void markPerson(const QString &personID, const QString &state) { markPersonTask(personID, state); }
    Q_INVOKABLE void closeRollCall() { closeRollCallTask(); }
    Q_INVOKABLE void publishAlert() { publishAlertTask(); }
    Q_INVOKABLE void closeAlert(const QString &alertID) { closeAlertTask(alertID); }

    QCoro::Task<void> recordSignInTask();
    QCoro::Task<void> signOutTask(QString signInID);
    QCoro::Task<void> startRollCallTask();
    QCoro::Task<void> addMissingPersonTask();
    QCoro::Task<void> markPersonTask(QString personID, QString state);
    QCoro::Task<void> closeRollCallTask();
    QCoro::Task<void> publishAlertTask();
    QCoro::Task<void> closeAlertTask(QString alertID);

    // The one sender of the screen's changes: nothing without a signed-in
    // member, while writing is not allowed or while `action` is done;
    // otherwise the POST with the key of the action's ticket, then `after`
    // and a forced refresh.
    QCoro::Task<void> send(QString action, QString path, Record body, std::function<void()> after);

signals:
    void formChanged();
    void changed();

protected:
    // Each form counts its own fields on its site (and roll call); a row's
    // action (sign out, a mark, closing an alert) counts its row as stored.
    QVariant actionValues(const QString &action) const override;

private:
    // The name of a row's action, which counts that row.
    QString rowAction(const QString &verb, const QString &module, const QString &id);
    void refreshFromWorkspace() override;
    void update();
    QList<Record> siteRows(const QString &module, const char *projectKey = "project_id") const;
    std::optional<Record> row(const QString &module, const QString &id) const;
    void setText(QString &member, const QString &text);

    QString m_reason;
    QString m_person;
    QString m_organisation;
    QString m_outcome;
    QString m_title;
    QString m_message;
    RowModel *m_signIns;
    RowModel *m_people;
    RowModel *m_alerts;
    // The module and id of the row each row action acts on.
    QHash<QString, std::pair<QString, QString>> m_rowActions;
};

#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "foundation/schema/mutation_ticket.h"
#include "record_detail_rows.h"
#include "ui/editor_destination.h"
#include "ui/screen_controller.h"
#include "workspace/workspace.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class DiarySafetyReader;
struct ModuleSpec;

// The page of one record of any module, opened with the module id (`entity`)
// and the record id (a server id or the "local:" id of unconfirmed work). It
// keeps no data of its own: every section is derived again from the workspace
// whenever the workspace's records, user or connection change, and a record
// that can no longer be resolved makes the page "Record unavailable".
//
// The page's own state is the dialogs' flags, the reversal reason, and from
// the base controller the last error, the busy flag and one idempotency ticket
// shared by its actions (approve, reverse, delete). The record editor is
// presented by the page's navigation stack when the page asks for it
// (editorRequested).
class RecordDetailController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString entity READ entity WRITE setEntity NOTIFY entityChanged)
    Q_PROPERTY(QString recordId READ recordId WRITE setRecordId NOTIFY recordIdChanged)

    // Derived from the workspace.
    Q_PROPERTY(bool found READ found NOTIFY derivedChanged)
    Q_PROPERTY(QJsonObject record READ record NOTIFY derivedChanged)
    Q_PROPERTY(QString navigationTitle READ navigationTitle NOTIFY derivedChanged)
    Q_PROPERTY(QString title READ title NOTIFY derivedChanged)
    Q_PROPERTY(QString status READ status NOTIFY derivedChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY derivedChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY derivedChanged)
    Q_PROPERTY(bool site READ site NOTIFY derivedChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY derivedChanged)
    Q_PROPERTY(bool online READ online NOTIFY derivedChanged)
    Q_PROPERTY(bool showsSafetyRecord READ showsSafetyRecord NOTIFY derivedChanged)
    Q_PROPERTY(bool showsDiary READ showsDiary NOTIFY derivedChanged)
    Q_PROPERTY(bool showsInspectionResults READ showsInspectionResults NOTIFY derivedChanged)
    Q_PROPERTY(bool showsLedger READ showsLedger NOTIFY derivedChanged)
    Q_PROPERTY(bool showsPhotoEvidence READ showsPhotoEvidence NOTIFY derivedChanged)
    Q_PROPERTY(QString sourceDiaryId READ sourceDiaryId NOTIFY derivedChanged)
    Q_PROPERTY(bool showsApprove READ showsApprove NOTIFY derivedChanged)
    Q_PROPERTY(bool showsReversal READ showsReversal NOTIFY derivedChanged)
    Q_PROPERTY(bool showsDelete READ showsDelete NOTIFY derivedChanged)
    Q_PROPERTY(bool showsAudit READ showsAudit NOTIFY derivedChanged)
    Q_PROPERTY(bool showsWorkPlaceholder READ showsWorkPlaceholder NOTIFY derivedChanged)
    Q_PROPERTY(bool showsDraftNote READ showsDraftNote NOTIFY derivedChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY derivedChanged)
    Q_PROPERTY(QJsonObject safetyReview READ safetyReview NOTIFY derivedChanged)

    // Button states: the action flags combined with busy and the connection;
    // an approval also not once it went, until the form changes. Delete and
    // reverse open their confirmation first, which is a change of the form.
    Q_PROPERTY(bool approveEnabled READ approveEnabled NOTIFY enablementChanged)
    Q_PROPERTY(bool deleteEnabled READ deleteEnabled NOTIFY enablementChanged)
    Q_PROPERTY(bool reverseEnabled READ reverseEnabled NOTIFY enablementChanged)

    Q_PROPERTY(DetailRows *details READ details CONSTANT)
    Q_PROPERTY(DetailRows *recordedPosition READ recordedPosition CONSTANT)
    Q_PROPERTY(DetailRows *inspectionResults READ inspectionResults CONSTANT)
    Q_PROPERTY(DetailRows *materialLedger READ materialLedger CONSTANT)
    Q_PROPERTY(DetailRows *attendanceRows READ attendanceRows CONSTANT)
    Q_PROPERTY(DetailRows *workCompletedRows READ workCompletedRows CONSTANT)
    Q_PROPERTY(DetailRows *auditHistory READ auditHistory CONSTANT)
    Q_PROPERTY(DiarySafetyReader *safetyReader READ safetyReader CONSTANT)

    // Page state.
    Q_PROPERTY(bool showingSitePhotos READ showingSitePhotos WRITE setShowingSitePhotos NOTIFY showingSitePhotosChanged)
    Q_PROPERTY(bool confirmation READ confirmation WRITE setConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(bool reversing READ reversing WRITE setReversing NOTIFY reversingChanged)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY reasonChanged)

public:
    explicit RecordDetailController(QObject *parent = nullptr);
    ~RecordDetailController() override;

    QString entity() const { return m_entity; }
    void setEntity(const QString &entity);
    QString recordId() const { return m_id; }
    void setRecordId(const QString &id);

    bool found() const { return m_record.has_value() && m_moduleFound; }
    QJsonObject record() const { return m_record.value_or(QJsonObject()); }
    QString navigationTitle() const;
    QString title() const;
    QString status() const;
    bool demo() const;
    bool pending() const;
    bool site() const;
    bool canEdit() const { return m_canEdit; }
    bool online() const;
    bool adminOrManager() const;
    bool showsSafetyRecord() const;
    bool showsDiary() const;
    bool showsInspectionResults() const;
    bool showsLedger() const;
    bool showsPhotoEvidence() const;
    QString sourceDiaryId() const;
    bool showsApprove() const;
    bool showsReversal() const;
    bool showsDelete() const;
    bool showsAudit() const;
    bool showsWorkPlaceholder() const;
    bool showsDraftNote() const;
    QString deleteTitle() const;
    QJsonObject safetyReview() const;

    bool approveEnabled() const;
    bool deleteEnabled() const;
    bool reverseEnabled() const;
    // At least five user-perceived characters once white space and line breaks
    // are trimmed from both ends.
    static bool reasonAccepted(const QString &reason);

    DetailRows *details() const { return m_details; }
    DetailRows *recordedPosition() const { return m_position; }
    DetailRows *inspectionResults() const { return m_inspection; }
    DetailRows *materialLedger() const { return m_ledger; }
    DetailRows *attendanceRows() const { return m_attendance; }
    DetailRows *workCompletedRows() const { return m_work; }
    DetailRows *auditHistory() const { return m_audit; }
    DiarySafetyReader *safetyReader() const { return m_safetyReader; }

    bool showingSitePhotos() const { return m_showingSitePhotos; }
    void setShowingSitePhotos(bool showing);
    bool confirmation() const { return m_confirmation; }
    void setConfirmation(bool shown);
    bool reversing() const { return m_reversing; }
    void setReversing(bool shown);
    QString reason() const { return m_reason; }
    void setReason(const QString &reason);

    // Asks for the record editor on the record as shown (when it may be edited).
    Q_INVOKABLE void editRecord();
    // Asks for the record editor on this diary at its work activity `index`.
    Q_INVOKABLE void openActivity(int index);

    // Start an action in a task of its own; the buttons and dialogs call them.
    Q_INVOKABLE void approve();
    Q_INVOKABLE void confirmReversal();
    Q_INVOKABLE void confirmDelete();

    // Posts "approve", "reverse" or "delete" for the record through the
    // workspace with a key from the page's ticket; the ticket hashes the verb
    // with the payload, so an unchanged retry of one action repeats its key
    // and two different actions never share one. A successful delete asks the
    // page to close (dismissRequested). Failures go to error.
    QCoro::Task<void> performRecordAction(QString action);

    // GET "/api/diary-safety?<name>=<value>" with the member's company; the
    // reply's bytes unchanged. Throws the request's error.
    QCoro::Task<QByteArray> readSafetyFile(QString name, QString value);

signals:
    void entityChanged();
    void recordIdChanged();
    void derivedChanged();
    void enablementChanged();
    // The record editor should be presented for the destination.
    void editorRequested(const EditorDestination &destination);
    void showingSitePhotosChanged();
    void confirmationChanged();
    void reversingChanged();
    void reasonChanged();
    // The page should leave the navigation stack (after a delete).
    void dismissRequested();

protected:
    QVariant actionValues(const QString &action) const override;

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void recompute();

    QList<DetailRow> detailRows(const ModuleSpec &module) const;
    QList<DetailRow> positionRows() const;
    QList<DetailRow> inspectionRows() const;
    QList<DetailRow> ledgerRows() const;
    QList<DetailRow> attendance() const;
    QList<DetailRow> workCompleted(int *matches) const;
    QList<DetailRow> auditRows() const;

    QString m_entity;
    QString m_id;

    std::optional<QJsonObject> m_record;
    bool m_moduleFound = false;
    QString m_singular;
    bool m_canEdit = false;
    int m_activityCount = 0;

    DetailRows *m_details;
    DetailRows *m_position;
    DetailRows *m_inspection;
    DetailRows *m_ledger;
    DetailRows *m_attendance;
    DetailRows *m_work;
    DetailRows *m_audit;
    DiarySafetyReader *m_safetyReader;

    bool m_showingSitePhotos = false;
    bool m_confirmation = false;
    bool m_reversing = false;
    QString m_reason;
};

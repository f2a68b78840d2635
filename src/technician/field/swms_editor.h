#pragma once

#include "foundation/model/json.h"
#include "technician/store/technician_workspace.h"
#include "ui/pdf_view.h"
#include "ui/row_model.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AutosaveTimer;
class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The editor of one site SWMS: the work date, the published template it
// follows, a title, the work to be carried out and its work steps, then the
// reviewer's confirmation, which publishing needs.
//
// A field worker's SWMS is kept as the device draft "swms:<id>" half a second
// after each change and on closing, and is saved or published through the
// technician workspace's "save_swms" command (sent at once or queued). A
// manager's SWMS is saved or published with a POST to "/api/field-work" on the
// company session; nothing is kept on the device.
//
// Set the workspace of the mode (technician, or workspace with manager), the
// site and either the SWMS id or the record to open, then call load() once
// the screen shows. Without `field` the editor reads the worker profile's
// field data (technician) or fetches the company's (manager) first.
class FieldSWMSEditorController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(TechnicianWorkspace *technician READ technician WRITE setTechnician NOTIFY inputsChanged)
    Q_PROPERTY(Workspace *workspace READ workspace WRITE setWorkspace NOTIFY inputsChanged)
    Q_PROPERTY(bool manager READ manager WRITE setManager NOTIFY inputsChanged)
    Q_PROPERTY(QString siteId READ siteId WRITE setSiteId NOTIFY inputsChanged)
    Q_PROPERTY(QString swmsId READ swmsId WRITE setSwmsId NOTIFY inputsChanged)
    // The record handed over (a server item, a flat record or a device
    // draft); none opens the item of swmsId, or a new SWMS.
    Q_PROPERTY(QVariant source READ sourceValue WRITE setSourceValue NOTIFY inputsChanged)
    // The field data of the page; none reads or fetches it.
    Q_PROPERTY(QVariant field READ fieldValue WRITE setFieldValue NOTIFY fieldChanged)

    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // An unconfirmed submission of this SWMS waits in the queue: the form is read-only.
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QString swmsID READ swmsID NOTIFY changed)
    Q_PROPERTY(QString workDate READ workDate NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString work READ work NOTIFY changed)
    Q_PROPERTY(QString templateRef READ templateRef NOTIFY changed)
    Q_PROPERTY(QVariantList templateChoices READ templateChoices NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)
    Q_PROPERTY(bool canPublish READ canPublish NOTIFY changed)
    // roles number, step, hazards, controls, responsible
    Q_PROPERTY(RowModel *stepRows READ stepRows CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY inputsChanged)

    // The comparison with the changed server item.
    Q_PROPERTY(bool showsComparison READ showsComparison NOTIFY changed)
    Q_PROPERTY(QString serverWork READ serverWork NOTIFY changed)
    Q_PROPERTY(QString yourWork READ yourWork NOTIFY changed)
    Q_PROPERTY(QString serverJson READ serverJson NOTIFY changed)

    // The source document shown in the PDF sheet; invalid while none is.
    Q_PROPERTY(PDFPreview preview READ preview NOTIFY previewChanged)

public:
    explicit FieldSWMSEditorController(QObject *parent = nullptr);
    ~FieldSWMSEditorController() override;

    // The clock of today's date and "captured_at", and the autosave timer;
    // tests give their own (the controller takes the timer).
    void setClock(std::function<QDateTime()> clock);
    void setAutosaveTimer(AutosaveTimer *timer);

    TechnicianWorkspace *technician() const { return m_technician; }
    void setTechnician(TechnicianWorkspace *technician);
    Workspace *workspace() const;
    void setWorkspace(Workspace *workspace);
    bool manager() const { return m_manager; }
    void setManager(bool manager);
    QString siteId() const { return m_site; }
    void setSiteId(const QString &site);
    QString swmsId() const { return m_swmsId; }
    void setSwmsId(const QString &id);
    void setSource(const std::optional<Record> &source);
    QVariant sourceValue() const;
    void setSourceValue(const QVariant &source);
    void setField(const std::optional<Record> &field);
    QVariant fieldValue() const;
    void setFieldValue(const QVariant &field);

    bool loaded() const { return m_loaded; }
    bool locked() const;
    const Record &record() const { return m_record; }
    const QList<Record> &steps() const { return m_steps; }
    // The record with the current steps: what drafts and saves hold.
    Record recordWithSteps() const;
    // The record the editor was opened with (its "status" decides amendments).
    const Record &openedSource() const { return m_openedSource; }
    // The field data in use: the one given, else the worker profile's or the fetched one.
    Record fieldData() const;

    QString swmsID() const;
    QString workDate() const;
    QString title() const;
    QString work() const;
    QString templateRef() const;
    QVariantList templateChoices() const;
    bool confirmed() const;
    // Not while a save runs, nor once one went until the form changes.
    // Not while it runs, nor once published until the SWMS changes.
    bool canPublish() const;
    RowModel *stepRows() const { return m_stepRows; }
    QString closeLabel() const;
    bool showsComparison() const;
    // The server item of this SWMS brought up to the worker's own confirmed
    // changes of it (swms::serverCopy): what the comparison shows and applies.
    std::optional<Record> serverCopy() const;
    QString serverWork() const;
    QString yourWork() const;
    QString serverJson() const;
    PDFPreview preview() const { return m_preview; }

    // Fills the state once (manager mode without field data fetches it first).
    Q_INVOKABLE void load();
    QCoro::Task<void> loadTask();

    // A text field of the record ("title", "work", "template_ref").
    Q_INVOKABLE void setText(const QString &key, const QString &text);
    // The work date as "yyyy-MM-dd".
    Q_INVOKABLE void setWorkDate(const QString &dateKey);
    Q_INVOKABLE void setConfirmed(bool confirmed);
    Q_INVOKABLE void setStepText(int index, const QString &key, const QString &text);
    Q_INVOKABLE void addStep();
    Q_INVOKABLE void removeStep(int index);
    Q_INVOKABLE void applyServerVersion();

    // "Read source SWMS": the chosen template's document in the PDF sheet.
    Q_INVOKABLE void readSource() { readSourceTask(); }
    QCoro::Task<void> readSourceTask();
    Q_INVOKABLE void closePreview();

    // "Save draft" (false) and "Publish completed SWMS" (true).
    Q_INVOKABLE void startSave(bool publish) { save(publish); }
    QCoro::Task<void> save(bool publish);
    // "Save on device & close" (technician) or "Close" (manager).
    Q_INVOKABLE void closeEditor() { closeTask(); }
    QCoro::Task<void> closeTask();
    // The device save the autosave timer started; exposed for the tests' timer.
    QCoro::Task<void> autosave();

signals:
    void inputsChanged();
    void fieldChanged();
    void loadedChanged();
    void previewChanged();
    // The record, the steps or the workspace's profile or queue changed.
    void changed();
    // The editor closes itself: after a successful save or close.
    void finished();

protected:
    // The editor's inputs and the SWMS as it would be sent.
    QVariant actionValues(const QString &action) const override;

private:
    // Hands the edits of the quiet period to the workspace (left, signed out, quitting).
    void writePendingDraft();
    // What left the message in the error slot: a later success of the same
    // kind clears it.
    enum class Failure { None, Load, Read, Draft, Save };
    void showFailure(Failure kind, const std::exception &failure);
    void clearFailure(Failure kind);
    // The record moves onto the version the worker's own confirmed change of
    // it made, when it stood on the version that change replaced
    // (worker::onConfirmedVersions).
    void followConfirmedVersion();
    // The record or the steps changed: redraw and restart the autosave wait.
    void touched();
    void refreshSteps();
    void edited(const QString &key, const JSONValue &value);
    QMap<QString, Record> drafts() const;
    QList<WorkerPendingCommand> pending() const;
    QString capturedAtFor(const Record &unsent);
    QCoro::Task<void> saveAsTechnician(bool publish);
    QCoro::Task<void> saveAsManager(bool publish);

    QPointer<TechnicianWorkspace> m_technician;
    QPointer<Workspace> m_workspace;
    bool m_manager = false;
    QString m_site;
    QString m_swmsId;
    std::optional<Record> m_source;
    std::optional<Record> m_field;
    // The company's field data fetched for a manager opened without it.
    std::optional<Record> m_fetchedField;
    std::function<QDateTime()> m_clock;
    AutosaveTimer *m_timer = nullptr;

    Record m_openedSource;
    Record m_record;
    QList<Record> m_steps;
    bool m_loaded = false;
    // The editor closed itself after a save: nothing is left to write.
    bool m_closed = false;
    bool m_loading = false;
    PDFPreview m_preview;
    Failure m_failure = Failure::None;
    // Raised by every change: an autosave started for an older value is dropped.
    quint64 m_autosaveRun = 0;
    // The record of the last save attempt (without "captured_at") and the
    // capture time it went with: an unchanged retry sends the same body.
    std::optional<std::pair<Record, QString>> m_lastAttempt;
    RowModel *m_stepRows;
};

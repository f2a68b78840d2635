#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "foundation/model/workspace_user.h"
#include "foundation/schema/crew_preview.h"
#include "foundation/schema/tarvel_schema.h"
#include "foundation/storage/draft_vault.h"
#include "ui/editor_destination.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DraftVault;
class DiarySafetyStage;
class DiaryStatus;
class RecordFieldModel;
class DiaryActivities;
class DiaryCrew;
class InspectionItems;
class RepeatVisit;
class DiaryPhotoQueue;
class DiaryReview;
class RowModel;
class Workspace;
struct EditorFieldRow;
Q_MOC_INCLUDE("workspace/workspace.h")
Q_MOC_INCLUDE("editor/record_field_model.h")
Q_MOC_INCLUDE("editor/diary_crew.h")
Q_MOC_INCLUDE("editor/diary_activities.h")
Q_MOC_INCLUDE("editor/inspection_items.h")
Q_MOC_INCLUDE("editor/repeat_visit.h")
Q_MOC_INCLUDE("ui/row_model.h")
Q_MOC_INCLUDE("editor/diary_safety_stage.h")
Q_MOC_INCLUDE("editor/diary_status.h")
Q_MOC_INCLUDE("editor/diary_photo_queue.h")
Q_MOC_INCLUDE("editor/diary_review.h")

// The single-shot delay of the editor's device-draft write: a QTimer in the
// application, a hand-driven one in tests.
class EditorDelay {
public:
    virtual ~EditorDelay() = default;
    // Starts (or restarts) the delay; `fire` runs once it has passed.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
};

// The record editor: the one form in which a company member adds or changes a
// record of any schema module. It holds the form's values (field key → JSON
// value, plus the editor's own "_" keys), the diary's crew and work rows and
// the inspection's items, files the form as an encrypted device draft while it
// is edited, checks it and saves it through the workspace with a key that
// stays the same while the record does.
//
// Opening: set workspace and destination, then load(). Field controls write
// text through setText(key, text); save() runs the save; cancel() asks the
// leave dialog. `closed` tells the sheet to close.
class RecordEditor : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(EditorDestination destination READ destination WRITE setDestination NOTIFY destinationChanged)
    Q_PROPERTY(QJsonObject values READ values NOTIFY valuesChanged)
    Q_PROPERTY(RecordFieldModel *fields READ fields CONSTANT)
    Q_PROPERTY(RecordFieldModel *noteFields READ noteFields CONSTANT)
    Q_PROPERTY(bool available READ available NOTIFY destinationChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY destinationChanged)
    Q_PROPERTY(bool isDiary READ isDiary NOTIFY destinationChanged)
    Q_PROPERTY(QString title READ title NOTIFY destinationChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY destinationChanged)
    Q_PROPERTY(bool initialised READ initialised NOTIFY stateChanged)
    Q_PROPERTY(bool committed READ committed NOTIFY stateChanged)
    Q_PROPERTY(bool showRestore READ showRestore NOTIFY stateChanged)
    Q_PROPERTY(bool showClose READ showClose NOTIFY stateChanged)
    Q_PROPERTY(bool formEnabled READ formEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY stateChanged)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool showsVersion READ showsVersion NOTIFY destinationChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY destinationChanged)
    Q_PROPERTY(bool showsConfirmationNote READ showsConfirmationNote NOTIFY destinationChanged)
    // The repeat block of a new planned visit.
    Q_PROPERTY(RepeatVisit *repeat READ repeat CONSTANT)
    Q_PROPERTY(int stage READ stage WRITE setStage NOTIFY stageChanged)
    // The diary's status and totals lines above its stages.
    Q_PROPERTY(DiaryStatus *status READ status CONSTANT)
    Q_PROPERTY(bool diaryPostPending READ diaryPostPending NOTIFY valuesChanged)
    // The site safety stage.
    Q_PROPERTY(DiarySafetyStage *safety READ safety CONSTANT)
    Q_PROPERTY(QStringList stages READ stages CONSTANT)
    // The crew and attendance stage.
    Q_PROPERTY(DiaryCrew *crew READ crew CONSTANT)
    // The diary's new photographs and their posting; the previous visit and the review.
    Q_PROPERTY(DiaryPhotoQueue *photos READ photos CONSTANT)
    Q_PROPERTY(DiaryReview *review READ review CONSTANT)
    // Work activities and inspection items.
    Q_PROPERTY(DiaryActivities *work READ work CONSTANT)
    Q_PROPERTY(InspectionItems *inspection READ inspection CONSTANT)

public:
    explicit RecordEditor(QObject *parent = nullptr);
    ~RecordEditor() override;

    // --- Set-up ------------------------------------------------------------
    EditorDestination destination() const { return m_destination; }
    void setDestination(const EditorDestination &destination);
    // The draft store (DraftVault::shared() unless set), the delay of the
    // draft write (a QTimer unless set) and the clock of "modified".
    void setVault(std::shared_ptr<DraftVault> vault);
    void setDelay(std::unique_ptr<EditorDelay> delay);
    void setClock(std::function<QDateTime()> clock);

    // --- State -------------------------------------------------------------
    const Record &values() const { return m_values; }
    const QList<Record> &attendance() const { return m_attendance; }
    const QList<Record> &activities() const { return m_activities; }
    const QList<Record> &items() const { return m_items; }
    const QList<Record> &photoRows() const { return m_photoRows; }
    const QMap<QString, QString> &fieldErrors() const { return m_fieldErrors; }
    RecordFieldModel *fields() const { return m_fields; }
    RecordFieldModel *noteFields() const { return m_noteFields; }
    const std::optional<WorkspaceUser> &owner() const { return m_owner; }
    std::optional<ModuleSpec> module() const;
    bool available() const { return module().has_value(); }
    bool isNew() const { return m_destination.isNew(); }
    bool isDiary() const;
    bool initialised() const { return m_initialised; }
    bool committed() const { return m_committed; }
    bool draftReady() const { return m_draftReady; }
    bool showRestore() const { return m_showRestore; }
    bool showClose() const { return m_showClose; }
    bool formEnabled() const { return !busy() && m_initialised && !m_showRestore; }
    const std::optional<QDateTime> &deviceSavedAt() const { return m_deviceSavedAt; }
    const std::optional<DraftEnvelope> &restore() const { return m_restore; }

    QString title() const;
    QString sectionTitle() const;
    QString saveLabel() const;
    bool saveEnabled() const;
    bool showsVersion() const { return !isNew(); }
    QString versionText() const;
    bool showsConfirmationNote() const { return !isDiary(); }
    bool diaryPostPending() const { return m_values.contains(QLatin1String("_diary_post_record")); }
    // The queued submission this editor corrects ("_recovery_id" of the
    // retained values), or empty.
    QString correctedSubmission() const;
    // "review:<id>" for a correction, the row's id for an edit, else "new:<site>".
    QString draftRecordKey() const;


    RepeatVisit *repeat() const { return m_repeat; }

    // Diary pieces.
    int stage() const { return m_stage; }
    void setStage(int stage);
    double attendanceHours() const;
    double allocatedHours() const;
    bool siteLocked() const;
    DiaryStatus *status() const { return m_status; }
    DiarySafetyStage *safety() const { return m_safety; }

    // Crew and attendance.
    QStringList stages() const;
    DiaryCrew *crew() const { return m_crew; }
    // One key of one row of "attendance", "activities" or "items".
    Q_INVOKABLE QString rowFieldText(const QString &list, int index, const QString &key) const;
    Q_INVOKABLE void setRowFieldText(const QString &list, int index, const QString &key, const QString &text);
    // Removes row `index` of "attendance", "activities" or "items"; nothing outside the rows.
    void removeRow(const QString &list, int index);

    DiaryPhotoQueue *photos() const { return m_photos; }
    DiaryReview *review() const { return m_review; }
    // The work stage's activities and an inspection's items.
    DiaryActivities *work() const { return m_work; }
    InspectionItems *inspection() const { return m_inspection; }

    // --- Editing -----------------------------------------------------------
    // The text a control shows for the field.
    Q_INVOKABLE QString fieldText(const QString &key) const;
    // Stores the text as a string under the field's key.
    Q_INVOKABLE void setText(const QString &key, const QString &text);
    // Whether the field's date or time control holds a typed text that does
    // not read (the control keeps the last value it read and says why under
    // it). While one does, the review shows no value for the field and a
    // save is refused as for a field that fails its check.
    Q_INVOKABLE void setUnreadable(const QString &key, bool unreadable);
    bool unreadable(const QString &key) const { return m_unreadable.contains(key); }
    void setValue(const QString &key, const JSONValue &value);
    void setAttendance(const QList<Record> &rows);
    void setActivities(const QList<Record> &rows);
    void setItems(const QList<Record> &rows);
    void setPhotoRows(const QList<Record> &rows);

    // --- Opening, drafts, leaving -----------------------------------------
    Q_INVOKABLE void load();
    QCoro::Task<void> loadEditorState();
    QCoro::Task<void> saveDeviceDraft();
    Q_INVOKABLE void restoreDeviceDraft();
    Q_INVOKABLE void discardRestoredDraft();
    QCoro::Task<void> discardRestored();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void continueEditing();
    Q_INVOKABLE void keepDraftAndClose();
    QCoro::Task<void> keepDraft();
    Q_INVOKABLE void discardDraftAndClose();
    QCoro::Task<void> discardDraft();
    // The application left (or came back to) the active state.
    void handleApplicationState(Qt::ApplicationState state);
    QCoro::Task<void> writeOnLeavingActive();
    // The delayed write's body, run when the delay has passed.
    QCoro::Task<void> autosaveNow();

    // --- Saving ------------------------------------------------------------
    Q_INVOKABLE void save();
    Q_INVOKABLE void submit();
    QCoro::Task<void> submitRecord(bool submit);

signals:
    void destinationChanged();
    void valuesChanged();
    void stateChanged();
    void stageChanged();
    // A save was refused for its fields; `key` is the first field shown in
    // error, to be brought into sight.
    void fieldsRefused(const QString &key);
    // A submission was refused for its crew's attendance: the crew stage is
    // shown, with the sentence that says why (the error, above its stage
    // buttons) to be brought into sight.
    void attendanceRefused();
    // The editor is done: the sheet closes.
    void closed();

private:
    // The device draft of the form as it stands; none when no draft may be written.
    std::optional<DraftEnvelope> draftEnvelope();
    // Hands the edits of the quiet period to the vault, to be stored even
    // when this editor is gone (closed, signed out, quitting).
    void writePendingDraft();
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    // Workspace::recordVersionMoved: a form of that record that stood on
    // `from` (its values' "_expected_updated_at", else its row's
    // "updated_at") stands on `to`, and so does a draft it offers to restore.
    void followConfirmedVersion(const QString &entity, const QString &id, const JSONValue &from, const JSONValue &to);
    friend class DiaryPhotoQueue;
    void valuesEdited();
    void formChanged();
    void refreshFields();
    QList<EditorFieldRow> fieldRows(bool notes) const;
    // The first field shown, in schema order, that a save refused or whose
    // control holds a text that does not read.
    QString firstRefusedField() const;
    void setState(bool &flag, bool value);
    QList<Record> *rowList(const QString &list);
    void setDraftError(const QString &message);
    void close();
    void handleCompanyChange();
    QJsonObject snapshot() const;
    QString siteID() const;
    QCoro::Task<void> postDiary();
    QCoro::Task<void> deleteOwnDraft();
    bool hasEdits() const;
    QJsonObject m_openedSnapshot;

    EditorDestination m_destination;
    Record m_values;
    QList<Record> m_attendance;
    QList<Record> m_activities;
    QList<Record> m_items;
    QList<Record> m_photoRows;
    QMap<QString, QString> m_fieldErrors;
    QSet<QString> m_unreadable;
    std::optional<WorkspaceUser> m_owner;
    bool m_loading = false;
    bool m_initialised = false;
    bool m_committed = false;
    bool m_draftReady = false;
    bool m_showRestore = false;
    bool m_showClose = false;
    bool m_closed = false;
    bool m_draftErrorShown = false;
    int m_stage = 0;
    std::optional<DraftEnvelope> m_restore;
    // A draft file of this form that the member cannot use (unreadable, or
    // saved under another role): it is never written over nor removed.
    bool m_foreignDraft = false;
    std::optional<QDateTime> m_deviceSavedAt;
    QJsonObject m_lastSnapshot;
    QString m_lastCompany;
    RecordFieldModel *m_fields;
    RecordFieldModel *m_noteFields;
    std::shared_ptr<DraftVault> m_vault;
    std::unique_ptr<EditorDelay> m_delay;
    // Edits wait in the quiet period before their device-draft write.
    bool m_draftPending = false;
    std::function<QDateTime()> m_clock;
    RepeatVisit *m_repeat = nullptr;
    DiaryCrew *m_crew = nullptr;
    DiaryPhotoQueue *m_photos = nullptr;
    DiaryReview *m_review = nullptr;
    DiaryStatus *m_status = nullptr;
    DiarySafetyStage *m_safety = nullptr;

    // The activities in the form they are sent.
    QJsonArray normalisedActivities() const;
    DiaryActivities *m_work = nullptr;
    InspectionItems *m_inspection = nullptr;
};

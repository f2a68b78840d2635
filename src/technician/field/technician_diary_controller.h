#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/crew_preview.h"
#include "ui/row_model.h"
#include "technician/store/technician_workspace.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QUrl>
#include <QMap>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AutosaveTimer;
class FieldDiaryComparison;
class FieldDiaryCrew;
class FieldDiaryPhotos;
class FieldDiarySafety;
class FieldDiaryWork;
Q_MOC_INCLUDE("technician/field/field_diary_comparison.h")
Q_MOC_INCLUDE("technician/field/field_diary_crew.h")
Q_MOC_INCLUDE("technician/field/field_diary_photos.h")
Q_MOC_INCLUDE("technician/field/field_diary_safety.h")
Q_MOC_INCLUDE("technician/field/field_diary_work.h")

// The technician's site diary editor: the form of one visit (its source and
// mode, the record, its visit details, conditions and handover), the device
// draft and its autosave, the save and submit rules and their field errors.
// The sections' own state and rules are objects beside it, each bound by its
// section: `crew` (attendance, crew menu, crew import), `work` (activities),
// `photoQueue` (pending photographs and their preparation), `safety` (the
// diary's safety review) and `comparison` (the changed server copy). The
// record and its three lists stay here, so every device save has them whole.
//
// Every change is kept as the device draft "diary:<id>" in the worker's packet
// half a second after the last edit and when the application leaves the
// active state; "Save draft" and "Submit diary" hand the diary and its
// photographs to the workspace's queue.
//
// Set workspace, source and quick, then call load() once the screen shows.
class TechnicianDiaryController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(TechnicianWorkspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QVariant source READ sourceValue WRITE setSourceValue NOTIFY sourceChanged)
    Q_PROPERTY(bool quick READ quick WRITE setQuick NOTIFY sourceChanged)

    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool fullMode READ fullMode WRITE setFullMode NOTIFY fullModeChanged)
    Q_PROPERTY(bool extraDetails READ extraDetails WRITE setExtraDetails NOTIFY extraDetailsChanged)
    Q_PROPERTY(QString saveStatus READ saveStatus NOTIFY saveStatusChanged)
    // An unconfirmed submission of this diary waits in the queue: the form is read-only.
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    // Why the form is read-only, while it is: the state of the waiting
    // submission and when the diary can be edited again.
    Q_PROPERTY(QString lockedReason READ lockedReason NOTIFY changed)
    // "Save on device & close" runs (it may wait for a running sync).
    Q_PROPERTY(bool deviceSaving READ deviceSaving NOTIFY saveStatusChanged)
    // The last edits are yet to be stored on the device: the autosave waits
    // out its quiet period, or its write (or that of "Save on device &
    // close") runs. The status says "Saving" meanwhile.
    Q_PROPERTY(bool savePending READ savePending NOTIFY saveStatusChanged)
    // The two buttons of the bar may run.
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
    Q_PROPERTY(int draftRevision READ draftRevision NOTIFY changed)

    // Visit details.
    Q_PROPERTY(QString diaryID READ diaryID NOTIFY changed)
    Q_PROPERTY(QString projectID READ projectID NOTIFY changed)
    Q_PROPERTY(QString date READ date NOTIFY changed)
    Q_PROPERTY(QString supervisor READ supervisor NOTIFY changed)
    Q_PROPERTY(QString conditions READ conditions NOTIFY changed)
    Q_PROPERTY(QString siteName READ siteName NOTIFY changed)
    Q_PROPERTY(QString totalsLine READ totalsLine NOTIFY changed)

    // Field errors of the last save action.
    Q_PROPERTY(QString supervisorError READ supervisorError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString crewError READ crewError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString activitiesError READ activitiesError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString submissionError READ submissionError NOTIFY fieldErrorsChanged)
    // The sentence beside "Save draft" and "Submit diary": the field check's
    // (submissionError), else why the last save failed (error). Every
    // failure of this screen is one of its saves.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    // The first section of the form, top to bottom, whose field has an error:
    // "supervisor", "photos", "crew", "activities", or empty.
    Q_PROPERTY(QString firstErrorSection READ firstErrorSection NOTIFY fieldErrorsChanged)

    // Conditions and handover: roles key, label, value
    Q_PROPERTY(RowModel *conditionRows READ conditionRows CONSTANT)
    Q_PROPERTY(QString previousHandover READ previousHandover NOTIFY changed)

    // The sections' objects.
    Q_PROPERTY(FieldDiaryCrew *crew READ crew CONSTANT)
    Q_PROPERTY(FieldDiaryWork *work READ work CONSTANT)
    Q_PROPERTY(FieldDiaryPhotos *photoQueue READ photoQueue CONSTANT)
    Q_PROPERTY(FieldDiarySafety *safety READ safety CONSTANT)
    Q_PROPERTY(FieldDiaryComparison *comparison READ comparison CONSTANT)

public:
    explicit TechnicianDiaryController(QObject *parent = nullptr);
    ~TechnicianDiaryController() override;

    // The clock of "captured_at" and today's date, and the autosave timer;
    // tests give their own (the controller takes the timer).
    void setClock(std::function<QDateTime()> clock);
    void setAutosaveTimer(AutosaveTimer *timer);

    TechnicianWorkspace *workspace() const { return m_workspace; }
    void setWorkspace(TechnicianWorkspace *workspace);
    QJsonObject source() const { return m_source; }
    void setSource(const QJsonObject &source);
    // The source as QML hands it over (an object; anything else is empty).
    QVariant sourceValue() const { return m_source.toVariantMap(); }
    void setSourceValue(const QVariant &source);
    bool quick() const { return m_quick; }
    void setQuick(bool quick);

    bool loaded() const { return m_loaded; }
    bool fullMode() const { return m_fullMode; }
    void setFullMode(bool fullMode);
    bool extraDetails() const { return m_extraDetails; }
    void setExtraDetails(bool open);
    QString saveStatus() const { return m_saveStatus; }
    bool locked() const;
    QString lockedReason() const;
    bool deviceSaving() const { return m_deviceSaving; }
    bool savePending() const;
    bool canSave() const;
    QString submitLabel() const;
    int draftRevision() const { return m_draftRevision; }

    const Record &record() const { return m_record; }
    const QList<Record> &attendance() const { return m_attendance; }
    const QList<Record> &activities() const { return m_activities; }
    const QList<Record> &photos() const { return m_photos; }
    const QMap<QString, QString> &fieldErrors() const { return m_fieldErrors; }

    QString diaryID() const;
    QString projectID() const;
    QString date() const;
    QString supervisor() const;
    QString conditions() const;
    QString siteName() const;
    QString totalsLine() const;
    QString supervisorError() const { return m_fieldErrors.value(QStringLiteral("supervisor")); }
    QString crewError() const { return m_fieldErrors.value(QStringLiteral("crew")); }
    QString activitiesError() const { return m_fieldErrors.value(QStringLiteral("activities")); }
    QString submissionError() const { return m_fieldErrors.value(QStringLiteral("submission")); }
    QString saveError() const { return submissionError().isEmpty() ? error() : submissionError(); }
    QString firstErrorSection() const;
    RowModel *conditionRows() const { return m_conditionRows; }
    QString previousHandover() const;
    // The server's copy of this diary in the profile, brought up to the
    // worker's own confirmed changes of it (worker::withConfirmedChanges).
    std::optional<Record> serverCopy() const;

    FieldDiaryCrew *crew() const { return m_crew; }
    FieldDiaryWork *work() const { return m_work; }
    FieldDiaryPhotos *photoQueue() const { return m_photoQueue; }
    FieldDiarySafety *safety() const { return m_safety; }
    FieldDiaryComparison *comparison() const { return m_comparison; }

    // Fills the state once from the device draft or the source.
    Q_INVOKABLE void load();
    // The device draft: the record with the three lists and "_quick".
    Record buildRecord() const;

    // A text field of the record: the typed text as a JSON string.
    Q_INVOKABLE void setText(const QString &key, const QString &text);
    Q_INVOKABLE void setDate(const QString &dateKey);
    Q_INVOKABLE void toggleFullMode() { setFullMode(!m_fullMode); }
    Q_INVOKABLE void copyPreviousHandover();

    // "Save draft" (false) and "Submit diary" (true): validation, then the
    // device draft and the workspace's diary submission.
    Q_INVOKABLE void save(bool submit);
    QCoro::Task<void> validateAndSubmit(bool submit);
    // "Save on device & close".
    Q_INVOKABLE void saveOnDevice();
    QCoro::Task<void> saveDraftAndClose();

    // The application left (or returned to) the active state.
    void applicationStateChanged(Qt::ApplicationState state);
    // The device save the timer started; exposed for the tests' timer.
    QCoro::Task<void> autosave();

    // For the sections' objects: a list of the worker profile's "field"
    // object; the whole record and the three lists replaced, each counted as
    // one change of the draft; a photo run that began or ended.
    QList<Record> fieldList(const QString &key) const;
    void replaceRecord(const Record &record);
    void replaceAttendance(const QList<Record> &rows);
    void replaceActivities(const QList<Record> &rows);
    void replacePhotos(const QList<Record> &rows);
    void photoRunChanged(bool ended);

signals:
    void workspaceChanged();
    void sourceChanged();
    void loadedChanged();
    void fullModeChanged();
    void extraDetailsChanged();
    void saveStatusChanged();
    void fieldErrorsChanged();
    void saveErrorChanged();
    // The record, a list or the workspace's profile or queue changed.
    void changed();
    // The editor closed itself after a successful save.
    void finished();

private:
    enum Change { RecordChange = 1, AttendanceChange = 2, ActivitiesChange = 4, PhotosChange = 8 };
    // Counts one draft revision per changed part, refreshes what is shown and
    // restarts the autosave wait.
    void touched(int changes);
    void refreshRows();
    // The record moves onto the version the worker's own confirmed change of
    // it made, when it stood on the version that change replaced
    // (worker::onConfirmedVersions).
    void followConfirmedVersion();
    bool photoPreparing() const;
    void setSaveStatus(const QString &status);
    void setFieldErrors(const QMap<QString, QString> &errors);
    void scheduleAutosave();
    QCoro::Task<void> saveInBackground(Record draft, int revision);
    // Hands the edits not yet stored on the device to the workspace, to be
    // stored even when this editor is gone (left, signed out, quitting).
    void writePendingDraft();

    QPointer<TechnicianWorkspace> m_workspace;
    QJsonObject m_source;
    bool m_quick = false;
    std::function<QDateTime()> m_clock;
    AutosaveTimer *m_timer = nullptr;

    Record m_record;
    QList<Record> m_attendance;
    QList<Record> m_activities;
    QList<Record> m_photos;
    bool m_loaded = false;
    bool m_fullMode = false;
    bool m_extraDetails = false;
    QString m_saveStatus = QStringLiteral("New visit · not yet saved");
    int m_draftRevision = 0;
    bool m_deviceSaving = false;
    // Autosave writes running now.
    int m_autosaving = 0;
    // The newest draft revision stored on the device (or handed over to be).
    int m_savedRevision = 0;
    // The editor closed itself after a save: nothing is left to write.
    bool m_closed = false;
    // Raised by every change: an autosave run that sees another value was cancelled.
    quint64 m_autosaveRun = 0;
    QMap<QString, QString> m_fieldErrors;

    RowModel *m_conditionRows;
    FieldDiaryCrew *m_crew;
    FieldDiaryWork *m_work;
    FieldDiaryPhotos *m_photoQueue;
    FieldDiarySafety *m_safety;
    FieldDiaryComparison *m_comparison;
};

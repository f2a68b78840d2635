#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/crew_preview.h"
#include "ui/row_model.h"
#include "technician/store/technician_workspace.h"
#include "registers/diary_safety_summary.h"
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

// The technician's site diary editor: one visit's details, site notes, crew
// attendance with crew import, work activities, conditions and handover,
// pending photographs and the comparison with a changed server copy. Every
// change is kept as the device draft "diary:<id>" in the worker's packet half
// a second after the last edit and when the application leaves the active
// state; "Save draft" and "Submit diary" hand the diary and its photographs to
// the workspace's queue.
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
    Q_PROPERTY(bool photoPreparing READ photoPreparing NOTIFY photoPreparingChanged)
    Q_PROPERTY(QString photoProgress READ photoProgress NOTIFY photoPreparingChanged)
    // An unconfirmed submission of this diary waits in the queue: the form is read-only.
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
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
    Q_PROPERTY(QString safetyLabel READ safetyLabel NOTIFY changed)
    Q_PROPERTY(bool hasSafetyOptions READ hasSafetyOptions NOTIFY changed)
    Q_PROPERTY(QVariant safetyReview READ safetyReviewValue WRITE setSafetyReviewValue NOTIFY changed)
    Q_PROPERTY(QVariant safetyOptions READ safetyOptionsValue NOTIFY changed)
    // Reads the diary safety documents through the worker session.
    Q_PROPERTY(DiarySafetyReader *safetyReader READ safetyReader CONSTANT)
    Q_PROPERTY(QString totalsLine READ totalsLine NOTIFY changed)

    // Field errors of the last save action.
    Q_PROPERTY(QString supervisorError READ supervisorError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString crewError READ crewError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString activitiesError READ activitiesError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString submissionError READ submissionError NOTIFY fieldErrorsChanged)
    // The first section of the form, top to bottom, whose field has an error:
    // "supervisor", "photos", "crew", "activities", or empty.
    Q_PROPERTY(QString firstErrorSection READ firstErrorSection NOTIFY fieldErrorsChanged)

    // Crew attendance and crew import.
    Q_PROPERTY(QString importDate READ importDate WRITE setImportDate NOTIFY importDateChanged)
    Q_PROPERTY(bool hasVisit READ hasVisit NOTIFY changed)
    Q_PROPERTY(QString visitLine READ visitLine NOTIFY changed)
    Q_PROPERTY(QString previousCrewLabel READ previousCrewLabel NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
    Q_PROPERTY(QString previewSummary READ previewSummary NOTIFY previewChanged)
    Q_PROPERTY(QString previewTotal READ previewTotal NOTIFY previewChanged)
    Q_PROPERTY(QString previewSplit READ previewSplit NOTIFY previewChanged)
    // role line
    Q_PROPERTY(RowModel *previewRows READ previewRows CONSTANT)
    // roles title, start, finish, breakText
    Q_PROPERTY(RowModel *crewRows READ crewRows CONSTANT)
    // roles id, title: crew members without a row yet
    Q_PROPERTY(RowModel *crewMenu READ crewMenu CONSTANT)

    // Work activities, conditions and handover.
    // roles task, hours, quantity, notes, removable
    Q_PROPERTY(RowModel *activityRows READ activityRows CONSTANT)
    // {id, title} entries of the activity picker
    Q_PROPERTY(QVariantList activityChoices READ activityChoices NOTIFY changed)
    // roles key, label, value
    Q_PROPERTY(RowModel *conditionRows READ conditionRows CONSTANT)
    Q_PROPERTY(QString previousHandover READ previousHandover NOTIFY changed)

    // Pending photographs: roles image, caption, number, error
    Q_PROPERTY(RowModel *photoRows READ photoRows CONSTANT)
    Q_PROPERTY(bool canAddPhotos READ canAddPhotos NOTIFY changed)
    Q_PROPERTY(int photoSelectionLimit READ photoSelectionLimit NOTIFY changed)

    // Comparison with the changed server copy.
    Q_PROPERTY(bool showsComparison READ showsComparison NOTIFY changed)
    Q_PROPERTY(QString serverNotes READ serverNotes NOTIFY changed)
    Q_PROPERTY(QString yourNotes READ yourNotes NOTIFY changed)
    Q_PROPERTY(QString serverJson READ serverJson NOTIFY changed)
    Q_PROPERTY(bool serverIsDraft READ serverIsDraft NOTIFY changed)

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
    bool photoPreparing() const { return m_photoPreparing; }
    QString photoProgress() const { return m_photoProgress; }
    bool locked() const;
    bool canSave() const;
    QString submitLabel() const;
    int draftRevision() const { return m_draftRevision; }

    const Record &record() const { return m_record; }
    const QList<Record> &attendance() const { return m_attendance; }
    const QList<Record> &activities() const { return m_activities; }
    const QList<Record> &photos() const { return m_photos; }
    const QMap<QString, QString> &fieldErrors() const { return m_fieldErrors; }
    const std::optional<DiaryCrewPreview> &preview() const { return m_preview; }

    QString diaryID() const;
    QString projectID() const;
    QString date() const;
    QString supervisor() const;
    QString conditions() const;
    QString siteName() const;
    QString safetyLabel() const;
    bool hasSafetyOptions() const;
    QJsonObject safetyReview() const;
    void setSafetyReview(const QJsonObject &review);
    QVariant safetyReviewValue() const { return safetyReview().toVariantMap(); }
    void setSafetyReviewValue(const QVariant &review);
    QJsonArray safetyOptions() const;
    QVariant safetyOptionsValue() const { return safetyOptions().toVariantList(); }
    DiarySafetyReader *safetyReader() const { return m_safetyReader; }
    QCoro::Task<QByteArray> readSafetyFile(QString name, QString value);
    QString totalsLine() const;
    QString supervisorError() const { return m_fieldErrors.value(QStringLiteral("supervisor")); }
    QString crewError() const { return m_fieldErrors.value(QStringLiteral("crew")); }
    QString activitiesError() const { return m_fieldErrors.value(QStringLiteral("activities")); }
    QString submissionError() const { return m_fieldErrors.value(QStringLiteral("submission")); }
    QString firstErrorSection() const;

    QString importDate() const { return m_importDate; }
    void setImportDate(const QString &date);
    bool hasVisit() const;
    QString visitLine() const;
    QString previousCrewLabel() const;
    bool hasPreview() const { return m_preview.has_value(); }
    QString previewSummary() const;
    QString previewTotal() const;
    QString previewSplit() const;
    RowModel *previewRows() const { return m_previewRows; }
    RowModel *crewRows() const { return m_crewRows; }
    RowModel *crewMenu() const { return m_crewMenu; }
    RowModel *activityRows() const { return m_activityRows; }
    QVariantList activityChoices() const;
    RowModel *conditionRows() const { return m_conditionRows; }
    QString previousHandover() const;
    RowModel *photoRows() const { return m_photoRows; }
    bool canAddPhotos() const;
    int photoSelectionLimit() const;

    bool showsComparison() const;
    QString serverNotes() const;
    QString yourNotes() const;
    QString serverJson() const;
    bool serverIsDraft() const;

    // Fills the state once from the device draft or the source.
    Q_INVOKABLE void load();
    // The device draft: the record with the three lists and "_quick".
    Record buildRecord() const;

    // A text field of the record: the typed text as a JSON string.
    Q_INVOKABLE void setText(const QString &key, const QString &text);
    Q_INVOKABLE void setDate(const QString &dateKey);
    Q_INVOKABLE void toggleFullMode() { setFullMode(!m_fullMode); }
    // A field of an attendance ("crew") or activity row; numeric fields store
    // the text read as a number, 0 when it does not read.
    Q_INVOKABLE QString rowText(const QString &collection, int index, const QString &key) const;
    Q_INVOKABLE void setRowText(const QString &collection, int index, const QString &key, const QString &text,
                                bool numeric);

    Q_INVOKABLE void addCrewMember(const QString &employeeID);
    Q_INVOKABLE void removeCrewMember(int index);
    Q_INVOKABLE void previewPlannedCrew();
    Q_INVOKABLE void previewVisitCrew();
    Q_INVOKABLE void previewPreviousCrew();
    Q_INVOKABLE void addPreviewedCrew();

    Q_INVOKABLE void addActivity();
    Q_INVOKABLE void removeActivity(int index);
    Q_INVOKABLE void copyPreviousHandover();

    Q_INVOKABLE void setCaption(int index, const QString &caption);
    Q_INVOKABLE void removePhoto(int index);
    // Appends a prepared photograph (JPEG bytes) with an empty caption;
    // false with "Choose up to six new photographs." when six are pending.
    bool appendPreparedPhoto(const QByteArray &jpeg);

    // A library run: each chosen file is read, prepared off the main thread
    // and appended, in order; the first failure stops the run.
    Q_INVOKABLE void addPhotoFiles(const QList<QUrl> &files);
    QCoro::Task<void> runLibrary(QList<QUrl> files);
    // A camera run with the picture as the camera took it (a QImage).
    Q_INVOKABLE void addCameraPicture(const QVariant &picture);
    QCoro::Task<void> runCamera(QImage picture);

    Q_INVOKABLE void applyReviewedChanges();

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

signals:
    void workspaceChanged();
    void sourceChanged();
    void loadedChanged();
    void fullModeChanged();
    void extraDetailsChanged();
    void saveStatusChanged();
    void photoPreparingChanged();
    void fieldErrorsChanged();
    void importDateChanged();
    void previewChanged();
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
    void setSaveStatus(const QString &status);
    void setPhotoPreparing(bool preparing, const QString &progress = {});
    void setFieldErrors(const QMap<QString, QString> &errors);
    void setPreview(const std::optional<DiaryCrewPreview> &preview);
    void scheduleAutosave();
    void showPreview(const QList<Record> &rows, const std::optional<Record> &visit);
    QList<Record> fieldList(const QString &key) const;
    QCoro::Task<void> saveInBackground(Record draft, int revision);
    // Hands the edits not yet stored on the device to the workspace, to be
    // stored even when this editor is gone (left, signed out, quitting).
    void writePendingDraft();
    // The end of every photo run: preparation off, a draft revision counted.
    void endPhotoRun();

    QPointer<TechnicianWorkspace> m_workspace;
    QJsonObject m_source;
    bool m_quick = false;
    std::function<QDateTime()> m_clock;
    AutosaveTimer *m_timer = nullptr;

    Record m_record;
    QList<Record> m_attendance;
    QList<Record> m_activities;
    QList<Record> m_photos;
    QString m_importDate;
    std::optional<DiaryCrewPreview> m_preview;
    bool m_loaded = false;
    bool m_fullMode = false;
    bool m_extraDetails = false;
    bool m_photoPreparing = false;
    QString m_photoProgress;
    QString m_saveStatus = QStringLiteral("New visit · not yet saved");
    int m_draftRevision = 0;
    // The newest draft revision stored on the device (or handed over to be).
    int m_savedRevision = 0;
    // The editor closed itself after a save: nothing is left to write.
    bool m_closed = false;
    // Raised by every change: an autosave run that sees another value was cancelled.
    quint64 m_autosaveRun = 0;
    QMap<QString, QString> m_fieldErrors;

    RowModel *m_previewRows;
    RowModel *m_crewRows;
    RowModel *m_crewMenu;
    RowModel *m_activityRows;
    RowModel *m_conditionRows;
    RowModel *m_photoRows;
    DiarySafetyReader *m_safetyReader = nullptr;
};

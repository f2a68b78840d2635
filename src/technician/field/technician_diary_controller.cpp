#include "technician_diary_controller.h"
#include "ui/followed_store.h"

#include "autosave_timer.h"
#include "ui/row_model.h"
#include "diary_rules.h"
#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/task_cancellation.h"
#include "registers/diary_safety_review.h"
#include "registers/diary_safety_summary.h"
#include "foundation/storage/pending_writes.h"
#include "registers/photos/photo_preparation.h"
#include "technician/store/technician_workspace.h"
#include "foundation/storage/private_files.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>

namespace {

const QString savingText = QStringLiteral("Saving");
const QString savedText = QStringLiteral("Saved on this device");
const QString needsReviewText = QStringLiteral("Needs review");
const QString diaryKind = QStringLiteral("diary");
constexpr int autosaveDelay = 500;

// The condition and handover keys, in the order they are shown.
const char *const conditionKeys[] = {"weather", "delays", "safety", "materials", "equipment", "problems", "tomorrow"};

QString conditionLabel(const QString &key)
{
    if (key == QLatin1String("tomorrow"))
        return QStringLiteral("Next visit / handover");
    return key.left(1).toUpper() + key.mid(1);
}

QString textOf(const Record &record, const QString &key)
{
    return json::text(record.value(key));
}

} // namespace

TechnicianDiaryController::TechnicianDiaryController(QObject *parent)
    : ScreenController(parent)
    , m_clock([] { return currentInstant(); })
    , m_previewRows(new RowModel({"line"}, this))
    , m_crewRows(new RowModel({"title", "start", "finish", "breakText"}, this))
    , m_crewMenu(new RowModel({"id", "title"}, this))
    , m_activityRows(new RowModel({"task", "hours", "quantity", "notes", "removable"}, this))
    , m_conditionRows(new RowModel({"key", "label", "value"}, this))
    , m_photoRows(new RowModel({"image", "caption", "number", "error"}, this))
{
    m_importDate = formatDateKey(m_clock());
    setAutosaveTimer(new AutosaveTimer);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &TechnicianDiaryController::applicationStateChanged);
    connect(this, &ScreenController::busyChanged, this, &TechnicianDiaryController::changed);
    m_safetyReader = new DiarySafetyReader(
        [this](QString name, QString value) { return readSafetyFile(std::move(name), std::move(value)); }, this);
    refreshRows();
    PendingWrites::shared().enrol(this, [this] { writePendingDraft(); });
}

TechnicianDiaryController::~TechnicianDiaryController()
{
    PendingWrites::shared().withdraw(this);
    // Left within the quiet period (back, a closed sheet): the last edits
    // are still stored.
    writePendingDraft();
}

void TechnicianDiaryController::writePendingDraft()
{
    if (!m_loaded || m_closed || busy() || locked() || !m_workspace || m_draftRevision == m_savedRevision)
        return;
    m_savedRevision = m_draftRevision;
    ++m_autosaveRun;
    m_timer->stop();
    PendingWrites::shared().start(m_workspace->saveFieldDraft(diaryKind, buildRecord()));
}

void TechnicianDiaryController::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    if (!m_loaded)
        m_importDate = formatDateKey(m_clock());
}

void TechnicianDiaryController::setAutosaveTimer(AutosaveTimer *timer)
{
    delete m_timer;
    m_timer = timer;
    m_timer->setParent(this);
    connect(m_timer, &AutosaveTimer::timeout, this, [this] { autosave(); });
}

void TechnicianDiaryController::setWorkspace(TechnicianWorkspace *workspace)
{
    if (!takeStore(this, m_workspace, workspace))
        return;
    if (workspace) {
        const auto refresh = [this] {
            refreshRows();
            emit changed();
        };
        connect(workspace, &TechnicianWorkspace::profileChanged, this, refresh);
        connect(workspace, &TechnicianWorkspace::offlinePacketChanged, this, refresh);
    }
    emit workspaceChanged();
    refreshRows();
    emit changed();
}

void TechnicianDiaryController::setSource(const QJsonObject &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
}

void TechnicianDiaryController::setSourceValue(const QVariant &source)
{
    QVariant value = source;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    setSource(QJsonValue::fromVariant(value).toObject());
}

void TechnicianDiaryController::setQuick(bool quick)
{
    if (m_quick == quick)
        return;
    m_quick = quick;
    emit sourceChanged();
}

void TechnicianDiaryController::setFullMode(bool fullMode)
{
    if (m_fullMode == fullMode)
        return;
    m_fullMode = fullMode;
    emit fullModeChanged();
}

void TechnicianDiaryController::setExtraDetails(bool open)
{
    if (m_extraDetails == open)
        return;
    m_extraDetails = open;
    emit extraDetailsChanged();
}

void TechnicianDiaryController::setSaveStatus(const QString &status)
{
    if (m_saveStatus == status)
        return;
    m_saveStatus = status;
    emit saveStatusChanged();
}

void TechnicianDiaryController::setPhotoPreparing(bool preparing, const QString &progress)
{
    if (!progress.isEmpty())
        m_photoProgress = progress;
    m_photoPreparing = preparing;
    emit photoPreparingChanged();
    emit changed();
}

void TechnicianDiaryController::setFieldErrors(const QMap<QString, QString> &errors)
{
    m_fieldErrors = errors;
    emit fieldErrorsChanged();
    refreshRows();
}

void TechnicianDiaryController::setPreview(const std::optional<DiaryCrewPreview> &preview)
{
    m_preview = preview;
    QList<QVariantMap> lines;
    if (preview) {
        const QList<Record> crew = fieldList(QStringLiteral("crew"));
        for (const Record &row : preview->additions) {
            lines.append({{QStringLiteral("line"),
                           joinShown({diary::crewTitle(crew, textOf(row, QStringLiteral("employee_id"))),
                                      timeRange(textOf(row, QStringLiteral("start_time")), textOf(row, QStringLiteral("finish_time"))),
                                      phraseShown({}, textOf(row, QStringLiteral("break_minutes")), QStringLiteral(" min break"))})}});
        }
    }
    m_previewRows->setRows(lines);
    emit previewChanged();
}

void TechnicianDiaryController::setImportDate(const QString &date)
{
    if (m_importDate == date)
        return;
    m_importDate = date;
    emit importDateChanged();
}

QList<Record> TechnicianDiaryController::fieldList(const QString &key) const
{
    if (!m_workspace || !m_workspace->profile())
        return {};
    return diary::fieldList(*m_workspace->profile(), key);
}

// MARK: derived values

bool TechnicianDiaryController::locked() const
{
    if (!m_workspace || !m_workspace->offlinePacket())
        return false;
    return diary::hasUnconfirmedSubmission(m_workspace->offlinePacket()->pending, m_record);
}

bool TechnicianDiaryController::canSave() const
{
    return m_loaded && !busy() && !m_photoPreparing && !locked();
}

QString TechnicianDiaryController::submitLabel() const
{
    return busy() ? QStringLiteral("Saving…") : QStringLiteral("Submit diary");
}

QString TechnicianDiaryController::diaryID() const
{
    return textOf(m_record, QStringLiteral("id"));
}

QString TechnicianDiaryController::projectID() const
{
    return textOf(m_record, QStringLiteral("project_id"));
}

QString TechnicianDiaryController::date() const
{
    return textOf(m_record, QStringLiteral("date"));
}

QString TechnicianDiaryController::supervisor() const
{
    return textOf(m_record, QStringLiteral("supervisor"));
}

QString TechnicianDiaryController::conditions() const
{
    return textOf(m_record, QStringLiteral("conditions"));
}

QString TechnicianDiaryController::siteName() const
{
    const QString project = textOf(m_record, QStringLiteral("project_id"));
    for (const Record &site : fieldList(QStringLiteral("sites")))
        if (textOf(site, QStringLiteral("id")) == project)
            return textOf(site, QStringLiteral("name"));
    return QStringLiteral("Assigned site");
}

QJsonObject TechnicianDiaryController::safetyReview() const
{
    return ::safetyReview(m_record);
}

void TechnicianDiaryController::setSafetyReviewValue(const QVariant &review)
{
    QVariant value = review;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    setSafetyReview(QJsonValue::fromVariant(value).toObject());
}

void TechnicianDiaryController::setSafetyReview(const QJsonObject &review)
{
    if (m_record.value(QStringLiteral("safety_review")) == QJsonValue(review))
        return;
    m_record.insert(QStringLiteral("safety_review"), review);
    touched(RecordChange);
}

QString TechnicianDiaryController::safetyLabel() const
{
    const QJsonObject review = safetyReview();
    const auto count = [&](const char *key) {
        const QJsonValue value = review.value(QLatin1String(key));
        return value.isArray() ? value.toArray().size() : 0;
    };
    return QString::number(count("swms_refs")) + QStringLiteral(" SWMS linked") + dotSeparator
           + countText(count("steps"), QStringLiteral("JSA step"), QStringLiteral("JSA steps"));
}

QJsonArray TechnicianDiaryController::safetyOptions() const
{
    return diary::array(fieldList(QStringLiteral("diary_safety_options")));
}

QCoro::Task<QByteArray> TechnicianDiaryController::readSafetyFile(QString name, QString value)
{
    if (!m_workspace || !m_workspace->client())
        throw TarvelError::message(QStringLiteral("Cannot reach your workspace. Check your connection and retry."));
    const APIReply reply =
        co_await m_workspace->client()->send(diarySafetyURL(name, value, true), QStringLiteral("GET"));
    co_return reply.body;
}

bool TechnicianDiaryController::hasSafetyOptions() const
{
    if (!m_workspace || !m_workspace->profile())
        return false;
    return diary::fieldObject(*m_workspace->profile()).contains(QStringLiteral("diary_safety_options"));
}

QString TechnicianDiaryController::firstErrorSection() const
{
    if (m_fieldErrors.contains(QStringLiteral("supervisor")))
        return QStringLiteral("supervisor");
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it)
        if (it.key().startsWith(QLatin1String("photo-")))
            return QStringLiteral("photos");
    for (const char *key : {"crew", "activities"})
        if (m_fieldErrors.contains(QLatin1String(key)))
            return QLatin1String(key);
    return {};
}

QString TechnicianDiaryController::totalsLine() const
{
    return diary::totalsLine(m_attendance, m_activities);
}

bool TechnicianDiaryController::hasVisit() const
{
    return m_record.contains(QStringLiteral("_visit"));
}

QString TechnicianDiaryController::visitLine() const
{
    const Record visit = m_record.value(QStringLiteral("_visit")).toObject();
    return QStringLiteral("Current visit: ")
           + joinShown({textOf(visit, QStringLiteral("task_name")),
                        timeRange(textOf(visit, QStringLiteral("start_time")), textOf(visit, QStringLiteral("finish_time")))});
}

QString TechnicianDiaryController::previousCrewLabel() const
{
    const std::optional<Record> previous = diary::previousVisit(fieldList(QStringLiteral("diaries")), m_record);
    if (!previous)
        return {};
    return QStringLiteral("Preview previous crew · ") + displayDate(textOf(*previous, QStringLiteral("date")));
}

QString TechnicianDiaryController::previewSummary() const
{
    return m_preview ? diary::previewSummary(*m_preview) : QString();
}

QString TechnicianDiaryController::previewTotal() const
{
    if (!m_preview)
        return {};
    return QStringLiteral("Preview total: %1 crew hours to add").arg(diary::previewHours(m_preview->additions), 0, 'f', 2);
}

QString TechnicianDiaryController::previewSplit() const
{
    if (!m_preview || m_preview->split.isEmpty())
        return {};
    const QList<Record> crew = fieldList(QStringLiteral("crew"));
    QStringList names;
    for (const QString &id : m_preview->split)
        names.append(diary::crewTitle(crew, id, id));
    return QStringLiteral("Split shifts need manual confirmation: ") + names.join(QStringLiteral(", "));
}

QVariantList TechnicianDiaryController::activityChoices() const
{
    QVariantList choices{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("title"), QStringLiteral("Choose a task")}}};
    const QString project = textOf(m_record, QStringLiteral("project_id"));
    for (const Record &task : fieldList(QStringLiteral("tasks")))
        if (textOf(task, QStringLiteral("project_id")) == project)
            choices.append(QVariantMap{{QStringLiteral("id"), textOf(task, QStringLiteral("id"))},
                                       {QStringLiteral("title"), recordTitle(task)}});
    for (const Record &entry : fieldList(QStringLiteral("activity_catalogue")))
        choices.append(QVariantMap{{QStringLiteral("id"), textOf(entry, QStringLiteral("id"))},
                                   {QStringLiteral("title"), textOf(entry, QStringLiteral("name"))}});
    return choices;
}

QString TechnicianDiaryController::previousHandover() const
{
    const std::optional<Record> previous = diary::previousVisit(fieldList(QStringLiteral("diaries")), m_record);
    return previous ? textOf(*previous, QStringLiteral("tomorrow")) : QString();
}

bool TechnicianDiaryController::canAddPhotos() const
{
    return !m_photoPreparing && m_photos.size() < diary::maximumPhotos && !locked();
}

int TechnicianDiaryController::photoSelectionLimit() const
{
    return std::max(1, int(diary::maximumPhotos - m_photos.size()));
}

bool TechnicianDiaryController::showsComparison() const
{
    return diary::showsComparison(fieldList(QStringLiteral("diaries")), m_record);
}

QString TechnicianDiaryController::serverNotes() const
{
    const auto server = diary::serverDiary(fieldList(QStringLiteral("diaries")), m_record);
    return QStringLiteral("Server notes: ") + (server ? textOf(*server, QStringLiteral("conditions")) : QString());
}

QString TechnicianDiaryController::yourNotes() const
{
    return QStringLiteral("Your notes: ") + conditions();
}

QString TechnicianDiaryController::serverJson() const
{
    const auto server = diary::serverDiary(fieldList(QStringLiteral("diaries")), m_record);
    return server ? QString::fromUtf8(QJsonDocument(*server).toJson(QJsonDocument::Compact)) : QString();
}

bool TechnicianDiaryController::serverIsDraft() const
{
    const auto server = diary::serverDiary(fieldList(QStringLiteral("diaries")), m_record);
    return server && textOf(*server, QStringLiteral("status")) == QLatin1String("Draft");
}

void TechnicianDiaryController::refreshRows()
{
    const QList<Record> crew = fieldList(QStringLiteral("crew"));
    QList<QVariantMap> crewRows;
    QSet<QString> present;
    for (const Record &row : m_attendance) {
        const QString id = textOf(row, QStringLiteral("employee_id"));
        present.insert(id);
        crewRows.append({{QStringLiteral("title"), diary::crewTitle(crew, id)},
                         {QStringLiteral("start"), textOf(row, QStringLiteral("start_time"))},
                         {QStringLiteral("finish"), textOf(row, QStringLiteral("finish_time"))},
                         {QStringLiteral("breakText"), textOf(row, QStringLiteral("break_minutes"))}});
    }
    m_crewRows->setRows(crewRows);

    QList<QVariantMap> menu;
    for (const Record &member : crew) {
        const QString id = textOf(member, QStringLiteral("id"));
        if (!present.contains(id))
            menu.append({{QStringLiteral("id"), id}, {QStringLiteral("title"), recordTitle(member)}});
    }
    m_crewMenu->setRows(menu);

    QList<QVariantMap> activityRows;
    for (qsizetype i = 0; i < std::max<qsizetype>(1, m_activities.size()); ++i) {
        const Record row = m_activities.value(i);
        activityRows.append({{QStringLiteral("task"), textOf(row, QStringLiteral("task_id"))},
                             {QStringLiteral("hours"), textOf(row, QStringLiteral("hours"))},
                             {QStringLiteral("quantity"), textOf(row, QStringLiteral("quantity"))},
                             {QStringLiteral("notes"), textOf(row, QStringLiteral("notes"))},
                             {QStringLiteral("removable"), i < m_activities.size()}});
    }
    m_activityRows->setRows(activityRows);

    QList<QVariantMap> conditionRows;
    for (const char *key : conditionKeys) {
        const QString name = QLatin1String(key);
        conditionRows.append({{QStringLiteral("key"), name},
                              {QStringLiteral("label"), conditionLabel(name)},
                              {QStringLiteral("value"), textOf(m_record, name)}});
    }
    m_conditionRows->setRows(conditionRows);

    QList<QVariantMap> photoRows;
    for (qsizetype i = 0; i < m_photos.size(); ++i) {
        photoRows.append({{QStringLiteral("image"), textOf(m_photos[i], QStringLiteral("image"))},
                          {QStringLiteral("caption"), textOf(m_photos[i], QStringLiteral("caption"))},
                          {QStringLiteral("number"), int(i + 1)},
                          {QStringLiteral("error"), m_fieldErrors.value(QStringLiteral("photo-%1").arg(i))}});
    }
    m_photoRows->setRows(photoRows);
}

// MARK: loading and editing

void TechnicianDiaryController::load()
{
    if (m_loaded)
        return;
    Record base = m_source;
    const QString today = formatDateKey(m_clock());
    if (base.isEmpty()) {
        const QString site = m_workspace ? m_workspace->selectedSite() : QString();
        base = diary::newVisit(diary::newDiaryID(), site,
                               m_workspace && m_workspace->profile() ? *m_workspace->profile() : JSONValue(), today);
    } else if (textOf(base, QStringLiteral("id")).isEmpty()) {
        // A visit started without an id gets its own now: drafts are kept by
        // id, and id-less visits would otherwise all share one draft.
        base.insert(QStringLiteral("id"), diary::newDiaryID());
    }
    const auto drafts = [this] {
        return m_workspace && m_workspace->offlinePacket() && m_workspace->offlinePacket()->fieldDrafts
            ? *m_workspace->offlinePacket()->fieldDrafts
            : QMap<QString, Record>();
    };
    Record record;
    if (const auto draft = drafts().constFind(diary::draftKey(base)); draft != drafts().constEnd()) {
        record = *draft;
    } else {
        record = base;
        if (base.contains(QStringLiteral("updated_at")))
            record.insert(QStringLiteral("expected_updated_at"), base.value(QStringLiteral("updated_at")));
    }
    m_record = record;
    m_attendance = diary::records(record.value(QStringLiteral("attendance")));
    m_activities = diary::records(record.value(QStringLiteral("activities")));
    m_photos = diary::records(record.value(QStringLiteral("_photos")));
    setImportDate(textOf(record, QStringLiteral("date")));
    setFullMode(!m_quick || !m_attendance.isEmpty() || !m_activities.isEmpty());
    if (drafts().contains(diary::draftKey(m_record)))
        setSaveStatus(savedText);
    m_loaded = true;
    emit loadedChanged();
    touched(RecordChange | AttendanceChange | ActivitiesChange | PhotosChange);
}

Record TechnicianDiaryController::buildRecord() const
{
    return diary::built(m_record, m_attendance, m_activities, m_photos, m_quick);
}

void TechnicianDiaryController::touched(int changes)
{
    for (int part : {RecordChange, AttendanceChange, ActivitiesChange, PhotosChange})
        if (changes & part)
            ++m_draftRevision;
    refreshRows();
    emit changed();
    scheduleAutosave();
}

void TechnicianDiaryController::setText(const QString &key, const QString &text)
{
    if (m_record.value(key) == QJsonValue(text))
        return;
    m_record.insert(key, text);
    touched(RecordChange);
}

void TechnicianDiaryController::setDate(const QString &dateKey)
{
    setText(QStringLiteral("date"), dateKey);
}

QString TechnicianDiaryController::rowText(const QString &collection, int index, const QString &key) const
{
    const QList<Record> &rows = collection == QLatin1String("crew") ? m_attendance : m_activities;
    if (index < 0 || index >= rows.size())
        return {};
    return textOf(rows[index], key);
}

void TechnicianDiaryController::setRowText(const QString &collection, int index, const QString &key,
                                           const QString &text, bool numeric)
{
    const bool crew = collection == QLatin1String("crew");
    QList<Record> &rows = crew ? m_attendance : m_activities;
    const JSONValue value = numeric ? JSONValue(parseNumberText(text)) : JSONValue(text);
    if (index >= 0 && index < rows.size()) {
        if (rows[index].value(key) == value)
            return;
        rows[index].insert(key, value);
    } else if (!crew && index == 0 && rows.isEmpty()) {
        Record row{{QStringLiteral("task_id"), QString()},
                   {QStringLiteral("quantity"), 0},
                   {QStringLiteral("hours"), 0},
                   {QStringLiteral("notes"), QString()}};
        row.insert(key, value);
        rows.append(row);
    } else {
        return;
    }
    touched(crew ? AttendanceChange : ActivitiesChange);
}

void TechnicianDiaryController::addCrewMember(const QString &employeeID)
{
    m_attendance.append({{QStringLiteral("employee_id"), employeeID},
                         {QStringLiteral("start_time"), QStringLiteral("07:00")},
                         {QStringLiteral("finish_time"), QStringLiteral("15:30")},
                         {QStringLiteral("break_minutes"), 30}});
    touched(AttendanceChange);
}

void TechnicianDiaryController::removeCrewMember(int index)
{
    if (index < 0 || index >= m_attendance.size())
        return;
    m_attendance.removeAt(index);
    touched(AttendanceChange);
}

void TechnicianDiaryController::showPreview(const QList<Record> &rows, const std::optional<Record> &visit)
{
    setPreview(buildCrewPreview(rows, m_attendance, textOf(m_record, QStringLiteral("project_id")), m_importDate, visit));
}

void TechnicianDiaryController::previewPlannedCrew()
{
    showPreview(fieldList(QStringLiteral("assignments")), std::nullopt);
}

void TechnicianDiaryController::previewVisitCrew()
{
    showPreview(fieldList(QStringLiteral("assignments")), m_record.value(QStringLiteral("_visit")).toObject());
}

void TechnicianDiaryController::previewPreviousCrew()
{
    const std::optional<Record> previous = diary::previousVisit(fieldList(QStringLiteral("diaries")), m_record);
    if (!previous)
        return;
    showPreview(diary::previousCrewRows(*previous, m_record, m_importDate), std::nullopt);
}

void TechnicianDiaryController::addPreviewedCrew()
{
    if (!m_preview)
        return;
    m_attendance.append(m_preview->additions);
    setPreview(std::nullopt);
    touched(AttendanceChange);
}

void TechnicianDiaryController::addActivity()
{
    QString task;
    const QString project = textOf(m_record, QStringLiteral("project_id"));
    for (const Record &candidate : fieldList(QStringLiteral("tasks"))) {
        if (textOf(candidate, QStringLiteral("project_id")) == project) {
            task = textOf(candidate, QStringLiteral("id"));
            break;
        }
    }
    m_activities.append({{QStringLiteral("task_id"), task},
                         {QStringLiteral("hours"), 0},
                         {QStringLiteral("quantity"), 0},
                         {QStringLiteral("notes"), QString()}});
    touched(ActivitiesChange);
}

void TechnicianDiaryController::removeActivity(int index)
{
    if (index < 0 || index >= m_activities.size())
        return;
    m_activities.removeAt(index);
    touched(ActivitiesChange);
}

void TechnicianDiaryController::copyPreviousHandover()
{
    const QString handover = previousHandover();
    if (handover.isEmpty())
        return;
    setText(QStringLiteral("conditions"), diary::notesWithHandover(conditions(), handover));
}

void TechnicianDiaryController::setCaption(int index, const QString &caption)
{
    if (index < 0 || index >= m_photos.size() || m_photos[index].value(QStringLiteral("caption")) == QJsonValue(caption))
        return;
    m_photos[index].insert(QStringLiteral("caption"), caption);
    touched(PhotosChange);
}

void TechnicianDiaryController::removePhoto(int index)
{
    if (index < 0 || index >= m_photos.size())
        return;
    m_photos.removeAt(index);
    touched(PhotosChange);
}

bool TechnicianDiaryController::appendPreparedPhoto(const QByteArray &jpeg)
{
    if (m_photos.size() >= diary::maximumPhotos) {
        setError(diary::tooManyPhotosText);
        return false;
    }
    m_photos.append({{QStringLiteral("image"), QString::fromLatin1(jpeg.toBase64())},
                     {QStringLiteral("caption"), QString()}});
    touched(PhotosChange);
    return true;
}

namespace {

// The diary's sentence for a preparation that gave no photograph.
QString photoFaultText(photos::PhotoFault fault)
{
    switch (fault) {
    case photos::PhotoFault::Unreadable:
        return QStringLiteral("This photograph could not be opened.");
    case photos::PhotoFault::NotPrepared:
        return QStringLiteral("This photograph could not be prepared.");
    case photos::PhotoFault::TooLarge:
        return QStringLiteral("Choose a photograph under 5 MB.");
    case photos::PhotoFault::None:
        break;
    }
    return {};
}

} // namespace

void TechnicianDiaryController::addPhotoFiles(const QList<QUrl> &files)
{
    if (files.isEmpty() || m_photoPreparing)
        return;
    runLibrary(files);
}

QCoro::Task<void> TechnicianDiaryController::runLibrary(QList<QUrl> files)
{
    ScreenGuard guard = this->guard();
    setPhotoPreparing(true);
    const auto preparer = photos::PhotoPreparer::shared();
    for (qsizetype i = 0; i < files.size(); ++i) {
        setPhotoPreparing(true, QStringLiteral("Preparing photograph %1 of %2…").arg(i + 1).arg(files.size()));
        QByteArray bytes;
        try {
            bytes = readChosenFile(files[i].isLocalFile() ? files[i].toLocalFile() : files[i].toString(),
                                   photos::sourceByteLimit);
        } catch (const std::exception &failure) {
            setError(errorText(failure));
            break;
        }
        if (bytes.isEmpty())
            continue;
        const photos::PreparedPhoto prepared = co_await preparer->prepareData(bytes);
        if (guard.stale())
            co_return;
        if (!prepared.ok()) {
            setError(photoFaultText(prepared.fault));
            break;
        }
        if (!appendPreparedPhoto(prepared.jpeg))
            break;
    }
    endPhotoRun();
}

void TechnicianDiaryController::addCameraPicture(const QVariant &picture)
{
    if (m_photoPreparing)
        return;
    runCamera(picture.value<QImage>());
}

QCoro::Task<void> TechnicianDiaryController::runCamera(QImage picture)
{
    ScreenGuard guard = this->guard();
    setPhotoPreparing(true, QStringLiteral("Preparing photograph…"));
    photos::PreparedPhoto prepared;
    if (picture.isNull())
        prepared.fault = photos::PhotoFault::Unreadable;
    else
        prepared = co_await photos::PhotoPreparer::shared()->prepareImage(picture);
    if (guard.stale())
        co_return;
    if (!prepared.ok())
        setError(photoFaultText(prepared.fault));
    else
        appendPreparedPhoto(prepared.jpeg);
    endPhotoRun();
}

void TechnicianDiaryController::endPhotoRun()
{
    setPhotoPreparing(false);
    ++m_draftRevision;
    emit changed();
    scheduleAutosave();
}

void TechnicianDiaryController::applyReviewedChanges()
{
    const auto server = diary::serverDiary(fieldList(QStringLiteral("diaries")), m_record);
    if (!server)
        return;
    m_record = diary::applyReviewed(m_record, *server);
    touched(RecordChange);
}

// MARK: saving

void TechnicianDiaryController::scheduleAutosave()
{
    ++m_autosaveRun;
    if (!m_loaded || busy() || m_photoPreparing)
        return;
    setSaveStatus(savingText);
    m_timer->start(autosaveDelay);
}

QCoro::Task<void> TechnicianDiaryController::autosave()
{
    if (!m_loaded || busy() || m_photoPreparing || !m_workspace)
        co_return;
    const quint64 run = m_autosaveRun;
    const int revision = m_draftRevision;
    ScreenGuard guard = this->guard();
    try {
        co_await m_workspace->saveFieldDraft(diaryKind, buildRecord());
        if (guard.stale() || run != m_autosaveRun)
            co_return;
        m_savedRevision = revision;
        setSaveStatus(savedText);
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (guard.stale() || run != m_autosaveRun)
            co_return;
        setSaveStatus(needsReviewText);
        setError(errorText(failure));
    }
}

void TechnicianDiaryController::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive || !m_loaded || busy() || !m_workspace)
        return;
    saveInBackground(buildRecord(), m_draftRevision);
}

QCoro::Task<void> TechnicianDiaryController::saveInBackground(Record draft, int revision)
{
    ScreenGuard guard = this->guard();
    try {
        co_await m_workspace->saveFieldDraft(diaryKind, draft);
        if (guard.stale())
            co_return;
        m_savedRevision = std::max(m_savedRevision, revision);
        setSaveStatus(savedText);
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

void TechnicianDiaryController::save(bool submit)
{
    validateAndSubmit(submit);
}

QCoro::Task<void> TechnicianDiaryController::validateAndSubmit(bool submit)
{
    if (busy() || m_photoPreparing || !m_workspace || !m_loaded)
        co_return;
    setFieldErrors({});
    try {
        validateDiarySafety(::safetyReview(m_record), submit, hasSafetyOptions());
    } catch (const std::exception &failure) {
        setError(errorText(failure));
        co_return;
    }
    const QMap<QString, QString> errors = diary::fieldErrors(m_record, m_attendance, m_activities, m_photos, submit);
    if (errors.contains(QStringLiteral("crew")) || errors.contains(QStringLiteral("activities")))
        setFullMode(true);
    if (!errors.isEmpty()) {
        setFieldErrors(errors);
        co_return;
    }
    auto action = beginAction();
    if (!action)
        co_return;
    ++m_autosaveRun;
    m_timer->stop();
    setSaveStatus(savingText);
    emit changed();
    bool stored = false;
    try {
        for (const Record &photo : m_photos)
            if (textOf(photo, QStringLiteral("caption")).trimmed().isEmpty())
                throw TarvelError::message(diary::captionMissingText);
        const int revision = m_draftRevision;
        co_await m_workspace->saveFieldDraft(diaryKind, buildRecord());
        if (action->stale())
            co_return;
        m_savedRevision = revision;
        stored = true;
        const Record record = diary::submitted(buildRecord(), submit, m_clock());
        co_await m_workspace->submitDiary(record, m_photos, buildRecord());
        if (action->stale())
            co_return;
        const QString outcome = m_workspace->offlinePacket()
            ? diary::outcomeText(m_workspace->offlinePacket()->pending, diaryID())
            : QStringLiteral("Confirmed by server");
        m_workspace->setLastFieldSave(outcome);
        action->succeed();
        m_closed = true;
        emit finished();
    } catch (const std::exception &failure) {
        if (action->stale())
            co_return;
        // The device draft stored before the hand-over stays; the editor stays open.
        if (stored)
            setSaveStatus(savedText);
        action->fail(failure);
    }
    emit changed();
}

void TechnicianDiaryController::saveOnDevice()
{
    saveDraftAndClose();
}

QCoro::Task<void> TechnicianDiaryController::saveDraftAndClose()
{
    if (busy() || m_photoPreparing || !m_workspace)
        co_return;
    ScreenGuard guard = this->guard();
    setSaveStatus(savingText);
    const int revision = m_draftRevision;
    try {
        co_await m_workspace->saveFieldDraft(diaryKind, buildRecord());
        if (guard.stale())
            co_return;
        m_savedRevision = revision;
        m_workspace->setLastFieldSave(savedText);
        m_closed = true;
        emit finished();
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

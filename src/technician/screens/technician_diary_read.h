#pragma once

#include "foundation/model/json.h"
#include "technician/screens/technician_screen.h"
#include "technician/screens/worker_photo.h"
#include "ui/row_model.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

class DiarySafetyReader;
Q_MOC_INCLUDE("registers/diary_safety_summary.h")

// What the read-only diary shows of a server diary, as lines. The worker
// profile names the crew ("field" → "crew") and the tasks ("field" → "tasks").
namespace technician {

struct DiaryNote {
    QString key;
    QString title;
    QString text;
};

// The diary's notes that are not empty, in their fixed order: Supervisor,
// Conditions, Weather, Delays, Safety, Materials, Equipment, Problems and
// "Next visit / handover".
QList<DiaryNote> diaryNotes(const Record &diary);
// "Ava Brooks · 07:00–15:30 · 30 minute break"; "Crew member" when the
// profile's crew has nobody of that id.
QString attendanceLine(const JSONValue &profile, const Record &row);
// "Edge and mulch · 7.5 h · 40 units", a line break and the notes;
// "Activity" when the profile's tasks have none of that id.
QString activityLine(const JSONValue &profile, const Record &row);
// "/api/worker/photo?diary=1&id=" and the photograph's id, encoded.
QString diaryPhotoPath(const QString &photoID);

} // namespace technician

// One server diary shown without letting the worker change it: the heading,
// the notes, the safety review with its documents, the crew attendance, the
// work completed and the photographs, each loaded on request. It reads the
// workspace's profile for crew and task names, so it follows a refresh.
class TechnicianDiaryReadController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    // The server diary, as the profile holds it.
    Q_PROPERTY(QVariantMap record READ record WRITE setRecord NOTIFY recordChanged)
    Q_PROPERTY(QString siteName READ siteName NOTIFY recordChanged)
    // "d MMM yyyy · Status".
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY recordChanged)
    // "Recorded by …", or "" without an author.
    Q_PROPERTY(QString authorLine READ authorLine NOTIFY recordChanged)
    // The diary's safety review.
    Q_PROPERTY(QVariantMap safetyReview READ safetyReview NOTIFY recordChanged)
    // Fetches a safety document on the worker's session.
    Q_PROPERTY(DiarySafetyReader *safetyReader READ safetyReader CONSTANT)
    // Rows: key, title, text.
    Q_PROPERTY(RowModel *notes READ notes CONSTANT)
    // Rows: key (the position), line.
    Q_PROPERTY(RowModel *attendance READ attendance CONSTANT)
    // Rows: key (the position), line.
    Q_PROPERTY(RowModel *activities READ activities CONSTANT)
    // Rows: key (the photograph's id), caption.
    Q_PROPERTY(RowModel *photos READ photos CONSTANT)

public:
    explicit TechnicianDiaryReadController(QObject *parent = nullptr);

    QVariantMap record() const { return m_record.toVariantMap(); }
    void setRecord(const QVariantMap &record);
    void setDiary(const Record &diary);
    QString siteName() const;
    QString dateLine() const;
    QString authorLine() const;
    QVariantMap safetyReview() const;
    DiarySafetyReader *safetyReader() const { return m_safetyReader; }
    RowModel *notes() const { return m_notes; }
    RowModel *attendance() const { return m_attendance; }
    RowModel *activities() const { return m_activities; }
    RowModel *photos() const { return m_photos; }

    // GET of the safety document path on the worker's client: the body bytes.
    QCoro::Task<QByteArray> readSafetyFile(QString name, QString value);

signals:
    void recordChanged();

protected:
    void workspaceUpdated() override;

private:
    void updateRows();

    Record m_record;
    DiarySafetyReader *m_safetyReader;
    RowModel *m_notes;
    RowModel *m_attendance;
    RowModel *m_activities;
    RowModel *m_photos;
};

// One server photograph of a diary, loaded only when asked ("Open photo") on
// the worker's session and kept in memory while it is shown. A load that
// fails leaves its message; a later success keeps the message and shows the
// picture; a reply that is not a picture shows nothing.
class FieldDiaryPhotoController : public WorkerPhotoController {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit FieldDiaryPhotoController(QObject *parent = nullptr);

    // Starts another load; loads may run side by side.
    Q_INVOKABLE void open() { load(); }
    QCoro::Task<void> load();
};

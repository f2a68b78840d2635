/*
 * Turns one server diary into text lines and row models, and fetches its safety documents and
 * photographs over the workspace's client. A diary enters through setRecord or setDiary, is kept
 * in m_record, and updateRows rebuilds the four models from it with the free functions of the
 * technician namespace. The attendance and activity lines also look up names in the workspace's
 * profile, so a workspace update rebuilds the rows from the same record. The network reads are
 * coroutines: they check for a workspace and client before sending, and the photograph load checks
 * again that it is still wanted before it touches the screen.
 */
#include "technician/screens/technician_diary_read.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "registers/diary_safety_review.h"
#include "registers/diary_safety_summary.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

// Without a workspace the profile is Undefined, so callers can build their lines without a null
// check of their own.
JSONValue profileOf(const TechnicianWorkspace *workspace)
{
    return workspace ? workspace->profileValue() : JSONValue(QJsonValue::Undefined);
}

// The "name" of the first element of the profile's field list whose "id"
// text is `id`; `fallback` when none is.
QString nameIn(const JSONValue &profile, const QString &list, const QString &id, const QString &fallback)
{
    // The first matching id decides. An element that matches but has an empty name gives the empty
    // text, not the fallback.
    for (const Record &element : technician::fieldList(profile, list))
        if (text(element, "id") == id)
            return text(element, "name");
    return fallback;
}

} // namespace

namespace technician {

QList<DiaryNote> diaryNotes(const Record &diary)
{
    // The order here is the order of the rows. A key added here gets its title by capitalising the
    // first letter ("weather" becomes "Weather") unless it is given its own title below, as
    // "tomorrow" is.
    static const char *const keys[] = {"supervisor", "conditions", "weather", "delays", "safety",
                                       "materials",  "equipment",  "problems", "tomorrow"};
    QList<DiaryNote> notes;
    for (const char *key : keys) {
        const QString value = text(diary, key);
        if (value.isEmpty())
            continue;
        const QString name = QLatin1String(key);
        const QString title = name == QLatin1String("tomorrow") ? QStringLiteral("Next visit / handover")
                                                                 : name.left(1).toUpper() + name.mid(1);
        notes.append({name, title, value});
    }
    return notes;
}

QString attendanceLine(const JSONValue &profile, const Record &row)
{
    return joinShown({nameIn(profile, QStringLiteral("crew"), text(row, "employee_id"), QStringLiteral("Crew member")),
                      timeRange(text(row, "start_time"), text(row, "finish_time")),
                      phraseShown({}, text(row, "break_minutes"), QStringLiteral(" minute break"))});
}

// The notes are added outside joinShown, after a line break that is there even when they are
// empty. Must keep the same signature as attendanceLine, since updateRows passes both as plain
// function pointers.
QString activityLine(const JSONValue &profile, const Record &row)
{
    return joinShown({nameIn(profile, QStringLiteral("tasks"), text(row, "task_id"), QStringLiteral("Activity")),
                      phraseShown({}, text(row, "hours"), QStringLiteral(" h")),
                      phraseShown({}, text(row, "quantity"), QStringLiteral(" units"))})
           + QLatin1Char('\n') + text(row, "notes");
}

// The id is encoded so that a character such as "&" in it stays part of the id instead of starting
// another parameter.
QString diaryPhotoPath(const QString &photoID)
{
    return QStringLiteral("/api/worker/photo?diary=1&id=") + encodeQueryValue(photoID);
}

} // namespace technician

TechnicianDiaryReadController::TechnicianDiaryReadController(QObject *parent)
    : TechnicianScreen(parent)
    , m_notes(new RowModel({"key", "title", "text"}, this))
    , m_attendance(new RowModel({"key", "line"}, this))
    , m_activities(new RowModel({"key", "line"}, this))
    , m_photos(new RowModel({"key", "caption"}, this))
{
    // The lambda holds a bare `this`, so the reader must not call it once the controller is gone;
    // the controller passes itself as the parent. It only forwards: the coroutine is the member
    // function, which keeps its own copies of the arguments.
    m_safetyReader = new DiarySafetyReader(
        [this](QString name, QString value) { return readSafetyFile(std::move(name), std::move(value)); }, this);
}

void TechnicianDiaryReadController::setRecord(const QVariantMap &record) { setDiary(Record::fromVariantMap(record)); }

// An equal diary is ignored, so no rows are reset and no signal is sent. The rows are rebuilt
// before recordChanged, so its handlers see models that match the new record.
void TechnicianDiaryReadController::setDiary(const Record &diary)
{
    if (m_record == diary)
        return;
    m_record = diary;
    updateRows();
    emit recordChanged();
}

QString TechnicianDiaryReadController::siteName() const { return text(m_record, "project_name"); }

QString TechnicianDiaryReadController::dateLine() const
{
    return joinShown({displayDate(text(m_record, "date")), text(m_record, "status")});
}

QString TechnicianDiaryReadController::authorLine() const
{
    const QString author = text(m_record, "author_name");
    return author.isEmpty() ? QString() : QStringLiteral("Recorded by ") + author;
}

// The leading "::" picks the free function; without it the name would find this member, which
// takes no argument.
QVariantMap TechnicianDiaryReadController::safetyReview() const { return ::safetyReview(m_record).toVariantMap(); }

// The parameters are taken by value because they must outlive the caller's strings if the
// coroutine suspends. After the co_await only the reply is used, no member of the controller.
QCoro::Task<QByteArray> TechnicianDiaryReadController::readSafetyFile(QString name, QString value)
{
    QPointer<TechnicianWorkspace> workspace = this->workspace();
    if (!workspace || !workspace->client())
        throw TarvelError::message(QStringLiteral("Cannot reach your workspace. Check your connection and retry."));
    const APIReply reply = co_await workspace->client()->send(diarySafetyURL(name, value, true), QStringLiteral("GET"));
    co_return reply.body;
}

// The record is unchanged here but names in the profile may not be, so the rows are rebuilt
// without recordChanged.
void TechnicianDiaryReadController::workspaceUpdated() { updateRows(); }

void TechnicianDiaryReadController::updateRows()
{
    const JSONValue profile = profileOf(workspace());

    QList<QVariantMap> notes;
    for (const technician::DiaryNote &note : technician::diaryNotes(m_record))
        notes.append({{QStringLiteral("key"), note.key}, {QStringLiteral("title"), note.title},
                      {QStringLiteral("text"), note.text}});
    m_notes->setRows(notes);

    // Shared by attendance and activities: the key is the position ("0", "1", …), so it identifies
    // a row only within the current list. The captured profile reference is good only during this
    // call.
    const auto lines = [&](const char *list, QString (*line)(const JSONValue &, const Record &)) {
        QList<QVariantMap> rows;
        const QList<Record> elements = technician::listOf(m_record.value(QLatin1String(list)));
        for (qsizetype i = 0; i < elements.size(); ++i)
            rows.append({{QStringLiteral("key"), QString::number(i)},
                         {QStringLiteral("line"), line(profile, elements.at(i))}});
        return rows;
    };
    m_attendance->setRows(lines("attendance", technician::attendanceLine));
    m_activities->setRows(lines("activities", technician::activityLine));

    QList<QVariantMap> photos;
    for (const Record &photo : technician::listOf(m_record.value(QLatin1String("photos"))))
        photos.append({{QStringLiteral("key"), text(photo, "id")}, {QStringLiteral("caption"), text(photo, "caption")}});
    m_photos->setRows(photos);
}

FieldDiaryPhotoController::FieldDiaryPhotoController(QObject *parent)
    : WorkerPhotoController(parent)
{
}

// The run number and guard are taken before the request so the reply can be compared with them.
// load() does not change m_run itself, so two loads started one after the other can both pass the
// check, and each then sets its picture.
QCoro::Task<void> FieldDiaryPhotoController::load()
{
    const ScreenGuard guard = this->guard();
    const quint64 run = m_run;
    QPointer<TechnicianWorkspace> workspace = m_workspace;
    // open() drops the returned task, so a failure has to be turned into a message here; nobody
    // awaits it.
    try {
        if (!workspace || !workspace->client())
            throw TarvelError::message(QStringLiteral("Cannot reach your workspace. Check your connection and retry."));
        const APIReply reply =
            co_await workspace->client()->send(technician::diaryPhotoPath(m_photoId), QStringLiteral("GET"));
        // The guard is asked first, and m_run is read only when the screen is not stale.
        if (guard.stale() || run != m_run)
            co_return;
        const QImage image = QImage::fromData(reply.body);
        if (image.isNull())
            co_return; // not a picture: nothing to show, nothing to say
        setImage(image);
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        // The same test as after the reply: a failure of an outdated load must not put its message
        // on the current photograph. A cancelled request is caught by the handler before this one
        // and says nothing.
        if (!guard.stale() && run == m_run)
            setError(errorText(failure));
    }
}

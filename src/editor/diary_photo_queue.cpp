/*
 * Feeds the diary's new photographs into the editor's rows, mirrors them into two row models for
 * display, and hands them to the workspace when the diary is saved. The rows belong to the editor:
 * an edit takes a copy of them, changes it and writes it back with setPhotoRows(), while
 * refresh(), connected to the editor's and the workspace's signals, rebuilds what is drawn. The
 * request id made with a row ties it to its submission, its upload state and its cached picture.
 * Posting runs through static functions that work only on their arguments: savedDiaryID() supplies
 * the id handOver() links to, and closingMessage() words the outcome.
 */
#include "diary_photo_queue.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/offline_records.h"
#include "record_editor.h"
#include "registers/photos/camera_device.h"
#include "registers/photos/photo_preparation.h"
#include "ui/row_model.h"
#include "workspace/workspace.h"

#include <QFile>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace {

// A diary id with this prefix makes closingMessage() report the diary as still waiting to sync.
const QString localPrefix = QStringLiteral("local:");

QString requestID(const Record &row)
{
    return fieldText(row, QStringLiteral("request_id"));
}

} // namespace

DiaryPhotoQueue::DiaryPhotoQueue(RecordEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_rows(new RowModel(
          {"number", "requestId", "image", "hasImage", "caption", "captionError", "state", "pictureLabel", "removeLabel"},
          this))
    , m_saved(new RowModel({"recordId", "caption"}, this))
    , m_cameraAvailable(makeCameraDevice()->available())
{
    // The editor's signals cover changes to the rows and form; the workspace's submissions need
    // their own connection below, because upload states change without an edit.
    connect(editor, &RecordEditor::valuesChanged, this, &DiaryPhotoQueue::refresh);
    connect(editor, &RecordEditor::stateChanged, this, &DiaryPhotoQueue::refresh);
    connect(editor, &RecordEditor::workspaceChanged, this, [this] {
        // The editor may have no workspace at this moment. Qt::UniqueConnection keeps a repeated
        // signal for the same workspace from connecting twice, which would run refresh() several
        // times per change.
        if (Workspace *workspace = m_editor->workspace())
            connect(workspace, &Workspace::submissionsChanged, this, &DiaryPhotoQueue::refresh, Qt::UniqueConnection);
        refresh();
    });
}

DiaryPhotoQueue::~DiaryPhotoQueue() = default;

bool DiaryPhotoQueue::canAdd() const
{
    // The limit counts the new rows only; photographs already saved with the diary take no place
    // in it.
    return m_editor->photoRows().size() < maximumRows;
}

int DiaryPhotoQueue::selectionLimit() const
{
    // With 4 rows this gives 2, but with 6 it gives 1 and not 0, so a full queue has to be
    // recognised through canAdd().
    return std::max(1, maximumRows - int(m_editor->photoRows().size()));
}

QString DiaryPhotoQueue::company() const
{
    const Workspace *workspace = m_editor->workspace();
    return workspace && workspace->user() ? workspace->user()->company_id : QString();
}

// --- Adding and editing rows ------------------------------------------------------

Record DiaryPhotoQueue::newRow(const QByteArray &jpeg)
{
    return Record{{QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                  {QStringLiteral("image"), QString::fromLatin1(jpeg.toBase64())},
                  {QStringLiteral("caption"), QString()}};
}

void DiaryPhotoQueue::append(const QByteArray &jpeg)
{
    QList<Record> rows = m_editor->photoRows();
    rows.append(newRow(jpeg));
    m_editor->setPhotoRows(rows);
}

void DiaryPhotoQueue::fail(const QString &message)
{
    m_editor->setError(message);
}

void DiaryPhotoQueue::setSelecting(int delta)
{
    // Imports can overlap, so they are counted and only the change between none and some is
    // announced: 0 to 1 and 1 to 0 emit, 1 to 2 does not. The editor's stateChanged is emitted as
    // well because the review stage's submit button depends on selecting() and listens to the
    // editor.
    const bool before = selecting();
    m_imports += delta;
    if (before != selecting()) {
        emit selectingChanged();
        emit m_editor->stateChanged();
    }
}

void DiaryPhotoQueue::importLibraryPhotos(const QList<QUrl> &files)
{
    // The returned task is dropped and the coroutine carries on by itself, so its outcome shows
    // only through the rows, the editor's error and selecting().
    importFiles(files);
}

// The list is taken by value because the coroutine outlives the call: a reference could dangle
// after the first co_await.
QCoro::Task<void> DiaryPhotoQueue::importFiles(QList<QUrl> files)
{
    if (files.isEmpty())
        co_return;
    // Both are taken before the first suspension: the pointer tells afterwards whether this object
    // still exists, the guard whether the editor's workspace is still the one the import began
    // with.
    QPointer<DiaryPhotoQueue> self(this);
    const ScreenGuard guard = m_editor->guard();
    const auto preparer = photos::PhotoPreparer::shared();
    setSelecting(1);
    for (const QUrl &file : std::as_const(files)) {
        // Rows may have come from the camera or another import meanwhile.
        if (!canAdd())
            continue;
        const photos::ChosenPhoto chosen = co_await preparer->prepareFile(file);
        // This test comes first after the wait, since no member may be touched once the object is
        // gone; that is also why this exit leaves the import count alone.
        if (!self)
            co_return;
        if (guard.stale())
            break; // the editor's workspace signed out or changed meanwhile
        if (!chosen.failure.isEmpty()) {
            fail(chosen.failure);
            break;
        }
        // A file that is no picture is passed over and the next one tried, whereas the other
        // faults below end the import with a message.
        if (!chosen.prepared || chosen.prepared->fault == photos::PhotoFault::Unreadable)
            continue;
        if (!chosen.prepared->ok()) {
            fail(photos::tooLargeText());
            break;
        }
        // Asked again because rows may have been added while the file was being prepared. With 5
        // rows and three good files, the first becomes the sixth row and the other two are
        // skipped.
        if (canAdd())
            append(chosen.prepared->jpeg);
    }
    // The failures above break out of the loop instead of returning, so that this balances the
    // setSelecting(1); a missed step would keep the submit button disabled.
    setSelecting(-1);
}

void DiaryPhotoQueue::addCameraPhoto(const QVariant &picture)
{
    // A variant without an image yields a null QImage. The picture is prepared before append()
    // runs, so an exception from it leaves the rows unchanged and becomes the editor's error.
    try {
        append(photos::preparePhoto(picture.value<QImage>()));
    } catch (const std::exception &failure) {
        fail(errorText(failure));
    }
}

void DiaryPhotoQueue::removePhotoRow(int index)
{
    QList<Record> rows = m_editor->photoRows();
    if (index < 0 || index >= rows.size())
        return;
    rows.removeAt(index);
    m_editor->setPhotoRows(rows);
}

void DiaryPhotoQueue::setCaption(int index, const QString &caption)
{
    QList<Record> rows = m_editor->photoRows();
    if (index < 0 || index >= rows.size())
        return;
    // The caption is kept exactly as typed; trimming happens only in the test of captionMissing(),
    // where three spaces count as no caption.
    rows[index].insert(QStringLiteral("caption"), caption);
    m_editor->setPhotoRows(rows);
}

bool DiaryPhotoQueue::captionMissing(const Record &row)
{
    return fieldText(row, QStringLiteral("caption")).trimmed().isEmpty();
}

void DiaryPhotoQueue::setCaptionsRefused(bool refused)
{
    // Only a repeated "not refused" is dropped. A second refusal in a row goes through, so the
    // first row without a caption is announced again.
    if (!refused && !m_captionsRefused)
        return;
    m_captionsRefused = refused;
    // The rows are rebuilt before the signal below, so the error text already stands when the row
    // is brought into sight.
    refresh();
    if (!refused)
        return;
    const QList<Record> &rows = m_editor->photoRows();
    const auto first = std::find_if(rows.cbegin(), rows.cend(), &DiaryPhotoQueue::captionMissing);
    if (first != rows.cend())
        emit captionsRefused(int(first - rows.cbegin()));
}

// --- Showing rows -------------------------------------------------------------------

QImage DiaryPhotoQueue::decodeImage(const Record &row)
{
    // Decoding aborts at the first invalid character, so damaged text gives a null image and not a
    // picture built from partial bytes.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        fieldText(row, QStringLiteral("image")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QImage::fromData(*decoded);
}

namespace {

// Keyed by the request id and the picture's text length: a restored draft's
// row of the same id with another picture is decoded afresh.
QString pictureKey(const Record &row)
{
    return requestID(row) + QLatin1Char('/') + QString::number(fieldText(row, QStringLiteral("image")).size());
}

} // namespace

QImage DiaryPhotoQueue::picture(const Record &row) const
{
    const QString key = pictureKey(row);
    const auto found = m_pictures.constFind(key);
    if (found != m_pictures.constEnd())
        return *found;
    const QImage image = decodeImage(row);
    // Null images are cached too, so a row that cannot be decoded is not tried again at each
    // refresh. The cache is mutable because filling it changes nothing a caller of this const
    // method can see.
    m_pictures.insert(key, image);
    return image;
}

QString DiaryPhotoQueue::stateText(const Record &row, const QList<LocalSubmission> &submissions)
{
    const QString id = requestID(row);
    for (const LocalSubmission &submission : submissions)
        if (!id.isEmpty() && submission.id == id)
            return submission.state;
    return QStringLiteral("On this device");
}

QList<Record> DiaryPhotoQueue::savedPhotos() const
{
    QList<Record> photos;
    Workspace *workspace = m_editor->workspace();
    if (!workspace || m_editor->isNew())
        return photos;
    // The destination's row is dereferenced only after isNew() has ruled out a diary that has
    // none.
    const QString id = recordID(*m_editor->destination().row);
    for (const Record &photo : workspace->records(QStringLiteral("photos"), false))
        if (fieldText(photo, QStringLiteral("diary_id")) == id)
            photos.append(photo);
    return photos;
}

int DiaryPhotoQueue::count() const
{
    return int(m_editor->photoRows().size() + savedPhotos().size());
}

void DiaryPhotoQueue::refresh()
{
    const Workspace *workspace = m_editor->workspace();
    const QList<LocalSubmission> submissions = workspace ? workspace->submissions() : QList<LocalSubmission>();
    QList<QVariantMap> rows;
    // Labels count from 1, while removePhotoRow() and setCaption() take positions from 0: "Remove
    // photograph 1" belongs to index 0.
    int number = 0;
    for (const Record &row : m_editor->photoRows()) {
        ++number;
        const QImage image = picture(row);
        rows.append(QVariantMap{{"number", number},
                                {"requestId", requestID(row)},
                                {"image", image},
                                {"hasImage", !image.isNull()},
                                {"caption", fieldText(row, QStringLiteral("caption"))},
                                {"captionError", m_captionsRefused && captionMissing(row) ? missingCaptionText : QString()},
                                {"state", stateText(row, submissions)},
                                {"pictureLabel", QStringLiteral("Selected diary photograph ") + QString::number(number)},
                                {"removeLabel", QStringLiteral("Remove photograph ") + QString::number(number)}});
    }
    // Pictures of rows that are gone are let go.
    QSet<QString> kept;
    for (const Record &row : m_editor->photoRows())
        kept.insert(pictureKey(row));
    m_pictures.removeIf([&](const auto &entry) { return !kept.contains(entry.key()); });
    // canAdd and selectionLimit follow the number of rows, so editing a caption, which leaves the
    // count as it was, does not emit rowsChanged.
    const int before = m_rows->count();
    m_rows->setRows(rows);
    QList<QVariantMap> saved;
    for (const Record &photo : savedPhotos())
        saved.append(QVariantMap{{"recordId", recordID(photo)}, {"caption", fieldText(photo, QStringLiteral("caption"))}});
    m_saved->setRows(saved);
    if (before != m_rows->count())
        emit rowsChanged();
}

// --- The posting ----------------------------------------------------------------------

QString DiaryPhotoQueue::savedDiaryID(const JSONValue &reply)
{
    const QString id = json::text(json::lookup(json::lookup(reply, QStringLiteral("result")), QStringLiteral("id")));
    if (id.isEmpty())
        throw TarvelError::message(
            QStringLiteral("The workspace did not confirm this diary, so its photographs were not sent. Retry save."));
    return id;
}

Record DiaryPhotoQueue::photoFields(const Record &diary, const QString &diaryID, const Record &row)
{
    // A missing key is written as an explicit null, so the submission has all three fields; a
    // caption that is present but empty stays an empty string.
    const auto orNull = [](const Record &record, const QString &key) {
        return record.contains(key) ? record.value(key) : QJsonValue(QJsonValue::Null);
    };
    return Record{{QStringLiteral("project_id"), orNull(diary, QStringLiteral("project_id"))},
                  {QStringLiteral("diary_id"), diaryID},
                  {QStringLiteral("caption"), orNull(row, QStringLiteral("caption"))}};
}

// The arguments are taken by value so that they live in the coroutine across each wait. Rows go
// one after another: if the third of four fails, the first two have been handed over and the
// fourth is not tried.
QCoro::Task<void> DiaryPhotoQueue::handOver(QPointer<Workspace> workspace, Record diary, QString diaryID, QList<Record> rows)
{
    for (const Record &row : std::as_const(rows)) {
        const QByteArray::FromBase64Result image = QByteArray::fromBase64Encoding(
            fieldText(row, QStringLiteral("image")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!image)
            throw TarvelError::message(QStringLiteral("A retained photograph could not be read."));
        // Tested for each row, because the workspace may have gone while the previous photograph
        // was being saved.
        if (!workspace)
            throw CancelledError();
        co_await workspace->savePhoto(*image, photoFields(diary, diaryID, row), requestID(row));
    }
}

QString DiaryPhotoQueue::closingMessage(const QString &diaryID, const QList<Record> &rows,
                                        const QList<LocalSubmission> &submissions)
{
    // One unconfirmed part is enough for the waiting message: a diary with a local id, or a row
    // whose submission is in another state than confirmed. A row without a matching submission
    // does not count as waiting.
    bool waiting = diaryID.startsWith(localPrefix);
    for (const Record &row : rows) {
        for (const LocalSubmission &submission : submissions)
            if (submission.id == requestID(row) && submission.state != SubmissionState::confirmed)
                waiting = true;
    }
    return waiting ? QStringLiteral("Saved on this device · waiting to sync. Check diary and photo confirmation in Sync Centre.")
                   : QStringLiteral("Diary and photographs saved to server.");
}

/*
 * Turns the controller's photograph list into rows for the view and feeds new photographs into it.
 * Edits copy the list, change the copy and hand it back through replacePhotos, so no photograph is
 * stored here. The two runs are coroutines that share m_photoPreparing: it goes on before their
 * first await, which turns a second run away, and endPhotoRun takes it off. After each await the
 * screen guard is asked before anything more is written.
 */
#include "field_diary_photos.h"

#include "diary_rules.h"
#include "foundation/model/tarvel_error.h"
#include "registers/photos/photo_preparation.h"
#include "technician_diary_controller.h"
#include "ui/row_model.h"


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

FieldDiaryPhotos::FieldDiaryPhotos(TechnicianDiaryController *diary)
    : QObject(diary)
    , m_diary(diary)
    , m_photoRows(new RowModel({"image", "caption", "number", "error"}, this))
{
    connect(diary, &TechnicianDiaryController::changed, this, &FieldDiaryPhotos::changed);
}

bool FieldDiaryPhotos::canAddPhotos() const
{
    return !m_photoPreparing && m_diary->photos().size() < diary::maximumPhotos && !m_diary->locked();
}

int FieldDiaryPhotos::photoSelectionLimit() const
{
    // Stays at 1 even when the list is full; canAddPhotos is the test for whether there is room.
    // With four of six pending the limit is 2.
    return std::max(1, int(diary::maximumPhotos - m_diary->photos().size()));
}

void FieldDiaryPhotos::refresh()
{
    const QList<Record> &photos = m_diary->photos();
    QList<QVariantMap> photoRows;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        // The number shown counts from 1 but the error key counts from 0: the second photograph
        // has number 2 and takes its error from "photo-1".
        photoRows.append({{QStringLiteral("image"), fieldText(photos[i], QStringLiteral("image"))},
                          {QStringLiteral("caption"), fieldText(photos[i], QStringLiteral("caption"))},
                          {QStringLiteral("number"), int(i + 1)},
                          {QStringLiteral("error"), m_diary->fieldErrors().value(QStringLiteral("photo-%1").arg(i))}});
    }
    m_photoRows->setRows(photoRows);
}

void FieldDiaryPhotos::setPhotoPreparing(bool preparing, const QString &progress)
{
    // An empty progress keeps the text already there, so a library run still holds the earlier
    // text until its first file sets a new one.
    if (!progress.isEmpty())
        m_photoProgress = progress;
    m_photoPreparing = preparing;
    // Emitted even when the flag stays the same, because the progress text is announced by the
    // same signal.
    emit photoPreparingChanged();
    m_diary->photoRunChanged(false);
}

void FieldDiaryPhotos::setPhotoError(const QString &error)
{
    if (m_photoError == error)
        return;
    m_photoError = error;
    emit photoErrorChanged();
}

void FieldDiaryPhotos::setCaption(int index, const QString &caption)
{
    QList<Record> photos = m_diary->photos();
    // An unchanged caption stops here, so the controller's list is not replaced for nothing.
    if (index < 0 || index >= photos.size() || photos[index].value(QStringLiteral("caption")) == QJsonValue(caption))
        return;
    photos[index].insert(QStringLiteral("caption"), caption);
    m_diary->replacePhotos(photos);
}

void FieldDiaryPhotos::removePhoto(int index)
{
    QList<Record> photos = m_diary->photos();
    if (index < 0 || index >= photos.size())
        return;
    photos.removeAt(index);
    m_diary->replacePhotos(photos);
}

bool FieldDiaryPhotos::appendPreparedPhoto(const QByteArray &jpeg)
{
    // Tested for each photograph, since a run may hold more files than there is room for: with
    // four pending and three chosen, two are added and the third sets the error and ends the run.
    if (m_diary->photos().size() >= diary::maximumPhotos) {
        setPhotoError(diary::tooManyPhotosText);
        return false;
    }
    m_diary->replacePhotos(m_diary->photos()
                           + QList<Record>{{{QStringLiteral("image"), QString::fromLatin1(jpeg.toBase64())},
                                            {QStringLiteral("caption"), QString()}}});
    return true;
}

void FieldDiaryPhotos::addPhotoFiles(const QList<QUrl> &files)
{
    if (files.isEmpty() || m_photoPreparing)
        return;
    runLibrary(files);
}

// The list is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first await.
QCoro::Task<void> FieldDiaryPhotos::runLibrary(QList<QUrl> files)
{
    ScreenGuard guard = m_diary->guard();
    setPhotoError({});
    setPhotoPreparing(true);
    const auto preparer = photos::PhotoPreparer::shared();
    for (qsizetype i = 0; i < files.size(); ++i) {
        setPhotoPreparing(true, QStringLiteral("Preparing photograph %1 of %2…").arg(i + 1).arg(files.size()));
        const photos::ChosenPhoto chosen = co_await preparer->prepareFile(files[i]);
        if (guard.stale())
            co_return;
        if (!chosen.failure.isEmpty()) {
            setPhotoError(chosen.failure);
            break;
        }
        // Neither a failure nor a photograph: this file is passed over and the run goes on.
        if (!chosen.prepared)
            continue;
        if (!chosen.prepared->ok()) {
            setPhotoError(photoFaultText(chosen.prepared->fault));
            break;
        }
        if (!appendPreparedPhoto(chosen.prepared->jpeg))
            break;
    }
    // Reached after a break as well, so photographs added before a failure stay and preparation is
    // still switched off.
    endPhotoRun();
}

void FieldDiaryPhotos::addCameraPicture(const QVariant &picture)
{
    if (m_photoPreparing)
        return;
    // A variant that holds no image gives a null QImage, which runCamera reports as unreadable.
    runCamera(picture.value<QImage>());
}

QCoro::Task<void> FieldDiaryPhotos::runCamera(QImage picture)
{
    ScreenGuard guard = m_diary->guard();
    setPhotoError({});
    setPhotoPreparing(true, QStringLiteral("Preparing photograph…"));
    photos::PreparedPhoto prepared;
    if (picture.isNull())
        prepared.fault = photos::PhotoFault::Unreadable;
    else
        prepared = co_await photos::PhotoPreparer::shared()->prepareImage(picture);
    if (guard.stale())
        co_return;
    if (!prepared.ok())
        setPhotoError(photoFaultText(prepared.fault));
    else
        appendPreparedPhoto(prepared.jpeg);
    endPhotoRun();
}

void FieldDiaryPhotos::endPhotoRun()
{
    m_photoPreparing = false;
    emit photoPreparingChanged();
    // True marks the end of a run; the progress steps in setPhotoPreparing pass false.
    m_diary->photoRunChanged(true);
}

/*
 * Each input setter stores a changed value, emits its signal and ends in sourceChanged, which
 * outdates any running load through m_run and clears the picture and message.
 */
#include "technician/screens/worker_photo.h"
#include "ui/followed_store.h"

#include "technician/store/technician_workspace.h"

WorkerPhotoController::WorkerPhotoController(QObject *parent)
    : ScreenController(parent)
{
}

void WorkerPhotoController::setWorkspace(TechnicianWorkspace *workspace)
{
    if (!takeStore(this, m_workspace, workspace))
        return;
    emit workspaceChanged();
    sourceChanged();
}

void WorkerPhotoController::setPhotoId(const QString &id)
{
    if (m_photoId == id)
        return;
    m_photoId = id;
    emit photoIdChanged();
    sourceChanged();
}

void WorkerPhotoController::sourceChanged()
{
    ++m_run; // a load still running drops its reply
    setImage({});
    setError({});
}

void WorkerPhotoController::setImage(const QImage &image)
{
    // Null over null emits nothing, so clearing twice is silent.
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    emit imageChanged();
}

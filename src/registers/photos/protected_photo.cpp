/*
 * Fetches one photograph through the workspace's client and shows it only if it is still the one
 * wanted. Changes of id, company or workspace all pass through scheduleLoad, which clears the
 * image and starts one load from the event loop. The shared counter m_run ties them together:
 * scheduling and loading both raise it, and a load whose number no longer matches drops its
 * result.
 */
#include "registers/photos/protected_photo.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "registers/photos/photo_preparation.h"
#include "workspace/workspace.h"

#include <QTimer>

ProtectedPhotoController::ProtectedPhotoController(QObject *parent)
    : WorkspaceScreen(parent)
{
}

// The picture loads when the workspace or the photo changes, never on a
// change of the records.
void ProtectedPhotoController::followWorkspace(Workspace *workspace)
{
    Q_UNUSED(workspace)
}

void ProtectedPhotoController::refreshFromWorkspace()
{
    scheduleLoad();
}

void ProtectedPhotoController::setPhotoId(const QString &id)
{
    if (m_photoId == id)
        return;
    m_photoId = id;
    emit photoIdChanged();
    scheduleLoad();
}

void ProtectedPhotoController::setCompany(const QString &company)
{
    if (m_company == company)
        return;
    m_company = company;
    emit companyChanged();
    scheduleLoad();
}

void ProtectedPhotoController::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

QString ProtectedPhotoController::photoPath(const QString &id)
{
    return QStringLiteral("/api/photo?id=") + encodeQueryValue(id);
}

// Properties set together (as QML sets them) start one load.
void ProtectedPhotoController::scheduleLoad()
{
    ++m_run; // a load still running drops its reply
    setImage({});
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    // With this as its context, the timer call is dropped if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_loadScheduled = false;
        if (m_workspace && !m_photoId.isEmpty())
            load(++m_run);
    });
}

QCoro::Task<void> ProtectedPhotoController::load(quint64 run)
{
    setImage({});
    const ScreenGuard guard = this->guard();
    // The workspace may be destroyed while the request is awaited; the QPointer is then null and
    // the check after the await ends the load.
    QPointer<Workspace> workspace = m_workspace;
    // Kept as a copy so that the member's company is compared with the one the request named,
    // whatever m_company holds by then.
    const QString company = m_company;
    try {
        if (!workspace->client())
            throw TarvelError::message(QStringLiteral("Sign in to continue."));
        RequestHeaders headers;
        headers.companyID = company;
        const APIReply reply
            = co_await workspace->client()->send(photoPath(m_photoId), QStringLiteral("GET"), std::nullopt, headers);
        if (guard.stale() || run != m_run || !workspace)
            co_return;
        const std::optional<WorkspaceUser> &user = workspace->user();
        if (!user || user->company_id != company)
            co_return; // the member moved on meanwhile: never shown
        const QImage image = QImage::fromData(reply.body);
        if (image.isNull()) {
            setError(photos::unreadableText());
            co_return;
        }
        setImage(image);
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        // A superseded load keeps its failure to itself, so that an old error does not appear
        // against the newer photograph.
        if (!guard.stale() && run == m_run)
            setError(errorText(failure));
    }
}

void ProtectedPhotoController::setImage(const QImage &image)
{
    // Clearing an image that is already clear emits nothing, which matters because scheduleLoad
    // and load both clear it.
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    emit imageChanged();
}

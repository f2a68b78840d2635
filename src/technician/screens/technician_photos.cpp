/*
 * Takes a photograph from a chosen file or a camera image through preparation to upload, and loads
 * pictures the service already holds. A pick goes to the shared preparer, acceptPrepared keeps the
 * resulting JPEG, and uploadPhoto sends it with the caption and the issue or task named by the
 * selection string. These steps are coroutines, so the counters m_pick and m_run, together with
 * screen guards, let a late result drop out instead of overwriting a newer one.
 */
#include "technician/screens/technician_photos.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/model/display_text.h"
#include "foundation/transport/api_client.h"
#include "registers/photos/camera_device.h"
#include "registers/photos/photo_preparation.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"
#include "technician/store/worker_protocol.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

QList<Record> profileList(const TechnicianWorkspace *workspace, const char *key)
{
    // A missing workspace gives an empty list, so callers can pass the pointer on unchecked.
    return workspace ? technician::listOf(json::lookup(workspace->profileValue(), QLatin1String(key))) : QList<Record>();
}

// The list, reduced to the project's records when one is given.
QList<Record> ofProject(const QList<Record> &records, const QString &project)
{
    if (project.isEmpty())
        return records;
    QList<Record> kept;
    for (const Record &record : records)
        if (text(record, "project_id") == project)
            kept.append(record);
    return kept;
}

QVariantMap choice(const QString &id, const QString &title)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

} // namespace

namespace technician {

std::optional<Record> photoTarget(const JSONValue &profile, const QString &selection)
{
    const qsizetype colon = selection.indexOf(QLatin1Char(':'));
    // Three malformed forms end here: "5" has no colon and gives -1, ":5" has it at 0, and "task:"
    // has it in last place.
    if (colon <= 0 || colon == selection.size() - 1)
        return std::nullopt;
    const QString kind = selection.left(colon);
    const QString id = selection.mid(colon + 1);
    const QString list = kind == QLatin1String("issue") ? QStringLiteral("issues") : QStringLiteral("tasks");
    for (const Record &record : listOf(json::lookup(profile, list)))
        if (text(record, "id") == id)
            return record;
    return std::nullopt;
}

QString photoKind(const QString &selection)
{
    // This has to agree with the list chosen in photoTarget; otherwise an id found among the tasks
    // could be sent as an issue.
    return selection.section(QLatin1Char(':'), 0, 0) == QLatin1String("issue") ? QStringLiteral("issue")
                                                                                : QStringLiteral("task");
}

} // namespace technician

// ---- The photo screen ------------------------------------------------------------

TechnicianPhotosController::TechnicianPhotosController(QObject *parent)
    : TechnicianScreen(parent)
    , m_cameraAvailable(makeCameraDevice()->available())
    , m_photos(new RowModel({"key", "title"}, this))
{
    connect(this, &ScreenController::busyChanged, this, &TechnicianPhotosController::formChanged);
    // The choices, the upload label and uploadEnabled depend on the workspace too, so its updates
    // are passed on as form changes.
    connect(this, &TechnicianScreen::changed, this, &TechnicianPhotosController::formChanged);
}

TechnicianPhotosController::~TechnicianPhotosController() = default;

void TechnicianPhotosController::setProject(const QString &project)
{
    if (m_project == project)
        return;
    m_project = project;
    // The rows are rebuilt before the signals, so whoever reacts to projectChanged already finds
    // the new project's photographs.
    updateRows();
    emit projectChanged();
    emit formChanged();
}

void TechnicianPhotosController::setSelection(const QString &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit formChanged();
}

void TechnicianPhotosController::setCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    emit formChanged();
}

QVariantList TechnicianPhotosController::targetChoices() const
{
    // The empty id has no colon, so photoTarget rejects it and upload stays disabled while this
    // entry is selected.
    QVariantList choices{choice(QString(), QStringLiteral("Choose an issue or task"))};
    const auto add = [&](const char *list, const QString &kind, const QString &label) {
        // An issue with id 12 becomes "issue:12", the form that photoTarget takes apart again.
        for (const Record &record : ofProject(profileList(workspace(), list), m_project))
            choices.append(choice(kind + QLatin1Char(':') + text(record, "id"),
                                  joinShown({label, text(record, "name"), text(record, "project_name")})));
    };
    add("issues", QStringLiteral("issue"), QStringLiteral("Issue"));
    add("tasks", QStringLiteral("task"), QStringLiteral("Task"));
    return choices;
}

std::optional<Record> TechnicianPhotosController::target() const
{
    if (!workspace())
        return std::nullopt;
    // Looked up afresh on each call, so a record that has left the profile stops being a target
    // even though the selection text is unchanged.
    return technician::photoTarget(workspace()->profileValue(), m_selection);
}

QString TechnicianPhotosController::uploadLabel() const
{
    // Without a workspace the text is that of the connected case, but uploadEnabled is false then.
    return !workspace() || workspace()->online() ? QStringLiteral("Upload photo") : QStringLiteral("Save photo on device");
}

bool TechnicianPhotosController::uploadEnabled() const
{
    // A running preparation does not block this: the photograph already held can still be sent.
    return !busy() && workspace() && (workspace()->online() || workspace()->isOfflineReady()) && target()
        && m_image && !m_caption.trimmed().isEmpty();
}

void TechnicianPhotosController::choosePhotoFile(const QUrl &file)
{
    if (file.isEmpty())
        return;
    preparePicked(file);
}

void TechnicianPhotosController::useCameraPicture(const QVariant &picture)
{
    // A variant that holds no image converts to a null QImage, which prepareCaptured ignores.
    prepareCaptured(picture.value<QImage>());
}

QCoro::Task<> TechnicianPhotosController::preparePicked(QUrl file)
{
    // Taking a new number outdates earlier picks: if picks 4 and 5 are both running, the result of
    // 4 finds m_pick at 5 and is dropped, whichever finishes first.
    const quint64 pick = ++m_pick;
    const ScreenGuard guard = this->guard();
    setPreparing(true);
    const photos::ChosenPhoto chosen = co_await photos::PhotoPreparer::shared()->prepareFile(file);
    if (guard.stale() || pick != m_pick)
        co_return; // a later pick replaced this one
    // Only the latest pick gets here. An outdated one returns above without touching the flag,
    // because the newer preparation may still be running.
    setPreparing(false);
    // A failure text takes precedence; with neither a text nor a prepared photograph, nothing but
    // the preparing flag changes.
    if (!chosen.failure.isEmpty())
        setError(chosen.failure);
    else if (chosen.prepared)
        acceptPrepared(*chosen.prepared);
}

QCoro::Task<> TechnicianPhotosController::prepareCaptured(QImage picture)
{
    // Returns before the counter is raised, so a null picture does not cancel a preparation
    // already under way.
    if (picture.isNull())
        co_return;
    const quint64 pick = ++m_pick;
    const ScreenGuard guard = this->guard();
    setPreparing(true);
    const photos::PreparedPhoto prepared = co_await photos::PhotoPreparer::shared()->prepareImage(picture);
    // The guard is a local and is asked first; the member m_pick is read only if the screen is
    // still current.
    if (guard.stale() || pick != m_pick)
        co_return;
    setPreparing(false);
    acceptPrepared(prepared);
}

void TechnicianPhotosController::acceptPrepared(const photos::PreparedPhoto &prepared)
{
    switch (prepared.fault) {
    case photos::PhotoFault::None:
        setImage(prepared.jpeg);
        setError({});
        break;
    case photos::PhotoFault::Unreadable:
        break; // not a picture: ignored without a word
    case photos::PhotoFault::NotPrepared:
    case photos::PhotoFault::TooLarge:
        setError(photos::tooLargeText());
        break;
    }
}

QCoro::Task<> TechnicianPhotosController::uploadPhoto()
{
    const std::optional<Record> chosen = target();
    if (!m_image || !chosen || !workspace())
        co_return;
    auto action = beginAction();
    if (!action)
        co_return;
    // Named first: no temporaries inside the co_await expression.
    const QByteArray image = *m_image;
    const QString projectID = text(*chosen, "project_id");
    const QString kind = technician::photoKind(m_selection);
    const QString targetID = text(*chosen, "id");
    // Copied before the wait, like the values above, so edits made to the form during the upload
    // do not alter what is sent.
    const QString caption = m_caption;
    QPointer<TechnicianWorkspace> store = workspace();
    try {
        co_await store->savePhoto(image, projectID, kind, targetID, caption);
        if (action->stale())
            co_return;
        action->succeed();
        ++m_pick; // a preparation still running belongs to the photograph just sent
        // The outdated preparation returns before it would clear this flag, so it has to be
        // cleared here or the form would go on showing it as preparing.
        setPreparing(false);
        setImage(std::nullopt);
        // The selection stays, so another photograph can go to the same issue or task without
        // choosing it again.
        setCaption(QString());
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

void TechnicianPhotosController::workspaceUpdated()
{
    updateRows();
}

void TechnicianPhotosController::updateRows()
{
    QList<QVariantMap> rows;
    for (const Record &photo : ofProject(profileList(workspace(), "photos"), m_project))
        rows.append({
            {QStringLiteral("key"), recordID(photo)},
            {QStringLiteral("title"), text(photo, "caption")},
        });
    m_photos->setRows(rows);
}

void TechnicianPhotosController::setImage(std::optional<QByteArray> image)
{
    m_image = std::move(image);
    // Decoded from the very bytes that will be sent, so the preview shows the prepared picture and
    // not the original. Passing nullopt clears both together.
    m_preview = m_image ? QImage::fromData(*m_image) : QImage();
    emit formChanged();
}

void TechnicianPhotosController::setPreparing(bool preparing)
{
    if (m_preparing == preparing)
        return;
    m_preparing = preparing;
    emit formChanged();
}

// ---- One uploaded photograph ----------------------------------------------------------

WorkerProtectedPhotoController::WorkerProtectedPhotoController(QObject *parent)
    : WorkerPhotoController(parent)
{
}

QString WorkerProtectedPhotoController::unreadableText()
{
    return QStringLiteral("Could not display this photo.");
}

QString WorkerProtectedPhotoController::unreachableText()
{
    return QStringLiteral("Could not load this photo. Check your connection.");
}

// Properties set together (as QML sets them) start one load.
void WorkerProtectedPhotoController::sourceChanged()
{
    WorkerPhotoController::sourceChanged();
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    // A zero timer fires once control is back in the event loop, after the current run of property
    // changes. With this as its context, it does not fire if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Lowered before loading, so a change made while the request is running can schedule
        // another load.
        m_loadScheduled = false;
        // Raising m_run outdates a reply still on its way. Without a workspace or client no load
        // starts, and a later source change has to schedule one.
        if (m_workspace && m_workspace->client())
            load(++m_run);
    });
}

QCoro::Task<void> WorkerProtectedPhotoController::load(quint64 run)
{
    const ScreenGuard guard = this->guard();
    const worker::Request request = worker::photoFetch(m_photoId);
    APIClient *client = m_workspace->client();
    try {
        const APIReply reply = co_await client->send(request.path, request.method, request.body, request.headers);
        if (guard.stale() || run != m_run)
            co_return;
        // Bytes that cannot be decoded give a null image, which separates an unreadable reply from
        // a failed request in the catch below.
        const QImage image = QImage::fromData(reply.body);
        if (image.isNull())
            setError(unreadableText());
        else
            setImage(image);
    } catch (const std::exception &) {
        // The same test as after a reply, so the failure of an earlier request cannot put an error
        // over the present photograph.
        if (!guard.stale() && run == m_run)
            setError(unreachableText());
    }
}

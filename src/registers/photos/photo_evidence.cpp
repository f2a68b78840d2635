/*
 * Carries one photo and its caption from choice to queued upload, and filters the stored photos
 * down to those of the same record. Files and camera pictures both end in setPhoto(), and a change
 * there or in setCaption() restarts a pause that ends in saving a device draft. uploadNow() issues
 * the key, saves the draft, hands the photo to the workspace, then clears the selection and the
 * draft. Drafts work only after appear() has run with a signed-in user, because it sets m_owner,
 * under which they are saved, loaded and deleted.
 */
#include "registers/photos/photo_evidence.h"

#include "foundation/model/tarvel_error.h"
#include "registers/photos/camera_capture.h"
#include "registers/photos/camera_device.h"
#include "registers/photos/photo_preparation.h"
#include "workspace/record_list_model.h"
#include "workspace/workspace.h"

#include <QFile>
#include <QGuiApplication>

namespace {

const QString photosModule = QStringLiteral("photos");
const QString projectsModule = QStringLiteral("projects");
constexpr int pauseMilliseconds = 400;
// The section's one change.
const QString uploadAction = QStringLiteral("upload");

} // namespace

PhotoEvidenceController::PhotoEvidenceController(QObject *parent)
    : WorkspaceScreen(parent), m_photos(new RecordListModel(this))
{
    m_photos->setModule(photosModule);
    m_photos->setScoped(false);
    // The upload is the same request for the same photograph and caption,
    // before and after a success: the workspace queue takes it once.
    keepsTicket(uploadAction);
    refilter();
    connect(m_photos, &RecordListModel::countChanged, this, &PhotoEvidenceController::photosChanged);
    // The device made here lives only for this question. The answer is kept for the controller's
    // lifetime, as the CONSTANT property promises.
    m_cameraAvailable = makeCameraDevice()->available();
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMilliseconds);
    connect(&m_pause, &QTimer::timeout, this, [this] { protectNow(); });
    // canSave() reads busy(), so a change of busy has to be announced as a change of canSave too.
    connect(this, &ScreenController::busyChanged, this, &PhotoEvidenceController::canSaveChanged);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &PhotoEvidenceController::applicationStateChanged);
}

PhotoEvidenceController::~PhotoEvidenceController() = default;

void PhotoEvidenceController::followWorkspace(Workspace *workspace)
{
    m_photos->setWorkspace(workspace);
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::userChanged, &Workspace::onlineChanged});
}

void PhotoEvidenceController::refreshFromWorkspace()
{
    // company, canWrite, online and progressText are worked out from the workspace on each read,
    // so this one signal is enough to make bindings read them again.
    emit accessChanged();
}

void PhotoEvidenceController::setEntity(const QString &entity)
{
    if (m_entity == entity)
        return;
    m_entity = entity;
    emit entityChanged();
    refilter();
}

void PhotoEvidenceController::setRecord(const QJsonObject &record)
{
    if (m_record == record)
        return;
    m_record = record;
    emit recordChanged();
    refilter();
}

void PhotoEvidenceController::refilter()
{
    // The filter holds copies of the entity and record, so setEntity() and setRecord() must each
    // install a new one; the old filter would go on matching the previous record.
    m_photos->setFilter([entity = m_entity, record = m_record](const StoredRecord &photo) {
        return belongsTo(photo.record(), entity, record);
    });
    emit photosChanged();
}

QString PhotoEvidenceController::title() const
{
    return QStringLiteral("Photo evidence · ") + QString::number(m_photos->count());
}

QString PhotoEvidenceController::company() const
{
    return m_workspace && m_workspace->user() ? m_workspace->user()->company_id : QString();
}

bool PhotoEvidenceController::canWrite() const
{
    return m_workspace && m_workspace->canWrite();
}

bool PhotoEvidenceController::online() const
{
    return m_workspace && m_workspace->online();
}

QString PhotoEvidenceController::cameraUnavailableText()
{
    return CameraCapture::unavailableText();
}

QString PhotoEvidenceController::progressText() const
{
    return online() ? QStringLiteral("Confirming photo upload…") : QStringLiteral("Protecting photo on this device…");
}

void PhotoEvidenceController::setCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    emit captionChanged();
    emit canSaveChanged();
    selectionChanged();
}

bool PhotoEvidenceController::canSave() const
{
    // A caption of blanks alone does not count, although photoFields() passes the caption on
    // untrimmed.
    return m_photo.has_value() && !busy() && !m_caption.trimmed().isEmpty();
}

void PhotoEvidenceController::setShowRestore(bool show)
{
    if (m_showRestore == show)
        return;
    m_showRestore = show;
    emit showRestoreChanged();
}

void PhotoEvidenceController::setPhoto(std::optional<QByteArray> photo)
{
    m_photo = std::move(photo);
    // The preview is decoded from the prepared bytes themselves, so it shows what will be
    // uploaded, and it becomes null together with the photo.
    m_preview = m_photo ? QImage::fromData(*m_photo) : QImage();
    emit photoChanged();
    emit canSaveChanged();
    selectionChanged();
}

void PhotoEvidenceController::setPreparing(bool preparing)
{
    if (m_preparing == preparing)
        return;
    m_preparing = preparing;
    emit preparingChanged();
}

// Every change of the photograph or caption restarts the pause; without a
// photograph there is nothing to protect.
void PhotoEvidenceController::selectionChanged()
{
    // Starting a running QTimer begins its interval again: changes at 0, 300 and 350 ms lead to
    // one save, at 750 ms.
    if (m_photo)
        m_pause.start();
    else
        m_pause.stop();
}

QString PhotoEvidenceController::photoLinkKey(const QString &entity)
{
    if (entity == QLatin1String("diaries"))
        return QStringLiteral("diary_id");
    if (entity == QLatin1String("tasks"))
        return QStringLiteral("task_id");
    if (entity == QLatin1String("inspections"))
        return QStringLiteral("inspection_id");
    if (entity == QLatin1String("defects"))
        return QStringLiteral("defect_id");
    return QString();
}

// Where the entity has a link field, that field alone decides; otherwise the project does. A photo
// with project_id "3" and task_id "7" therefore shows under task 7 and also under project 3. For a
// project the record's own id is compared, for other entities without a link field the record's
// project_id.
bool PhotoEvidenceController::belongsTo(const Record &photo, const QString &entity, const Record &record)
{
    const QString link = photoLinkKey(entity);
    if (!link.isEmpty())
        return fieldText(photo, link) == recordID(record);
    const QString site = entity == projectsModule ? recordID(record) : fieldText(record, QStringLiteral("project_id"));
    return fieldText(photo, QStringLiteral("project_id")) == site;
}

// Mirrors belongsTo(), so that a new photo passes the filter of the record it was taken for. Task
// 7 in project 3 gives project_id "3", the caption and task_id "7"; a project gives its own id as
// project_id and no link field.
Record PhotoEvidenceController::photoFields(const QString &entity, const Record &record, const QString &caption)
{
    Record fields{
        {QStringLiteral("project_id"),
         entity == projectsModule ? recordID(record) : fieldText(record, QStringLiteral("project_id"))},
        {QStringLiteral("caption"), caption},
    };
    if (const QString link = photoLinkKey(entity); !link.isEmpty())
        fields.insert(link, recordID(record));
    return fields;
}

std::shared_ptr<DraftVault> PhotoEvidenceController::vault() const
{
    return DraftVault::shared();
}

// MARK: choosing a photograph

void PhotoEvidenceController::choosePhotoFile(const QUrl &file)
{
    // A successful upload clears the selection, which would take a photo chosen meanwhile with it,
    // so no choice is accepted while busy. Nor do two preparations run side by side from here.
    if (busy() || m_preparing || file.isEmpty())
        return;
    prepareFile(file);
}

QCoro::Task<void> PhotoEvidenceController::prepareFile(QUrl file)
{
    // The controller can be destroyed while the file is being prepared, so this pointer is checked
    // before any member is touched again.
    QPointer<PhotoEvidenceController> self(this);
    const ScreenGuard guard = this->guard();
    setPreparing(true);
    const photos::ChosenPhoto chosen = co_await photos::PhotoPreparer::shared()->prepareFile(file);
    if (!self)
        co_return;
    // Lowered before the stale check; returning first would leave preparing set and
    // choosePhotoFile() would refuse further files.
    setPreparing(false);
    if (guard.stale())
        co_return; // signed out or another workspace meanwhile
    if (!chosen.failure.isEmpty())
        setError(chosen.failure);
    if (!chosen.prepared)
        co_return;
    const photos::PreparedPhoto &prepared = *chosen.prepared;
    // Only a sound photo replaces the selection. With a fault the earlier photo and the caption
    // stay, and just the error text changes.
    switch (prepared.fault) {
    case photos::PhotoFault::None:
        setPhoto(prepared.jpeg);
        setError({});
        break;
    case photos::PhotoFault::Unreadable:
        setError(photos::unreadableText());
        break;
    default:
        setError(photos::tooLargeText());
        break;
    }
}

void PhotoEvidenceController::useCapturedPhoto(const QVariant &picture)
{
    try {
        // A failed preparation throws before setPhoto() is entered, so the earlier photo stays
        // selected. A variant that holds no image arrives here as a null QImage.
        setPhoto(photos::preparePhoto(picture.value<QImage>()));
        setError({});
    } catch (const std::exception &failure) {
        setError(errorText(failure));
    }
}

// MARK: the device draft

QCoro::Task<void> PhotoEvidenceController::saveDeviceDraft()
{
    // While the restore prompt shows, a save would go under the same member, module and record as
    // the draft still on offer, so it is held back.
    if (m_showRestore || !m_photo || !m_owner || !m_workspace || !m_workspace->user()
        || m_workspace->user()->company_id != m_owner->company_id)
        co_return;
    DraftEnvelope envelope;
    // The identity comes from m_owner and not from the current user, so that the later load and
    // delete calls, which pass m_owner, refer to the same draft.
    envelope.user = m_owner->id;
    envelope.company = m_owner->company_id;
    envelope.role = m_owner->role;
    envelope.module = photosModule;
    envelope.record = draftRecord();
    envelope.values = Record{
        {QStringLiteral("image"), QString::fromLatin1(m_photo->toBase64())},
        {QStringLiteral("caption"), m_caption},
    };
    envelope.modified = QDateTime::currentDateTimeUtc();
    // The ticket travels with the draft, so an upload after restoreDraft() continues with it
    // instead of starting a new one.
    envelope.ticket = ticket(uploadAction);
    const std::shared_ptr<DraftVault> drafts = vault();
    co_await drafts->save(std::move(envelope));
}

QCoro::Task<void> PhotoEvidenceController::protectNow()
{
    if (!m_photo)
        co_return;
    QPointer<PhotoEvidenceController> self(this);
    // A cancelled save ends silently; other failures are shown, provided the controller still
    // exists.
    try {
        co_await saveDeviceDraft();
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (self)
            setError(errorText(failure));
    }
}

void PhotoEvidenceController::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        return;
    // The lambda captures nothing and takes the pointer as a parameter because a coroutine keeps
    // its parameters but not the closure, which is gone once this statement ends.
    [](QPointer<PhotoEvidenceController> self) -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            co_await self->saveDeviceDraft();
        } catch (const std::exception &failure) {
            if (self)
                self->setError(QStringLiteral("Device draft could not be saved: ") + errorText(failure));
        }
    }(this);
}

void PhotoEvidenceController::appear()
{
    loadDeviceDraft();
}

QCoro::Task<void> PhotoEvidenceController::loadDeviceDraft()
{
    // A set m_owner means the check has already begun, so further calls do nothing. Without a
    // signed-in user it stays empty, and a later appear() tries again.
    if (m_owner || m_loadingDraft || !m_workspace || !m_workspace->user())
        co_return;
    m_owner = m_workspace->user();
    m_loadingDraft = true;
    const ScreenGuard guard = this->guard();
    const std::shared_ptr<DraftVault> drafts = vault();
    try {
        std::optional<DraftEnvelope> found = co_await drafts->load(*m_owner, photosModule, draftRecord());
        // After a sign-out or a change of workspace the found draft is not offered.
        if (guard.stale())
            co_return;
        m_loadingDraft = false;
        m_restored = std::move(found);
        setShowRestore(m_restored.has_value());
    } catch (const std::exception &failure) {
        if (guard.stale())
            co_return;
        m_loadingDraft = false;
        setError(errorText(failure));
    }
}

void PhotoEvidenceController::restoreDraft()
{
    // saveDeviceDraft() does nothing while the prompt shows, so it has to be down for the restored
    // selection to be protected again.
    setShowRestore(false);
    if (!m_restored)
        return;
    const QString image = json::text(m_restored->values.value(QLatin1String("image")));
    // Decoding is strict: one invalid character yields no photo at all rather than a damaged one,
    // while the caption is still restored.
    const auto decoded = QByteArray::fromBase64Encoding(image.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ticket(uploadAction) = m_restored->ticket.value_or(MutationTicket());
    // Set directly and not through setCaption(), as setPhoto() below announces canSave and starts
    // the pause for both values.
    m_caption = json::text(m_restored->values.value(QLatin1String("caption")));
    emit captionChanged();
    // Empty text decodes successfully to zero bytes, so it is tested separately; otherwise
    // hasPhoto() would be true with nothing to show.
    setPhoto(decoded && !image.isEmpty() ? std::optional<QByteArray>(*decoded) : std::nullopt);
}

void PhotoEvidenceController::discardDraft()
{
    // Only the stored draft goes; a photo or caption entered since the section appeared stays
    // selected.
    setShowRestore(false);
    if (m_owner)
        vault()->deleteDraft(*m_owner, photosModule, draftRecord());
}

void PhotoEvidenceController::discardSelection()
{
    // The photo goes first: this stops the pause, and clearing the caption afterwards cannot start
    // it again without a photo.
    setPhoto(std::nullopt);
    setCaption(QString());
    if (m_owner)
        vault()->deleteDraft(*m_owner, photosModule, draftRecord());
}

// MARK: upload

void PhotoEvidenceController::upload()
{
    uploadNow();
}

QCoro::Task<void> PhotoEvidenceController::uploadNow()
{
    if (!m_photo || !m_workspace || !m_workspace->user())
        co_return;
    auto action = beginAction();
    if (!action)
        co_return;
    QPointer<PhotoEvidenceController> self(this);
    QPointer<Workspace> workspace = m_workspace;
    // Copied before the first await. If setRecord() moves from task 7 to task 8 during the upload,
    // the photo still goes to task 7 and it is task 7's draft that is deleted.
    const QByteArray photo = *m_photo;
    const Record fields = photoFields(m_entity, m_record, m_caption);
    const std::optional<WorkspaceUser> owner = m_owner;
    const QString record = draftRecord();
    QString key;
    try {
        // Issued before the draft is saved, so that the draft stores the ticket in its state after
        // this call.
        key = issueKey(uploadAction, Record{{QStringLiteral("fields"), fields},
                                            {QStringLiteral("image"), QString::fromLatin1(photo.toBase64())}});
        // A draft that cannot be saved throws into the same handler, so the photo is then not
        // handed over and the selection stays for another try.
        co_await saveDeviceDraft();
        if (!self || !workspace)
            co_return;
        co_await workspace->savePhoto(photo, fields, key);
    } catch (const std::exception &failure) {
        action->fail(failure);
        co_return;
    }
    // Queued: from here on the workspace carries the photograph, also when
    // this section is gone.
    if (self) {
        m_pause.stop();
        m_caption.clear();
        emit captionChanged();
        setPhoto(std::nullopt);
    }
    // Runs from the local copies, so the draft is removed even if the controller was destroyed
    // while the photo was being queued.
    if (owner)
        co_await DraftVault::shared()->deleteDraft(*owner, photosModule, record);
    if (workspace)
        co_await workspace->refresh(true);
    if (!action->stale())
        action->succeed();
}

#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "foundation/model/workspace_user.h"
#include "foundation/storage/draft_vault.h"
#include "ui/screen_controller.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class RecordListModel;
class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")
Q_MOC_INCLUDE("workspace/record_list_model.h")

// The photographs of one task, diary, inspection, defect or site, and the
// one new captioned photograph a member who may record site work attaches to
// it.
//
// The selection (prepared JPEG, caption, idempotency ticket) lives here until
// the workspace queues it. Meanwhile it is sealed as the device draft of the
// module "photos" for the record: 0.4 s after the photograph or caption last
// changed, at once when the application leaves the active state, and at the
// start of every upload. The draft goes when the workspace has queued the
// photograph or the member discards it; one left behind is offered back the
// next time the section appears for the same member, company, role and record.
class PhotoEvidenceController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString entity READ entity WRITE setEntity NOTIFY entityChanged)
    Q_PROPERTY(QJsonObject record READ record WRITE setRecord NOTIFY recordChanged)
    Q_PROPERTY(RecordListModel *photos READ photos CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY photosChanged)
    Q_PROPERTY(QString company READ company NOTIFY accessChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY accessChanged)
    Q_PROPERTY(bool online READ online NOTIFY accessChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    Q_PROPERTY(QString cameraUnavailableText READ cameraUnavailableText CONSTANT)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoChanged)
    // The prepared photograph as a QImage, for the preview.
    Q_PROPERTY(QVariant preview READ previewValue NOTIFY photoChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY accessChanged)
    Q_PROPERTY(bool showRestore READ showRestore WRITE setShowRestore NOTIFY showRestoreChanged)

public:
    explicit PhotoEvidenceController(QObject *parent = nullptr);
    ~PhotoEvidenceController() override;

    QString entity() const { return m_entity; }
    void setEntity(const QString &entity);
    QJsonObject record() const { return m_record; }
    void setRecord(const QJsonObject &record);

    RecordListModel *photos() const { return m_photos; }
    QString title() const;
    QString company() const;
    bool canWrite() const;
    bool online() const;
    bool cameraAvailable() const { return m_cameraAvailable; }
    static QString cameraUnavailableText();
    bool hasPhoto() const { return m_photo.has_value(); }
    const std::optional<QByteArray> &photo() const { return m_photo; }
    QVariant previewValue() const { return m_preview; }
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool canSave() const;
    bool preparing() const { return m_preparing; }
    QString progressText() const;
    bool showRestore() const { return m_showRestore; }
    void setShowRestore(bool show);
    const std::optional<WorkspaceUser> &owner() const { return m_owner; }

    // The link field of a photograph of the entity: "diary_id", "task_id",
    // "inspection_id", "defect_id", or "" (sites and anything else).
    static QString photoLinkKey(const QString &entity);
    // Whether a photograph belongs to the record of that entity.
    static bool belongsTo(const Record &photo, const QString &entity, const Record &record);
    // The fields handed to the workspace with a photograph, all strings:
    // "project_id", "caption" as typed, and the link field.
    static Record photoFields(const QString &entity, const Record &record, const QString &caption);
    // The device draft's record key: the record's id as text.
    QString draftRecord() const { return recordID(m_record); }

    // The check for a device draft, once, on the first appearance with a
    // signed-in member.
    Q_INVOKABLE void appear();
    // A file chosen in the picture library.
    Q_INVOKABLE void choosePhotoFile(const QUrl &file);
    // The camera's picture (a QImage).
    Q_INVOKABLE void useCapturedPhoto(const QVariant &picture);
    Q_INVOKABLE void upload();
    Q_INVOKABLE void discardSelection();
    Q_INVOKABLE void restoreDraft();
    Q_INVOKABLE void discardDraft();

    // Seals the selection as the device draft; nothing while the restore
    // prompt shows, without a selection, or when the member is no longer in
    // the owner's company. Throws the vault's failures.
    QCoro::Task<void> saveDeviceDraft();
    QCoro::Task<void> loadDeviceDraft();
    QCoro::Task<void> uploadNow();
    // The reaction to the application's state: a state other than active
    // seals the selection at once.
    void applicationStateChanged(Qt::ApplicationState state);

signals:
    void entityChanged();
    void recordChanged();
    void photosChanged();
    void accessChanged();
    void photoChanged();
    void captionChanged();
    void canSaveChanged();
    void preparingChanged();
    void showRestoreChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    QCoro::Task<void> prepareFile(QUrl file);
    QCoro::Task<void> protectNow();
    void setPhoto(std::optional<QByteArray> photo);
    void setPreparing(bool preparing);
    void selectionChanged();
    void refilter();
    std::shared_ptr<DraftVault> vault() const;

    QString m_entity;
    QJsonObject m_record;
    RecordListModel *m_photos;
    bool m_cameraAvailable = false;
    std::optional<QByteArray> m_photo;
    QImage m_preview;
    QString m_caption;
    bool m_preparing = false;
    std::optional<WorkspaceUser> m_owner;
    std::optional<DraftEnvelope> m_restored;
    bool m_showRestore = false;
    bool m_loadingDraft = false;
    // The pause after the last change of the photograph or caption.
    QTimer m_pause;
};

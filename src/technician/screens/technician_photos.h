#pragma once

#include "technician/screens/technician_screen.h"
#include "technician/screens/worker_photo.h"
#include "ui/row_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace photos {
struct PreparedPhoto;
}

namespace technician {

// The issue or task a photograph is for: `selection` is "issue:" or "task:"
// followed by an id (split at the first colon, the id keeping any further
// ones). "issue" looks in the profile's "issues", any other kind in its
// "tasks"; the first record whose id text matches is the target. None when
// either part is empty or nothing matches.
std::optional<Record> photoTarget(const JSONValue &profile, const QString &selection);
// The kind a selection uploads as: "issue", or "task" for any other kind.
QString photoKind(const QString &selection);

} // namespace technician

// "Your photos": one photograph with a caption, prepared on the device,
// attached to one of the worker's reported issues or assigned tasks (uploaded
// at once when connected, else kept in the downloaded work to sync), and the
// photographs the service already holds. With a project, only that site's
// issues, tasks and photographs are offered.
class TechnicianPhotosController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(QVariantList targetChoices READ targetChoices NOTIFY formChanged)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY formChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY formChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY formChanged)
    // The prepared photograph as a QImage, for the preview; null without one.
    Q_PROPERTY(QVariant preview READ previewValue NOTIFY formChanged)
    Q_PROPERTY(bool preparing READ preparing NOTIFY formChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    Q_PROPERTY(QString uploadLabel READ uploadLabel NOTIFY formChanged)
    Q_PROPERTY(bool uploadEnabled READ uploadEnabled NOTIFY formChanged)
    Q_PROPERTY(RowModel *photos READ photos CONSTANT)

public:
    explicit TechnicianPhotosController(QObject *parent = nullptr);
    ~TechnicianPhotosController() override;

    QString project() const { return m_project; }
    void setProject(const QString &project);
    QString selection() const { return m_selection; }
    void setSelection(const QString &selection);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // "Choose an issue or task", then "Issue · <name> · <site>" per issue and
    // "Task · <name> · <site>" per task, of the project when one is set.
    QVariantList targetChoices() const;
    std::optional<Record> target() const;

    // The prepared JPEG that an upload sends.
    const std::optional<QByteArray> &imageData() const { return m_image; }
    bool hasImage() const { return m_image.has_value(); }
    QVariant previewValue() const { return m_preview; }
    bool preparing() const { return m_preparing; }
    bool cameraAvailable() const { return m_cameraAvailable; }

    // "Upload photo" while connected, "Save photo on device" otherwise.
    QString uploadLabel() const;
    // Not busy, connected or with downloaded work ready, a target, a
    // photograph and a caption that is not blank.
    bool uploadEnabled() const;

    // Rows: key (the photograph's id), title (its caption). The uploaded
    // photographs in the profile's order (of the project when one is set).
    RowModel *photos() const { return m_photos; }

    // A file chosen in the picture library: read, prepared and, when it is
    // a picture within the limits, held as the photograph.
    Q_INVOKABLE void choosePhotoFile(const QUrl &file);
    // A picture from the camera, prepared likewise.
    Q_INVOKABLE void useCameraPicture(const QVariant &picture);
    QCoro::Task<> preparePicked(QUrl file);
    QCoro::Task<> prepareCaptured(QImage picture);
    // The outcome of a preparation: the photograph held and the error
    // cleared; a file that is no picture ignored; anything else reported,
    // keeping the photograph held before.
    void acceptPrepared(const photos::PreparedPhoto &prepared);

    Q_INVOKABLE void upload() { uploadPhoto(); }
    QCoro::Task<> uploadPhoto();

signals:
    void projectChanged();
    void formChanged();

protected:
    void workspaceUpdated() override;

private:
    void updateRows();
    void setImage(std::optional<QByteArray> image);
    void setPreparing(bool preparing);

    QString m_project;
    QString m_selection;
    QString m_caption;
    std::optional<QByteArray> m_image;
    QImage m_preview;
    bool m_preparing = false;
    bool m_cameraAvailable = false;
    quint64 m_pick = 0;
    RowModel *m_photos;
};

// One uploaded photograph: its picture fetched from the worker photo endpoint
// on the worker's own session, once each time the row appears or its id
// changes. The reply of an earlier id, or of a row that went away, is dropped.
class WorkerProtectedPhotoController : public WorkerPhotoController {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WorkerProtectedPhotoController(QObject *parent = nullptr);

    static QString unreadableText();
    static QString unreachableText();

protected:
    void sourceChanged() override;

private:
    QCoro::Task<void> load(quint64 run);

    bool m_loadScheduled = false;
};

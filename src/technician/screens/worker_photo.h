#pragma once

#include "ui/screen_controller.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration>

class TechnicianWorkspace;

// One protected photograph read on the worker's own session: the workspace,
// the photograph's id and the picture once loaded. A change of either input
// forgets the picture and the message and drops any load still running
// (`m_run` counts the changes); subclasses decide when and how to load.
class WorkerPhotoController : public ScreenController {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(TechnicianWorkspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString photoId READ photoId WRITE setPhotoId NOTIFY photoIdChanged)
    // A QImage; null until a load succeeds.
    Q_PROPERTY(QVariant image READ imageValue NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    explicit WorkerPhotoController(QObject *parent = nullptr);

    TechnicianWorkspace *workspace() const { return m_workspace; }
    void setWorkspace(TechnicianWorkspace *workspace);
    QString photoId() const { return m_photoId; }
    void setPhotoId(const QString &id);
    QImage image() const { return m_image; }
    QVariant imageValue() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

signals:
    void workspaceChanged();
    void photoIdChanged();
    void imageChanged();

protected:
    // The workspace or the id changed.
    virtual void sourceChanged();
    void setImage(const QImage &image);

    QPointer<TechnicianWorkspace> m_workspace;
    QString m_photoId;
    QImage m_image;
    quint64 m_run = 0;
};

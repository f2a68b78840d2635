#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// One photograph stored on the workspace service, fetched through the
// member's own client with its company named in the request and kept in
// memory only. A load starts once the photograph's id, company and workspace
// are set, and again whenever the id or company changes; a reply is shown only
// while the signed-in member still belongs to that company. A new load keeps
// an earlier error on screen until it succeeds.
class ProtectedPhotoController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString photoId READ photoId WRITE setPhotoId NOTIFY photoIdChanged)
    Q_PROPERTY(QString company READ company WRITE setCompany NOTIFY companyChanged)
    // A QImage; null until a load succeeds.
    Q_PROPERTY(QVariant image READ imageValue NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)

public:
    explicit ProtectedPhotoController(QObject *parent = nullptr);

    QString photoId() const { return m_photoId; }
    void setPhotoId(const QString &id);
    QString company() const { return m_company; }
    void setCompany(const QString &company);
    QImage image() const { return m_image; }
    QVariant imageValue() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // "/api/photo?id=" followed by the encoded id.
    static QString photoPath(const QString &id);

signals:
    void photoIdChanged();
    void companyChanged();
    void imageChanged();
    void expandedChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void scheduleLoad();
    QCoro::Task<void> load(quint64 run);
    void setImage(const QImage &image);

    QString m_photoId;
    QString m_company;
    QImage m_image;
    bool m_expanded = false;
    bool m_loadScheduled = false;
    quint64 m_run = 0;
};

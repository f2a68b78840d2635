#pragma once

#include "workspace/workspace_screen.h"
#include "ui/row_model.h"
#include "ui/screen_controller.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// "Site maps": the shared plans of one site (or of every site while the scope
// is "All sites" and none is chosen), each leading to its plan detail, and the
// upload of a new plan file (a PNG or JPEG image or a GeoJSON file up to
// 5 MB) as a multipart POST to "/api/site-maps". The upload's idempotency key
// follows what is sent: the same file, name and site keep it, any change
// takes a new one.
class SiteMapsController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    // The site the screen is fixed to; empty follows the selected site.
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(RowModel *plans READ plans CONSTANT)
    Q_PROPERTY(bool showsScope READ showsScope NOTIFY projectChanged)
    Q_PROPERTY(bool uploadShown READ uploadShown NOTIFY stateChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString filename READ filename NOTIFY formChanged)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY formChanged)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY formChanged)

public:
    static constexpr qint64 maximumPlanBytes = 5242880;

    explicit SiteMapsController(QObject *parent = nullptr);

    QString project() const { return m_project; }
    void setProject(const QString &project);
    RowModel *plans() const { return m_plans; }
    bool showsScope() const { return m_project.isEmpty(); }
    // The screen's site: the fixed one, else the selected one.
    QString site() const;
    bool uploadShown() const;
    QString emptyText() const;
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString filename() const { return m_filename; }
    bool hasPending() const { return m_pending.has_value(); }
    bool canUpload() const;

    // The plan record of a row.
    Q_INVOKABLE QVariantMap planAt(int row) const;
    // The chosen file: read whole, refused above 5 MB.
    Q_INVOKABLE void importPlan(const QUrl &file);
    // The chooser reported a failure.
    Q_INVOKABLE void importFailed(const QString &description);
    QCoro::Task<void> upload();
    Q_INVOKABLE void startUpload() { upload(); }

    // The content type sent for a file name: ".png" image/png, ".jpg" or
    // ".jpeg" image/jpeg (any letter case), anything else application/geo+json.
    static QString contentType(const QString &filename);
    // The multipart body: the text parts in ascending order of name, then the
    // file part "file" (its name without double quotes, CR or LF), then the
    // closing line.
    static QByteArray multipartBody(const QString &boundary, const QList<QPair<QString, QString>> &fields,
                                    const QString &filename, const QString &contentType, const QByteArray &bytes);

signals:
    void projectChanged();
    void stateChanged();
    void formChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void recompute();

    QString m_project;
    RowModel *m_plans;
    QList<QJsonObject> m_planRecords;
    QString m_name;
    std::optional<QByteArray> m_pending;
    QString m_filename;
};

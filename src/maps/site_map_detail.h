#pragma once

#include "workspace/workspace_screen.h"
#include "qml_json.h"
#include "ui/row_model.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The plan detail: one plan on the plan surface with its work areas, the
// areas' crew handover state, the history of handovers, the download of the
// plan's site for offline work and the GeoJSON export through the share sheet.
// The plan file is loaded once the workspace and plan are both set.
class SiteMapDetailController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant map READ mapValue WRITE setMapValue NOTIFY mapChanged)
    Q_PROPERTY(QString title READ title NOTIFY mapChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY mapChanged)
    Q_PROPERTY(bool exportable READ exportable NOTIFY mapChanged)
    // The plan as drawn: the prepared copy of a geographic plan once loaded.
    Q_PROPERTY(QVariant shownMap READ shownMapValue NOTIFY planLoaded)
    Q_PROPERTY(QVariant image READ imageValue NOTIFY planLoaded)
    Q_PROPERTY(QVariant areas READ areasValue NOTIFY listsChanged)
    Q_PROPERTY(RowModel *areaRows READ areaRows CONSTANT)
    Q_PROPERTY(RowModel *handovers READ handovers CONSTANT)
    Q_PROPERTY(bool online READ online NOTIFY listsChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY listsChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY listsChanged)
    Q_PROPERTY(QUrl shareURL READ shareURL NOTIFY shareChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY shareChanged)

public:
    explicit SiteMapDetailController(QObject *parent = nullptr);
    ~SiteMapDetailController() override;

    QJsonObject map() const { return m_map; }
    void setMap(const QJsonObject &map);
    QVariant mapValue() const { return m_map.toVariantMap(); }
    void setMapValue(const QVariant &value) { setMap(jsonFromQml(value).toObject()); }
    QVariant shownMapValue() const { return shownMap().toVariantMap(); }
    QVariant areasValue() const { return QVariant::fromValue<QObject *>(m_areasHolder); }
    bool sharing() const { return !m_exportURL.isEmpty(); }

    QString title() const;
    QString caption() const;
    bool exportable() const;
    QJsonObject shownMap() const { return m_prepared.isEmpty() ? m_map : m_prepared; }
    QImage image() const { return m_image; }
    QVariant imageValue() const { return m_image.isNull() ? QVariant() : QVariant(m_image); }
    QJsonArray areas() const { return m_areas; }
    RowModel *areaRows() const { return m_areaRows; }
    RowModel *handovers() const { return m_handovers; }
    bool online() const;
    bool downloading() const;
    bool canWrite() const;
    QUrl shareURL() const { return m_exportURL; }

    // The area record of a row, for the editor.
    Q_INVOKABLE QVariantMap areaAt(int row) const;

    QCoro::Task<void> loadPlan();
    QCoro::Task<void> downloadForOffline();
    Q_INVOKABLE void download() { downloadForOffline(); }
    QCoro::Task<void> exportGeoJSON();
    Q_INVOKABLE void exportPlan() { exportGeoJSON(); }
    // Deletes the exported file the screen keeps (the share sheet closed).
    Q_INVOKABLE void removeExport();

signals:
    void mapChanged();
    void planLoaded();
    void listsChanged();
    void shareChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void recompute();
    void startLoad();

    QJsonObject m_map;
    QJsonObject m_prepared;
    QImage m_image;
    QJsonArray m_areas;
    JsonArrayHolder *m_areasHolder;
    RowModel *m_areaRows;
    RowModel *m_handovers;
    QUrl m_exportURL;
    QString m_loadedID;
};

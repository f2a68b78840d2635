#pragma once

#include <QImage>
#include <QJsonArray>

#include "ui/row_model.h"
#include "technician/screens/technician_screen.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// The plan card of a site: its first plan's title, the count, whether it is
// saved, and its file, loaded again whenever the first plan, the server or
// the connection changes.
class TechnicianMapShortcutController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    Q_PROPERTY(QVariantMap firstPlan READ firstPlanMap NOTIFY changed)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY changed)
    Q_PROPERTY(bool opensPlan READ opensPlan NOTIFY changed)
    Q_PROPERTY(QString openLine READ openLine NOTIFY changed)
    Q_PROPERTY(QString savedLine READ savedLine NOTIFY changed)
    Q_PROPERTY(bool geojson READ geojson NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString previewLine READ previewLine NOTIFY changed)

public:
    using TechnicianScreen::TechnicianScreen;

    QString project() const { return m_project; }
    void setProject(const QString &project);
    bool hasPlan() const;
    QJsonObject firstPlan() const;
    QVariantMap firstPlanMap() const { return firstPlan().toVariantMap(); }
    QString planTitle() const;
    // Exactly one plan: the card opens it; else the plan list.
    bool opensPlan() const;
    // "Open site plan" or "Choose from N site plans".
    QString openLine() const;
    QString savedLine() const;
    bool geojson() const;
    bool loaded() const { return m_bytes.has_value(); }
    // "Loading plan preview…" while loading, "Plan preview unavailable" after a failure.
    QString previewLine() const;

    QCoro::Task<> loadPreview();

signals:
    void projectChanged();

protected:
    void workspaceUpdated() override;

private:
    QString m_project;
    QString m_identity;
    quint64 m_load = 0;
    std::optional<QByteArray> m_bytes;
};

// The plans of a site, each marked as saved or not, and the download of all of them.
class TechnicianSitePlansController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(RowModel *plans READ plans CONSTANT)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY changed)

public:
    explicit TechnicianSitePlansController(QObject *parent = nullptr);

    QString project() const { return m_project; }
    void setProject(const QString &project);
    // Rows: key, title, savedLine, plan.
    RowModel *plans() const { return m_plans; }
    bool canDownload() const;
    Q_INVOKABLE void download() { downloadTask(); }
    QCoro::Task<> downloadTask();

signals:
    void projectChanged();

protected:
    void workspaceUpdated() override;

private:
    QString m_project;
    RowModel *m_plans;
};

// One plan: its file, whether it is saved, the download of its site's plans
// and the plan's work areas with their crew handover.
class TechnicianMapDetailController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap map READ mapValue WRITE setMapValue NOTIFY mapChanged)
    Q_PROPERTY(QString title READ title NOTIFY mapChanged)
    Q_PROPERTY(bool inAccess READ inAccess NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString savedLine READ savedLine NOTIFY changed)
    Q_PROPERTY(bool geojson READ geojson NOTIFY mapChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY changed)
    Q_PROPERTY(RowModel *areas READ areas CONSTANT)
    // What the plan surface draws: the plan (with its features once a
    // geographic plan's file is read), an image plan's picture, the live areas.
    Q_PROPERTY(QVariant shownMap READ shownMapValue NOTIFY changed)
    Q_PROPERTY(QVariant image READ imageValue NOTIFY changed)
    Q_PROPERTY(QVariant areaRecords READ areaRecordsValue NOTIFY changed)

public:
    explicit TechnicianMapDetailController(QObject *parent = nullptr);

    QJsonObject map() const { return m_map; }
    void setMap(const QJsonObject &map);
    QVariantMap mapValue() const { return m_map.toVariantMap(); }
    void setMapValue(const QVariantMap &map) { setMap(QJsonObject::fromVariantMap(map)); }
    QString title() const;
    bool inAccess() const;
    bool loading() const { return !m_bytes && error().isEmpty(); }
    bool loaded() const { return m_bytes.has_value(); }
    const std::optional<QByteArray> &bytes() const { return m_bytes; }
    QString savedLine() const;
    bool geojson() const;
    bool canDownload() const;
    // Rows: key, title, status, dateCrew, next, constraints, completed.
    RowModel *areas() const { return m_areas; }
    QVariant shownMapValue() const { return (m_prepared.isEmpty() ? m_map : m_prepared).toVariantMap(); }
    QVariant imageValue() const { return m_image.isNull() ? QVariant() : QVariant(m_image); }
    QVariant areaRecordsValue() const { return m_areaRecords.toVariantList(); }

    Q_INVOKABLE void download() { downloadTask(); }
    QCoro::Task<> downloadTask();
    QCoro::Task<> load();

signals:
    void mapChanged();

protected:
    void workspaceUpdated() override;

private:
    QJsonObject m_map;
    QString m_identity;
    quint64 m_load = 0;
    std::optional<QByteArray> m_bytes;
    QJsonObject m_prepared;
    QImage m_image;
    QJsonArray m_areaRecords;
    RowModel *m_areas;
};

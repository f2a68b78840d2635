#pragma once

#include "workspace/workspace_screen.h"
#include "ui/row_model.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// Plans newest first: by "updated_at" text descending, equal times by "id"
// text descending. Records by "due_date" text ascending, undated first. Both
// are used with a stable sort.
bool planOrder(const Record &a, const Record &b);
bool dueDateOrder(const Record &a, const Record &b);

// The directions address of a site's address: the configured directions
// service (the settings key "DirectionsAddress", an https address) with the
// path "/" and the single query item "daddr"; empty when the address is empty
// or the service address is not a secure web address.
QUrl directionsURL(const QString &address, const QString &service = {});

// The site plan card of a site: the newest plan previewed (a picture of an
// image plan, the prepared features of a geographic one), the number of
// plans and whether the previewed plan is held by a usable download. It leads
// to that plan when the site has exactly one, else to the site's plans list.
class SiteMapShortcutController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QVariant plan READ planValue NOTIFY changed)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY changed)
    Q_PROPERTY(QString callToAction READ callToAction NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(QString savedText READ savedText NOTIFY changed)
    Q_PROPERTY(bool needsConnection READ needsConnection NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY previewChanged)
    // The preview: a picture (imagePreview) or a prepared plan for the surface.
    Q_PROPERTY(QVariant image READ imageValue NOTIFY previewChanged)
    Q_PROPERTY(bool imagePreview READ imagePreview NOTIFY previewChanged)
    Q_PROPERTY(QVariant preparedPlan READ preparedPlanValue NOTIFY previewChanged)
    Q_PROPERTY(bool surfacePreview READ surfacePreview NOTIFY previewChanged)

public:
    explicit SiteMapShortcutController(QObject *parent = nullptr);

    QString project() const { return m_project; }
    void setProject(const QString &project);

    // The site's plans in planOrder.
    QList<Record> maps() const;
    int count() const { return int(m_maps.size()); }
    QJsonObject plan() const { return m_maps.value(0); }
    QVariant planValue() const { return plan().toVariantMap(); }
    QVariant preparedPlanValue() const { return m_prepared.toVariantMap(); }
    QString planTitle() const;
    QString callToAction() const;
    bool saved() const;
    QString savedText() const;
    bool needsConnection() const;
    bool loaded() const { return m_bytes.has_value(); }
    QVariant imageValue() const { return m_image.isNull() ? QVariant() : QVariant(m_image); }
    bool imagePreview() const { return !m_image.isNull(); }
    QJsonObject preparedPlan() const { return m_prepared; }
    bool surfacePreview() const { return !m_prepared.isEmpty(); }

signals:
    void projectChanged();
    void changed();
    void previewChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void recompute();
    QCoro::Task<void> loadPreview(QString key);

    QString m_project;
    QList<Record> m_maps;
    QString m_key;
    std::optional<QByteArray> m_bytes;
    QImage m_image;
    QJsonObject m_prepared;
};

// One collapsible group of a site page: a module's site records with the
// label, the count and the "Add " button where the member may add one.
class SiteModuleGroup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Groups are made by the site page.")
    Q_PROPERTY(QString module MEMBER module CONSTANT)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(RowModel *records READ records CONSTANT)

public:
    SiteModuleGroup(QString module, QString label, QObject *parent);
    QString heading() const { return label + QStringLiteral(" · ") + QString::number(m_records->count()); }
    bool canAdd() const { return m_canAdd; }
    QString addLabel() const { return m_addLabel; }
    RowModel *records() const { return m_records; }
    void set(const QList<QVariantMap> &rows, bool canAdd, const QString &addLabel);

    QString module;
    QString label;

signals:
    void changed();

private:
    RowModel *m_records;
    bool m_canAdd = false;
    QString m_addLabel;
};

// The page of one site: header, work actions, open alerts, notes and scope,
// due work, the site's records of every work and resource module, the work
// totals, the site details and, for administrators and managers only, costs,
// budget and audit history. It reads the workspace only and follows it.
class SiteOverviewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString siteId READ siteId WRITE setSiteId NOTIFY siteIdChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool directionsShown READ directionsShown NOTIFY changed)
    Q_PROPERTY(bool demo READ demo NOTIFY changed)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
    Q_PROPERTY(QString todayButton READ todayButton NOTIFY changed)
    Q_PROPERTY(RowModel *alerts READ alerts CONSTANT)
    Q_PROPERTY(QString alertsHeading READ alertsHeading NOTIFY changed)
    Q_PROPERTY(bool alertsMayBeStale READ alertsMayBeStale NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString scope READ scope NOTIFY changed)
    Q_PROPERTY(RowModel *dueTasks READ dueTasks CONSTANT)
    Q_PROPERTY(QString dueHeading READ dueHeading NOTIFY changed)
    Q_PROPERTY(QVariantList workGroups READ workGroupList NOTIFY groupsChanged)
    Q_PROPERTY(QVariantList resourceGroups READ resourceGroupList NOTIFY groupsChanged)
    Q_PROPERTY(QString completion READ completion NOTIFY changed)
    Q_PROPERTY(QString recordedHours READ recordedHours NOTIFY changed)
    Q_PROPERTY(bool estimatedShown READ estimatedShown NOTIFY changed)
    Q_PROPERTY(QString estimatedHours READ estimatedHours NOTIFY changed)
    Q_PROPERTY(RowModel *details READ details CONSTANT)
    Q_PROPERTY(bool costsShown READ costsShown NOTIFY changed)
    Q_PROPERTY(bool budgetConfigured READ budgetConfigured NOTIFY changed)
    Q_PROPERTY(RowModel *costs READ costs CONSTANT)
    Q_PROPERTY(RowModel *audit READ audit CONSTANT)

public:
    explicit SiteOverviewController(QObject *parent = nullptr);

    QString siteId() const { return m_siteId; }
    void setSiteId(const QString &id);

    QString title() const { return recordTitle(m_row); }
    QString status() const { return fieldText(m_row, QStringLiteral("status")); }
    bool pending() const { return m_row.value(QLatin1String("_pending")) == QJsonValue(true); }
    QString address() const { return fieldText(m_row, QStringLiteral("address")); }
    bool directionsShown() const { return !directionsURL(address()).isEmpty(); }
    bool demo() const { return fieldNumber(m_row, QStringLiteral("demo")) == 1; }
    bool canWrite() const;
    QString todayButton() const;
    RowModel *alerts() const { return m_alerts; }
    QString alertsHeading() const;
    bool alertsMayBeStale() const;
    QString description() const { return fieldText(m_row, QStringLiteral("description")); }
    QString scope() const { return fieldText(m_row, QStringLiteral("scope")); }
    RowModel *dueTasks() const { return m_dueTasks; }
    QString dueHeading() const { return QStringLiteral("Due work · ") + QString::number(m_dueCount); }
    QList<QObject *> workGroups() const { return m_workGroups; }
    QList<QObject *> resourceGroups() const { return m_resourceGroups; }
    QVariantList workGroupList() const { return objects(m_workGroups); }
    QVariantList resourceGroupList() const { return objects(m_resourceGroups); }
    QString completion() const;
    QString recordedHours() const { return fieldText(m_row, QStringLiteral("actual_hours")); }
    bool estimatedShown() const { return m_row.contains(QLatin1String("estimated_hours")); }
    QString estimatedHours() const { return fieldText(m_row, QStringLiteral("estimated_hours")); }
    RowModel *details() const { return m_details; }
    bool costsShown() const;
    bool budgetConfigured() const;
    RowModel *costs() const { return m_costs; }
    RowModel *audit() const { return m_audit; }

    // The records of a module that belong to this site, in workspace order.
    QList<Record> siteRecords(const QString &module) const;
    // The site's tasks due now (not completed, started by today), by due date.
    QList<Record> dueTaskRecords() const;

    Q_INVOKABLE void useForToday();
    Q_INVOKABLE void openDirections();

signals:
    void siteIdChanged();
    void changed();
    void groupsChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    static QVariantList objects(const QList<QObject *> &list)
    {
        QVariantList values;
        for (QObject *object : list)
            values.append(QVariant::fromValue(object));
        return values;
    }
    void recompute();
    void rebuildGroups();
    // The tasks among these that are due now, by due date.
    QList<Record> dueAmong(const QList<Record> &tasks) const;

    QString m_siteId;
    Record m_row;
    RowModel *m_alerts;
    RowModel *m_dueTasks;
    RowModel *m_details;
    RowModel *m_costs;
    RowModel *m_audit;
    int m_dueCount = 0;
    QList<QObject *> m_workGroups;
    QList<QObject *> m_resourceGroups;
};

#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "ui/screen_controller.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// Rows of named values for one list or chart of the performance screen; the
// role names are fixed when the model is made.
class AnalyticsRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the performance screen.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    AnalyticsRowsModel(const QList<QByteArray> &roles, QObject *parent = nullptr);

    // Replaces the rows; rows keyed by their "id" that stay keep their place
    // and only signal a data change.
    void setRows(const QList<QVariantMap> &rows);
    const QList<QVariantMap> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QByteArray> m_roles;
    QList<QVariantMap> m_rows;
};

// An amount in dollars in the currency format of "AUD" for the current
// locale, with two decimals.
QString moneyText(double amount);

// The chart and list rows of the performance screen, from the scoped records.
// Completion: id, title, value (the "progress" number), fraction (of 100,
// clamped to 0…1 for drawing), valueText.
QList<QVariantMap> completionRows(const QList<Record> &sites);
// Tasks: id, title, installed, hours, productivity, and fields: the
// {title, value} rows the screen shows.
QList<QVariantMap> taskRows(const QList<Record> &tasks);
// Costs: id, title, budget, actual (numbers), budgetFraction, actualFraction
// (of the largest figure of the chart), approvedBudget, labour, materials,
// equipment, remaining (display texts), and fields as for tasks.
QList<QVariantMap> costRows(const QList<Record> &sites);

// "Performance": the completion of each site in scope, the production and
// labour of each task and, for administrators and managers, the recorded
// costs of each site against its budget. Figures are the records' own.
class AnalyticsViewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AnalyticsRowsModel *completion READ completion CONSTANT)
    Q_PROPERTY(AnalyticsRowsModel *tasks READ tasks CONSTANT)
    Q_PROPERTY(AnalyticsRowsModel *costs READ costs CONSTANT)
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY changed)
    // max(45 × sites, 160) points.
    Q_PROPERTY(int completionChartHeight READ completionChartHeight NOTIFY changed)
    Q_PROPERTY(bool showsCosts READ showsCosts NOTIFY changed)
    // The top of the costs chart's scale, as money ("" with no sites).
    Q_PROPERTY(QString costScaleText READ costScaleText NOTIFY changed)

public:
    explicit AnalyticsViewController(QObject *parent = nullptr);

    AnalyticsRowsModel *completion() const { return m_completion; }
    AnalyticsRowsModel *tasks() const { return m_tasks; }
    AnalyticsRowsModel *costs() const { return m_costs; }
    bool hasProjects() const { return !m_completion->rows().isEmpty(); }
    int completionChartHeight() const;
    bool showsCosts() const { return m_showsCosts; }
    QString costScaleText() const { return m_costScaleText; }

signals:
    void changed();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void update();

    AnalyticsRowsModel *m_completion;
    AnalyticsRowsModel *m_tasks;
    AnalyticsRowsModel *m_costs;
    bool m_showsCosts = false;
    QString m_costScaleText;
};

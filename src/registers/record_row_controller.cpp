/*
 * Turns one record into the texts of its list row. A new entity, a new row or a workspace refresh
 * runs update(), which rebuilds the title, column line, site line and plan count from scratch and
 * then emits changed once. The progress, hours and plans texts are composed when they are read,
 * from the row and the plan count.
 */
#include "record_row_controller.h"

#include "workspace/field_access.h"
#include "workspace/workspace.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

const QString projectKey = QStringLiteral("project_id");

// Columns a row never shows: the title and status have their own place, the
// site has its own line, and money is never shown in a list.
const QSet<QString> &omittedColumns()
{
    static const QSet<QString> columns = {
        QStringLiteral("name"), QStringLiteral("botanical"), QStringLiteral("status"), QStringLiteral("rate"),
        QStringLiteral("unit_cost"), QStringLiteral("amount"), QStringLiteral("project_id"),
    };
    return columns;
}

} // namespace

RecordRowController::RecordRowController(QObject *parent)
    : WorkspaceScreen(parent)
{
}

void RecordRowController::refreshFromWorkspace()
{
    update();
}

void RecordRowController::setEntity(const QString &entity)
{
    if (m_entity == entity)
        return;
    m_entity = entity;
    emit entityChanged();
    update();
}

void RecordRowController::setRow(const QJsonObject &row)
{
    if (m_row == row)
        return;
    m_row = row;
    emit rowChanged();
    update();
}

QString RecordRowController::progressText() const
{
    return QStringLiteral("Tasks ") + percentText(m_row, QStringLiteral("progress")) + QStringLiteral(" complete");
}

QString RecordRowController::hoursText() const
{
    const double hours = fieldNumber(m_row, QStringLiteral("actual_hours"));
    const QLocale locale(QLocale::English, QLocale::Australia);
    // Rounds to three decimals: 7.12345 becomes 7123.45, then 7123, and reads "7.123 h recorded".
    // A number that is not finite reads as 0.
    const double rounded = std::isfinite(hours) ? std::round(hours * 1000) / 1000 : 0;
    return locale.toString(rounded, 'f', QLocale::FloatingPointShortest) + QStringLiteral(" h recorded");
}

QString RecordRowController::plansText() const
{
    if (m_planCount == 0)
        return QStringLiteral("No site plan uploaded");
    return QStringLiteral("%1 site %2 · maps & handover")
        .arg(m_planCount)
        .arg(m_planCount == 1 ? QStringLiteral("plan") : QStringLiteral("plans"));
}

void RecordRowController::update()
{
    m_title.clear();
    m_columnLine.clear();
    m_siteLine.clear();
    m_planCount = 0;
    // Without a workspace no referenced names can be looked up, so the title comes from the row
    // alone and the lines and plan count stay cleared.
    if (!m_workspace) {
        m_title = recordTitle(m_row);
        emit changed();
        return;
    }
    const Workspace &w = *m_workspace;

    // Timesheets and assignments are titled by their employee, and material transactions by type
    // and material, so these rows show the referenced record's display value.
    if (m_entity == QLatin1String("timesheets") || m_entity == QLatin1String("assignments"))
        m_title = w.displayValue(QStringLiteral("employee_id"), m_row.value(QStringLiteral("employee_id")));
    else if (m_entity == QLatin1String("material_transactions"))
        m_title = fieldText(m_row, QStringLiteral("type")) + QStringLiteral(" · ")
                  + w.displayValue(QStringLiteral("material_id"), m_row.value(QStringLiteral("material_id")));
    else
        m_title = recordTitle(m_row);

    if (isSite()) {
        const QString id = recordID(m_row);
        for (const Record &plan : w.records(QStringLiteral("site_maps"), false))
            if (fieldText(plan, projectKey) == id)
                ++m_planCount;
    } else {
        QStringList parts;
        int taken = 0;
        if (const std::optional<ModuleSpec> moduleSpec = w.schema().module(m_entity)) {
            const QSet<QString> hidden = hiddenFieldKeys(w, m_entity);
            for (const QString &column : moduleSpec->columns) {
                // Skipped before the count below, so omitted and hidden columns use up none of the
                // three places.
                if (omittedColumns().contains(column) || hidden.contains(column))
                    continue;
                // Counts columns before their text is known, so one that shows "—" still takes a
                // place: for the values A, —, C, D the line is "A · C" and D is not reached.
                if (taken++ == 3)
                    break;
                const QString text = w.displayValue(column, m_row.value(column));
                if (text != QStringLiteral("—"))
                    parts.append(text);
            }
        }
        m_columnLine = parts.join(QStringLiteral(" · "));
        // Tests the stored id, so a record without one keeps the site line empty.
        if (!fieldText(m_row, projectKey).isEmpty())
            m_siteLine = w.displayValue(projectKey, m_row.value(projectKey));
    }
    emit changed();
}


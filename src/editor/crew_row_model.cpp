/*
 * Serves a held copy of crew records to a view, reading each role's text from the record on
 * demand. New rows arrive whole through setRows(), which picks between an in-place update and a
 * reset by the row count alone.
 */
#include "crew_row_model.h"

#include "editor_rules.h"

int CrewRowModel::rowCount(const QModelIndex &parent) const
{
    // A list has no rows below an item, so a valid parent counts none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CrewRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Record &row = m_rows.at(index.row());
    switch (role) {
    case EmployeeRole:
        return fieldText(row, QStringLiteral("employee_id"));
    case StartRole:
        return fieldText(row, QStringLiteral("start_time"));
    case FinishRole:
        return fieldText(row, QStringLiteral("finish_time"));
    case BreakRole:
        return fieldText(row, QStringLiteral("break_minutes"));
    case NeedsEmployeeRole:
        return fieldText(row, QStringLiteral("employee_id")).isEmpty();
    case ShiftHintRole:
        return editor::shiftHint(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> CrewRowModel::roleNames() const
{
    return {{EmployeeRole, "employee"},         {StartRole, "start"},          {FinishRole, "finish"},
            {BreakRole, "breakMinutes"},         {NeedsEmployeeRole, "needsEmployee"}, {ShiftHintRole, "shiftHint"}};
}

void CrewRowModel::setRows(const QList<Record> &rows)
{
    if (rows.size() == m_rows.size()) {
        m_rows = rows;
        // Without a role list, dataChanged covers every role. Two empty lists emit nothing, as
        // there is no index to name.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    // Sent after the reset, so that a reader of count gets the new number.
    emit countChanged();
}

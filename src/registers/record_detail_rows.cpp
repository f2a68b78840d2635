/*
 * Serves the rows of one page section to QML as a flat list: setRows swaps the whole list, and
 * views read it back through named roles, each mapped to one member of DetailRow.
 */
#include "record_detail_rows.h"

void DetailRows::setRows(const QList<DetailRow> &rows)
{
    // Equal rows return before any signal, so a refresh that changes nothing leaves the views
    // undisturbed.
    if (rows == m_rows)
        return;
    // Compared before the assignment, after which both sizes would be equal.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

int DetailRows::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent counts zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DetailRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DetailRow &row = m_rows.at(index.row());
    switch (role) {
    case RowIdRole:
        return row.rowId;
    case TitleRole:
        return row.title;
    case ValueRole:
        return row.value;
    case NoteRole:
        return row.note;
    case StatusRole:
        return row.status;
    case FlagRole:
        return row.flag;
    case IndexRole:
        return row.index;
    default:
        return {};
    }
}

QHash<int, QByteArray> DetailRows::roleNames() const
{
    return {{RowIdRole, "rowId"}, {TitleRole, "title"}, {ValueRole, "value"}, {NoteRole, "note"},
            {StatusRole, "status"}, {FlagRole, "flag"}, {IndexRole, "rowIndex"}};
}

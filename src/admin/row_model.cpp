/*
 * Serves a flat list of maps to QML under named roles and swaps its rows only as a whole.
 */
#include "admin/row_model.h"

RowModel::RowModel(QByteArrayList roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles)) {}

int RowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Roles are numbered from Qt::UserRole + 1, as in roleNames: the first name is slot 0, while
    // Qt::DisplayRole gives a negative slot and an invalid value.
    const int slot = role - Qt::UserRole - 1;
    if (slot < 0 || slot >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(slot)));
}

QHash<int, QByteArray> RowModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    return names;
}

void RowModel::setRows(QList<QVariantMap> rows)
{
    // The old size is kept because countChanged is due only when the number of rows differs.
    const qsizetype before = m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (before != m_rows.size())
        emit countChanged();
}

QVariant RowModel::value(int row, const QByteArray &role) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(QString::fromLatin1(role));
}

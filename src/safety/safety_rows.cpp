/*
 * Serves prepared value maps to a view by translating role numbers into map keys, and tells the
 * view how much changed when new rows arrive.
 */
#include "safety_rows.h"

SafetyRows::SafetyRows(QByteArrayList roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
}

int SafetyRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SafetyRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Roles count from Qt::UserRole + 1, as in roleNames(): that number gives 0, while
    // Qt::DisplayRole gives -257 and is refused.
    const int at = role - Qt::UserRole - 1;
    if (at < 0 || at >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(at)));
}

QHash<int, QByteArray> SafetyRows::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    return names;
}

void SafetyRows::setRows(QList<QVariantMap> rows)
{
    if (rows == m_rows)
        return;
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        emit countChanged();
        return;
    }
    // The new rows are in place before the first signal, because a view reads data() while
    // handling it. Rows that compare equal are not announced.
    const QList<QVariantMap> old = std::exchange(m_rows, std::move(rows));
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i) != old.at(i))
            emit dataChanged(index(i), index(i));
}

QVariant SafetyRows::value(int row, const QByteArray &role) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(QString::fromLatin1(role));
}

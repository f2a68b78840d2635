/*
 * Feeds a QML list from rows held as maps. Role numbers begin at Qt::UserRole + 1 and follow the
 * order of the role names given at construction, so data() and roleNames() must keep the same
 * offset.
 */
#include "technician/screens/technician_rows.h"

TechnicianRows::TechnicianRows(QByteArrayList roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
}

void TechnicianRows::setRows(const QList<QVariantMap> &rows)
{
    if (rows == m_rows)
        return;
    // Taken before m_rows is replaced, since afterwards both sizes would be equal.
    const bool counted = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    if (counted)
        emit countChanged();
}

int TechnicianRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TechnicianRows::data(const QModelIndex &index, int role) const
{
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(column)));
}

QHash<int, QByteArray> TechnicianRows::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    return names;
}

/*
 * Serves a flat list of value maps to views. A role number is the name's place in m_roles plus
 * Qt::UserRole + 1; data and roleNames must keep the same offset, or views would read the wrong
 * values.
 */
#include "plan_rows.h"

PlanRows::PlanRows(QList<QByteArray> roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
}

int PlanRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlanRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype at = role - Qt::UserRole - 1;
    if (at < 0 || at >= m_roles.size())
        return {};
    // A row without this key gives an invalid QVariant.
    return m_rows[index.row()].value(QString::fromLatin1(m_roles[at]));
}

QHash<int, QByteArray> PlanRows::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roles[i]);
    return names;
}

void PlanRows::setRows(const QList<QVariantMap> &rows)
{
    // Equal rows cause no reset, so views are not rebuilt for nothing.
    if (rows == m_rows)
        return;
    const bool counted = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    if (counted)
        emit countChanged();
}

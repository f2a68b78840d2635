#include "ui/row_model.h"

#include <algorithm>

RowModel::RowModel(QByteArrayList roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
}

int RowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int at = role - Qt::UserRole - 1;
    if (at < 0 || at >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromUtf8(m_roles.at(at)));
}

QHash<int, QByteArray> RowModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    return names;
}

void RowModel::setRows(const QList<QVariantMap> &rows)
{
    // The rows before and after are compared from both ends: the equal ones
    // there stay as they are, and of the span between, the rows both have in
    // common change in place and the rest are inserted or removed at its end.
    // One row added, removed or changed announces just that row, whatever the
    // length of the list, and views keep their delegates and scroll position.
    const qsizetype oldSize = m_rows.size();
    const qsizetype newSize = rows.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && m_rows.at(head) == rows.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head
           && m_rows.at(oldSize - 1 - tail) == rows.at(newSize - 1 - tail))
        ++tail;
    const qsizetype oldSpan = oldSize - head - tail;
    const qsizetype newSpan = newSize - head - tail;
    const qsizetype common = std::min(oldSpan, newSpan);
    for (qsizetype i = head; i < head + common; ++i) {
        if (m_rows.at(i) == rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
    const qsizetype at = head + common;
    if (newSpan > common) {
        beginInsertRows({}, int(at), int(head + newSpan - 1));
        m_rows.insert(at, newSpan - common, QVariantMap());
        std::copy(rows.begin() + at, rows.begin() + head + newSpan, m_rows.begin() + at);
        endInsertRows();
    } else if (oldSpan > common) {
        beginRemoveRows({}, int(at), int(head + oldSpan - 1));
        m_rows.remove(at, oldSpan - common);
        endRemoveRows();
    }
    if (newSize != oldSize)
        emit countChanged();
}

QVariant RowModel::value(int row, const QString &role) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(role);
}

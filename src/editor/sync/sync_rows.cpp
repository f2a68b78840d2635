#include "editor/sync/sync_rows.h"

SyncRows::SyncRows(QByteArrayList roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles)) {}

int SyncRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SyncRows::data(const QModelIndex &index, int role) const
{
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows[index.row()].value(QString::fromLatin1(m_roles[column]));
}

QHash<int, QByteArray> SyncRows::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles[i]);
    return names;
}

void SyncRows::setRows(QList<QVariantMap> rows)
{
    const QString key = QString::fromLatin1(m_roles.value(0));
    bool sameKeys = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows[i].value(key) == m_rows[i].value(key);
    if (sameKeys) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i] == m_rows[i])
                continue;
            m_rows[i] = rows[i];
            emit dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

QVariantList SyncRows::column(const QByteArray &role) const
{
    QVariantList values;
    for (const QVariantMap &row : m_rows)
        values.append(row.value(QString::fromLatin1(role)));
    return values;
}

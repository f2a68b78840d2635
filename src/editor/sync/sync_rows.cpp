/*
 * Keeps the rows of one list as maps and announces each change to them through the item model
 * signals, so attached views can follow it. A whole new list goes through setRows, which matches
 * it by key and falls back from in-place updates to removals, moves and insertions; single changes
 * go through the three row methods. Lookups by key share a lazily built index, which has to be
 * dropped whenever a key changes its row.
 */
#include "editor/sync/sync_rows.h"

#include <QSet>

SyncRows::SyncRows(QByteArrayList roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles))
{
    for (const QByteArray &role : std::as_const(m_roles))
        m_roleNames.append(QString::fromLatin1(role));
}

int SyncRows::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SyncRows::data(const QModelIndex &index, int role) const
{
    // Undoes the numbering of roleNames: Qt::UserRole + 1 is column 0. Built-in roles such as
    // Qt::DisplayRole give a negative column and so an empty value.
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows[index.row()].value(m_roleNames[column]);
}

QHash<int, QByteArray> SyncRows::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles[i]);
    return names;
}

QString SyncRows::keyOf(const QVariantMap &row) const
{
    return m_roleNames.isEmpty() ? QString() : row.value(m_roleNames.first()).toString();
}

// Leaves m_index alone, so the new map must carry the same key as the row it replaces.
void SyncRows::replaceRow(qsizetype at, const QVariantMap &row)
{
    QVariantMap &shown = m_rows[at];
    if (shown == row)
        return;
    QList<int> changed;
    for (int i = 0; i < m_roleNames.size(); ++i)
        if (shown.value(m_roleNames[i]) != row.value(m_roleNames[i]))
            changed.append(Qt::UserRole + 1 + i);
    // Stored before the signal, because views read data() again while dataChanged is delivered. A
    // map that differs only under names that are no role is stored without a signal.
    shown = row;
    if (!changed.isEmpty())
        emit dataChanged(index(int(at)), index(int(at)), changed);
}

void SyncRows::insertRowAt(qsizetype at, const QVariantMap &row)
{
    beginInsertRows({}, int(at), int(at));
    m_rows.insert(at, row);
    endInsertRows();
    // Rows from here on have shifted down by one, so the key index is made again at the next
    // lookup.
    m_index.clear();
    emit countChanged();
}

void SyncRows::removeRowAt(qsizetype at)
{
    beginRemoveRows({}, int(at), int(at));
    m_rows.remove(at);
    endRemoveRows();
    m_index.clear();
    emit countChanged();
}

void SyncRows::setRows(QList<QVariantMap> rows)
{
    // The common case first: the same rows in the same order, a few of them
    // changed. A row handed back as it was compares equal at once.
    if (rows.size() == m_rows.size()) {
        QList<qsizetype> changed;
        bool sameKeys = true;
        // Stops at the first position whose key differs. Nothing has been altered by then, so the
        // full matching below starts from the untouched rows.
        for (qsizetype i = 0; sameKeys && i < rows.size(); ++i) {
            if (rows[i] == m_rows[i])
                continue;
            sameKeys = keyOf(rows[i]) == keyOf(m_rows[i]);
            changed.append(i);
        }
        if (sameKeys) {
            for (qsizetype i : std::as_const(changed))
                replaceRow(i, rows[i]);
            return;
        }
    }

    const qsizetype before = m_rows.size();
    QSet<QString> keys;
    keys.reserve(rows.size());
    for (const QVariantMap &row : std::as_const(rows))
        keys.insert(keyOf(row));

    // Rows whose key is gone leave, a run of neighbours at a time.
    bool moved = false;
    // Walked from the end so that a removal never shifts rows still to be checked. With A, B, C, D
    // shown and B and C gone, D is kept, then rows 1 to 2 leave in one announcement and the walk
    // goes on at A.
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (keys.contains(keyOf(m_rows[end - 1]))) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && !keys.contains(keyOf(m_rows[first - 1])))
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        m_rows.remove(first, end - first);
        endRemoveRows();
        moved = true;
        end = first;
    }

    // Then the new order, row by row: a kept row in its place is updated, a
    // new key is inserted (a run of them at once), and a kept row further
    // down is moved up here. The queue keeps its order, so moves are rare.
    QSet<QString> shown;
    shown.reserve(m_rows.size());
    for (const QVariantMap &row : std::as_const(m_rows))
        shown.insert(keyOf(row));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString key = keyOf(rows[i]);
        if (i < m_rows.size() && keyOf(m_rows[i]) == key) {
            replaceRow(i, rows[i]);
            continue;
        }
        // Only a key that was shown is searched for, and only below i, since rows above i are
        // already final. With A, C left and C, A, D wanted, C moves from 1 to 0, A then matches in
        // place and D is inserted at 2.
        qsizetype from = shown.contains(key) ? i + 1 : m_rows.size();
        while (from < m_rows.size() && keyOf(m_rows[from]) != key)
            ++from;
        if (from < m_rows.size()) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_rows.move(from, i);
            endMoveRows();
            replaceRow(i, rows[i]);
        } else {
            qsizetype end = i + 1;
            while (end < rows.size() && !shown.contains(keyOf(rows[end])))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            m_rows.insert(i, end - i, QVariantMap());
            // Filled in before endInsertRows, so views never read the empty placeholders.
            std::copy(rows.begin() + i, rows.begin() + end, m_rows.begin() + i);
            endInsertRows();
            // The loop's own increment then steps to the first row after the inserted run.
            i = end - 1;
        }
        moved = true;
    }
    // Rows left over (a key listed twice before) leave too.
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size() - 1));
        m_rows.remove(rows.size(), m_rows.size() - rows.size());
        endRemoveRows();
    }
    if (moved)
        m_index.clear();
    // Compared with the size at the start, so a removal balanced by an insertion does not announce
    // a new count.
    if (m_rows.size() != before)
        emit countChanged();
}

QVariantList SyncRows::column(const QByteArray &role) const
{
    const QString name = QString::fromLatin1(role);
    QVariantList values;
    for (const QVariantMap &row : m_rows)
        values.append(row.value(name));
    return values;
}

int SyncRows::indexOf(const QString &key) const
{
    // If a key stands in two rows, the later one wins, as each insert overwrites the one before.
    if (m_index.isEmpty() && !m_rows.isEmpty())
        for (int i = 0; i < m_rows.size(); ++i)
            m_index.insert(keyOf(m_rows[i]), i);
    return m_index.value(key, -1);
}

/*
 * Serves a flat list of editor fields to QML, one role per row member. The editor hands over a
 * complete new list each time, and setRows() compares it with the old one to choose between a full
 * reset and single-row updates.
 */
#include "record_field_model.h"

int RecordFieldModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordFieldModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EditorFieldRow &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole: return row.key;
    case LabelRole: return row.label;
    case ControlRole: return row.control;
    case TextRole: return row.text;
    case EntryLabelRole: return row.entryLabel;
    case ChoicesRole: return row.choices;
    case ErrorRole: return row.error;
    case LockedRole: return row.locked;
    default: return {};
    }
}

QHash<int, QByteArray> RecordFieldModel::roleNames() const
{
    return {{KeyRole, "key"},           {LabelRole, "label"},     {ControlRole, "control"}, {TextRole, "text"},
            {EntryLabelRole, "entryLabel"}, {ChoicesRole, "choices"}, {ErrorRole, "error"},     {LockedRole, "locked"}};
}

// The pointer leads into m_rows, so it must not be kept across a call to setRows().
const EditorFieldRow *RecordFieldModel::row(const QString &key) const
{
    for (const EditorFieldRow &row : m_rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

void RecordFieldModel::setRows(const QList<EditorFieldRow> &rows)
{
    bool sameKeys = rows.size() == m_rows.size();
    // A size mismatch has already cleared sameKeys, so the loop never indexes past the shorter
    // list.
    for (qsizetype i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows[i].key == m_rows[i].key && rows[i].control == m_rows[i].control;
    if (!sameKeys) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        // The row is stored before the signal, because views read data() again while it is being
        // delivered.
        m_rows[i] = rows[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

#include "record_list_model.h"

#include "field_access.h"
#include "workspace.h"

#include <algorithm>

namespace {

const QString idKey = QStringLiteral("id");
const QString statusKey = QStringLiteral("status");
const QString projectKey = QStringLiteral("project_id");
const QString dateKey = QStringLiteral("date");
const QString updatedKey = QStringLiteral("updated_at");

// Between the texts of one record's haystack: no typed search holds it, so no
// match runs across two values.
constexpr QChar separator = QChar(0);

} // namespace

RecordListModel::RecordListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

RecordListModel::~RecordListModel() = default;

void RecordListModel::setWorkspace(Workspace *workspace)
{
    if (m_workspace == workspace)
        return;
    disconnect(m_connection);
    m_workspace = workspace;
    if (workspace)
        m_connection = connect(workspace, &Workspace::recordsChanged, this, &RecordListModel::rebuild);
    emit workspaceChanged();
    rebuild();
}

void RecordListModel::setModule(const QString &module)
{
    if (m_module == module)
        return;
    m_module = module;
    emit moduleChanged();
    rebuild();
}

void RecordListModel::setScoped(bool scoped)
{
    if (m_scoped == scoped)
        return;
    m_scoped = scoped;
    emit scopedChanged();
    rebuild();
}

void RecordListModel::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
    refilter();
}

void RecordListModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    m_foldedSearch = search.toCaseFolded();
    emit searchChanged();
    refilter();
}

void RecordListModel::setOrder(Order order)
{
    if (m_order == order)
        return;
    m_order = order;
    emit orderChanged();
    rebuild();
}

void RecordListModel::setLimit(int limit)
{
    if (m_limit == limit)
        return;
    m_limit = limit;
    emit limitChanged();
    refilter();
}

QStringList RecordListModel::ids() const
{
    QStringList ids;
    ids.reserve(m_rowRecords.size());
    for (const Record &record : m_rowRecords)
        ids.append(recordID(record));
    return ids;
}

void RecordListModel::setSource(std::function<QList<Record>()> source)
{
    m_source = std::move(source);
    rebuild();
}

void RecordListModel::setFilter(std::function<bool(const Record &)> filter)
{
    m_filter = std::move(filter);
    refilter();
}

void RecordListModel::reload()
{
    rebuild();
}

bool RecordListModel::before(Order order, const Record &a, const Record &b)
{
    switch (order) {
    case SourceOrder:
        return false;
    case NewestFirst: {
        const QString aUpdated = fieldText(a, updatedKey);
        const QString bUpdated = fieldText(b, updatedKey);
        QString aKey = fieldText(a, dateKey);
        QString bKey = fieldText(b, dateKey);
        if (aKey.isEmpty())
            aKey = aUpdated;
        if (bKey.isEmpty())
            bKey = bUpdated;
        if (aKey != bKey)
            return aKey > bKey;
        if (aUpdated != bUpdated)
            return aUpdated > bUpdated;
        return recordTitle(a) < recordTitle(b);
    }
    case DueDateAscending:
        return fieldText(a, QStringLiteral("due_date")) < fieldText(b, QStringLiteral("due_date"));
    case StartTimeAscending: {
        const QString aStart = fieldText(a, QStringLiteral("start_time"));
        const QString bStart = fieldText(b, QStringLiteral("start_time"));
        if (aStart != bStart)
            return aStart < bStart;
        return recordID(a) < recordID(b);
    }
    }
    return false;
}

bool RecordListModel::matchesSearch(const Workspace &workspace, const Record &record, const QString &search,
                                    const QSet<QString> &hiddenKeys)
{
    if (search.isEmpty())
        return true;
    for (auto it = record.begin(); it != record.end(); ++it)
        if (!hiddenKeys.contains(it.key()) && json::text(it.value()).contains(search, Qt::CaseInsensitive))
            return true;
    return workspace.displayValue(projectKey, record.value(projectKey)).contains(search, Qt::CaseInsensitive);
}

const QString &RecordListModel::haystack(const Entry &entry) const
{
    if (!entry.haystack) {
        QString text;
        for (auto it = entry.record.begin(); it != entry.record.end(); ++it) {
            if (m_hiddenKeys.contains(it.key()))
                continue;
            const QString value = json::text(it.value());
            if (value.isEmpty())
                continue;
            text += value;
            text += separator;
        }
        if (m_workspace)
            text += m_workspace->displayValue(projectKey, entry.record.value(projectKey));
        entry.haystack = text.toCaseFolded();
    }
    return *entry.haystack;
}

void RecordListModel::rebuild()
{
    QList<Record> records;
    if (m_source)
        records = m_source();
    else if (m_workspace && !m_module.isEmpty())
        records = m_workspace->records(m_module, m_scoped);
    m_hiddenKeys = m_workspace ? hiddenFieldKeys(*m_workspace, m_module) : QSet<QString>();

    m_entries.clear();
    m_entries.reserve(records.size());
    QHash<QString, int> seen;
    for (Record &record : records) {
        const QString id = recordID(record);
        const int occurrence = seen[id]++;
        QString key = occurrence == 0 ? id : id + separator + QString::number(occurrence);
        m_entries.append(Entry{std::move(record), std::move(key), {}, std::nullopt});
        m_entries.back().status = fieldText(m_entries.back().record, statusKey);
    }
    if (m_order != SourceOrder)
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [order = m_order](const Entry &a, const Entry &b) { return before(order, a.record, b.record); });
    refilter();
}

void RecordListModel::refilter()
{
    QList<Row> next;
    int matches = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (m_filter && !m_filter(entry.record))
            continue;
        if (!m_status.isEmpty() && entry.status != m_status)
            continue;
        if (!m_search.isEmpty() && !haystack(entry).contains(m_foldedSearch))
            continue;
        ++matches;
        if (m_limit < 0 || next.size() < m_limit)
            next.append(Row{entry.key, entry.record});
    }
    const int oldCount = count();
    const int oldMatches = m_matchCount;
    m_matchCount = matches;
    applyRows(std::move(next));
    if (oldCount != count() || oldMatches != m_matchCount)
        emit countChanged();
}

void RecordListModel::applyRows(QList<Row> next)
{
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size());
    for (const Row &row : std::as_const(next))
        nextKeys.insert(row.key);

    // Rows that go, in runs from the end.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (nextKeys.contains(m_rows.at(i).key)) {
            --i;
            continue;
        }
        const qsizetype last = i;
        while (i >= 0 && !nextKeys.contains(m_rows.at(i).key))
            --i;
        beginRemoveRows({}, int(i + 1), int(last));
        m_rows.remove(i + 1, last - i);
        endRemoveRows();
    }

    // Every row left is among the next ones: walk them, moving rows that are
    // out of place, inserting runs of new ones and updating changed records.
    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        present.insert(row.key);
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (i < m_rows.size() && m_rows.at(i).key == next.at(i).key) {
        } else if (present.contains(next.at(i).key)) {
            qsizetype j = i + 1;
            while (m_rows.at(j).key != next.at(i).key)
                ++j;
            beginMoveRows({}, int(j), int(j), {}, int(i));
            m_rows.move(j, i);
            endMoveRows();
        } else {
            qsizetype end = i;
            while (end + 1 < next.size() && !present.contains(next.at(end + 1).key))
                ++end;
            beginInsertRows({}, int(i), int(end));
            for (qsizetype k = i; k <= end; ++k)
                m_rows.insert(k, next.at(k));
            endInsertRows();
            i = end;
            continue;
        }
        if (m_rows.at(i).record != next.at(i).record) {
            m_rows[i].record = next.at(i).record;
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed);
        }
    }

    m_rowRecords.clear();
    m_rowRecords.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        m_rowRecords.append(row.record);
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Record &record = m_rows.at(index.row()).record;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return recordTitle(record);
    case IdRole:
        return recordID(record);
    case RecordRole:
        return record;
    case StatusRole:
        return fieldText(record, statusKey);
    case PendingRole:
        return record.value(QStringLiteral("_pending")).toBool();
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    return {
        {TitleRole, "title"}, {IdRole, "recordId"}, {RecordRole, "record"},
        {StatusRole, "status"}, {PendingRole, "pending"},
    };
}

Workspace *RecordListModel::workspace() const
{
    return m_workspace;
}

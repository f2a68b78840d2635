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
    const QString folded = search.toCaseFolded();
    // A search that only grew keeps a subset of what the last one kept.
    const bool narrowing = !m_foldedSearch.isEmpty() && folded.contains(m_foldedSearch);
    m_search = search;
    m_foldedSearch = folded;
    emit searchChanged();
    refilter(narrowing);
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

RecordListModel::SortKeys RecordListModel::sortKeys(Order order, const Record &record)
{
    switch (order) {
    case SourceOrder:
        break;
    case NewestFirst: {
        const QString updated = fieldText(record, updatedKey);
        const QString date = fieldText(record, dateKey);
        return {date.isEmpty() ? updated : date, updated, recordTitle(record)};
    }
    case DueDateAscending:
        return {fieldText(record, QStringLiteral("due_date")), {}, {}};
    case StartTimeAscending:
        return {fieldText(record, QStringLiteral("start_time")), recordID(record), {}};
    }
    return {};
}

bool RecordListModel::before(Order order, const SortKeys &a, const SortKeys &b)
{
    switch (order) {
    case SourceOrder:
        return false;
    case NewestFirst:
        // The greater date (or update time) first, then the later update,
        // then the smaller title.
        if (a.first != b.first)
            return a.first > b.first;
        if (a.second != b.second)
            return a.second > b.second;
        return a.third < b.third;
    case DueDateAscending:
        return a.first < b.first;
    case StartTimeAscending:
        if (a.first != b.first)
            return a.first < b.first;
        return a.second < b.second;
    }
    return false;
}

bool RecordListModel::before(Order order, const Record &a, const Record &b)
{
    return before(order, sortKeys(order, a), sortKeys(order, b));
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
        if (m_workspace) {
            const JSONValue site = entry.record.value(projectKey);
            const QString siteID = json::text(site);
            auto title = m_siteTitles.constFind(siteID);
            if (title == m_siteTitles.cend())
                title = m_siteTitles.insert(siteID, m_workspace->displayValue(projectKey, site));
            text += *title;
        }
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
    m_siteTitles.clear();
    ++m_entriesGeneration;
    QHash<QString, int> seen;
    for (Record &record : records) {
        const QString id = recordID(record);
        const int occurrence = seen[id]++;
        QString key = occurrence == 0 ? id : id + separator + QString::number(occurrence);
        SortKeys keys = sortKeys(m_order, record);
        const QString status = fieldText(record, statusKey);
        m_entries.append(Entry{std::move(record), std::move(key), status, std::move(keys), std::nullopt});
    }
    if (m_order != SourceOrder)
        std::stable_sort(m_entries.begin(), m_entries.end(), [order = m_order](const Entry &a, const Entry &b) {
            return before(order, a.keys, b.keys);
        });
    refilter();
}

void RecordListModel::refilter(bool narrowing)
{
    narrowing = narrowing && m_matchedGeneration == m_entriesGeneration;
    QList<qsizetype> candidates;
    if (narrowing)
        candidates.swap(m_matched);
    m_matched.clear();
    m_matchedGeneration = m_entriesGeneration;
    QList<Row> next;
    int matches = 0;
    const qsizetype total = narrowing ? candidates.size() : m_entries.size();
    for (qsizetype k = 0; k < total; ++k) {
        const qsizetype index = narrowing ? candidates.at(k) : k;
        const Entry &entry = m_entries.at(index);
        if (!narrowing) {
            if (m_filter && !m_filter(entry.record))
                continue;
            if (!m_status.isEmpty() && entry.status != m_status)
                continue;
        }
        if (!m_search.isEmpty() && !haystack(entry).contains(m_foldedSearch))
            continue;
        ++matches;
        m_matched.append(index);
        if (m_limit < 0 || next.size() < m_limit)
            next.append(Row{entry.key, entry.record, index});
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
    // Rows of the same read are told apart by their place in it, which is
    // cheaper than by key; rows of an earlier read only by their key.
    const bool sameRead = m_rowsGeneration == m_entriesGeneration;
    m_rowsGeneration = m_entriesGeneration;
    QSet<QString> nextKeys;
    std::vector<bool> nextEntries;
    if (sameRead) {
        nextEntries.assign(m_entries.size(), false);
        for (const Row &row : std::as_const(next))
            nextEntries[row.entry] = true;
    } else {
        nextKeys.reserve(next.size());
        for (const Row &row : std::as_const(next))
            nextKeys.insert(row.key);
    }
    const auto inNext = [&](const Row &row) { return sameRead ? bool(nextEntries[row.entry]) : nextKeys.contains(row.key); };
    const auto same = [sameRead](const Row &a, const Row &b) { return sameRead ? a.entry == b.entry : a.key == b.key; };

    // Rows that go, in runs from the end. The rows not yet looked at stay in
    // m_front; the ones kept collect, last first, in m_back.
    m_front = std::move(m_rows);
    m_back.clear();
    m_back.reserve(m_front.size());
    m_staging = Staging::Removing;
    for (qsizetype i = m_front.size() - 1; i >= 0;) {
        if (inNext(m_front.at(i))) {
            m_back.append(m_front.at(i));
            m_front.resize(i);
            --i;
            continue;
        }
        const qsizetype last = i;
        while (i >= 0 && !inNext(m_front.at(i)))
            --i;
        beginRemoveRows({}, int(i + 1), int(last));
        m_front.resize(i + 1);
        endRemoveRows();
    }
    std::reverse(m_back.begin(), m_back.end());

    // Every row left is among the next ones: walk them, moving rows that are
    // out of place, inserting runs of new ones and updating changed records.
    // The rows placed collect in m_front, those still to place are m_back
    // from m_backStart.
    QSet<QString> presentKeys;
    std::vector<bool> presentEntries;
    if (sameRead) {
        presentEntries.assign(m_entries.size(), false);
        for (const Row &row : std::as_const(m_back))
            presentEntries[row.entry] = true;
    } else {
        presentKeys.reserve(m_back.size());
        for (const Row &row : std::as_const(m_back))
            presentKeys.insert(row.key);
    }
    const auto present = [&](const Row &row) {
        return sameRead ? bool(presentEntries[row.entry]) : presentKeys.contains(row.key);
    };
    m_front.clear();
    m_front.reserve(next.size());
    m_backStart = 0;
    m_staging = Staging::Inserting;
    for (qsizetype i = 0; i < next.size(); ++i) {
        const Row &wanted = next.at(i);
        if (m_backStart < m_back.size() && same(m_back.at(m_backStart), wanted)) {
            m_front.append(m_back.at(m_backStart++));
        } else if (present(wanted)) {
            qsizetype j = m_backStart + 1;
            while (!same(m_back.at(j), wanted))
                ++j;
            beginMoveRows({}, int(i + j - m_backStart), int(i + j - m_backStart), {}, int(i));
            m_front.append(m_back.at(j));
            m_back.remove(j);
            endMoveRows();
        } else {
            qsizetype end = i;
            while (end + 1 < next.size() && !present(next.at(end + 1)))
                ++end;
            beginInsertRows({}, int(i), int(end));
            for (qsizetype k = i; k <= end; ++k)
                m_front.append(next.at(k));
            endInsertRows();
            i = end;
            continue;
        }
        m_front.last().entry = wanted.entry;
        if (m_front.last().record != wanted.record) {
            m_front.last().record = wanted.record;
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed);
        }
    }
    m_rows = std::move(m_front);
    m_front.clear();
    m_back.clear();
    m_staging = Staging::None;

    m_rowRecords.clear();
    m_rowRecords.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        m_rowRecords.append(row.record);
}

const RecordListModel::Row &RecordListModel::rowAt(int row) const
{
    switch (m_staging) {
    case Staging::None:
        break;
    case Staging::Removing:
        if (row < m_front.size())
            return m_front.at(row);
        return m_back.at(m_back.size() - 1 - (row - m_front.size()));
    case Staging::Inserting:
        if (row < m_front.size())
            return m_front.at(row);
        return m_back.at(m_backStart + (row - m_front.size()));
    }
    return m_rows.at(row);
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    switch (m_staging) {
    case Staging::None:
        break;
    case Staging::Removing:
        return int(m_front.size() + m_back.size());
    case Staging::Inserting:
        return int(m_front.size() + m_back.size() - m_backStart);
    }
    return int(m_rows.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Record &record = rowAt(index.row()).record;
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

#include "record_list_model.h"

#include "field_access.h"
#include "workspace.h"

#include <QElapsedTimer>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const QString idKey = QStringLiteral("id");
const QString statusKey = QStringLiteral("status");
const QString projectKey = QStringLiteral("project_id");
const QString dateKey = QStringLiteral("date");
const QString updatedKey = QStringLiteral("updated_at");

// Between the texts of one record's haystack: no typed search holds it, so no
// match runs across two values.
constexpr QChar separator = QChar(0);

// Appends the text's UTF-16 code units, each written as UTF-8 writes a code
// point (a surrogate as three bytes of its own): byte order is then code unit
// order, the order QString compares in, and most texts take a byte a unit.
void appendOrdered(QByteArray &bytes, const QString &text)
{
    for (const QChar unit : text) {
        const char16_t u = unit.unicode();
        if (u < 0x80) {
            bytes.append(char(u));
        } else if (u < 0x800) {
            bytes.append(char(0xC0 | (u >> 6)));
            bytes.append(char(0x80 | (u & 0x3F)));
        } else {
            bytes.append(char(0xE0 | (u >> 12)));
            bytes.append(char(0x80 | ((u >> 6) & 0x3F)));
            bytes.append(char(0x80 | (u & 0x3F)));
        }
    }
}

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

void RecordListModel::setPreparesSearch(bool prepares)
{
    if (m_preparesSearch == prepares)
        return;
    m_preparesSearch = prepares;
    if (!prepares) {
        delete m_preparing;
        m_preparing = nullptr;
        return;
    }
    m_preparing = new QTimer(this);
    m_preparing->setSingleShot(true);
    connect(m_preparing, &QTimer::timeout, this, &RecordListModel::prepareSearchSlice);
    m_preparedUpTo = 0;
    m_preparing->start(0);
}

bool RecordListModel::searchPrepared() const
{
    return std::all_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return entry.haystackTitle >= 0; });
}

void RecordListModel::prepareSearchSlice()
{
    // A slice takes a few milliseconds, so frames and input go on between
    // slices; the texts of a big register are ready well before a member
    // types.
    constexpr qint64 sliceNanoseconds = 4'000'000;
    QElapsedTimer slice;
    slice.start();
    while (m_preparedUpTo < m_entries.size()) {
        const qsizetype end = std::min(m_entries.size(), m_preparedUpTo + 64);
        for (; m_preparedUpTo < end; ++m_preparedUpTo) {
            const Entry &entry = m_entries.at(m_preparedUpTo);
            if (entry.haystackTitle < 0)
                haystack(entry);
        }
        if (slice.nsecsElapsed() >= sliceNanoseconds)
            break;
    }
    if (m_preparedUpTo < m_entries.size())
        m_preparing->start(0);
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
    m_foldedSearchText = folded.toUtf8();
    m_searchIsAscii = std::all_of(m_foldedSearchText.cbegin(), m_foldedSearchText.cend(), [](char c) { return uchar(c) < 0x80; });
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
    ids.reserve(m_rows.size());
    for (const Row &row : m_rows)
        ids.append(recordID(row.record));
    return ids;
}

QList<Record> RecordListModel::rows() const
{
    QList<Record> records;
    records.reserve(m_rows.size());
    for (const Row &row : m_rows)
        records.append(row.record.record());
    return records;
}

void RecordListModel::setSource(std::function<QList<Record>()> source)
{
    m_source = std::move(source);
    rebuild();
}

void RecordListModel::setFilter(std::function<bool(const StoredRecord &)> filter)
{
    m_filter = std::move(filter);
    refilter();
}

void RecordListModel::reload()
{
    rebuild();
}

RecordListModel::SortKeys RecordListModel::sortKeys(Order order, const StoredRecord &record, QString *status)
{
    if (order == SourceOrder) {
        if (status)
            *status = fieldText(record, statusKey);
        return {};
    }
    // The members each order reads, the status last, in one pass; and which
    // of them are its three texts: the index of one read, or `none` (no
    // text), or `untitled` (recordTitle's "Record").
    constexpr int none = -1;
    constexpr int untitled = -2;
    const auto build = [&](std::initializer_list<QStringView> keys, auto pick) {
        const qsizetype count = qsizetype(keys.size());
        SortKeys built;
        // Straight from the text when every member read is a string without
        // escapes, null or missing, and no character lies beyond U+FFFF: its
        // UTF-8 is then what appendOrdered writes.
        QVarLengthArray<QByteArrayView, 12> written(count);
        bool plain = record.writtenValues(keys, written.data());
        for (qsizetype i = 0; plain && i < count; ++i) {
            QByteArrayView &value = written[i];
            if (value.isNull() || value == "null") {
                value = QByteArrayView();
                continue;
            }
            if (value.front() != '"') {
                plain = false;
                break;
            }
            value = value.sliced(1, value.size() - 2);
            plain = std::none_of(value.begin(), value.end(), [](char c) { return uchar(c) >= 0xF0; })
                    && json::isPlainUtf8(value);
        }
        QVarLengthArray<QString, 4> read;
        if (!plain)
            read = record.texts(keys);
        const auto empty = [&](int i) { return plain ? written[i].isEmpty() : read[i].isEmpty(); };
        const std::array<int, 3> picked = pick(empty);
        qsizetype size = 0;
        for (const int i : picked)
            size += i == untitled ? 6 : i == none ? 0 : plain ? written[i].size() : read[i].size();
        built.texts.reserve(size);
        const auto append = [&](int i) {
            if (i == untitled)
                built.texts += "Record";
            else if (i == none)
                return;
            else if (plain)
                built.texts += written[i];
            else
                appendOrdered(built.texts, read[i]);
        };
        append(picked[0]);
        built.firstEnd = quint32(built.texts.size());
        append(picked[1]);
        built.secondEnd = quint32(built.texts.size());
        append(picked[2]);
        built.thirdEnd = quint32(built.texts.size());
        built.texts.squeeze();
        if (status)
            *status = plain ? QString::fromUtf8(written[count - 1]) : read[count - 1];
        return built;
    };
    switch (order) {
    case SourceOrder:
        break;
    case NewestFirst: {
        // The date (or the update time), the update time, and the title:
        // the first of the title's members that is not empty, as
        // recordTitle takes it. Most records have a name; the other members
        // are read only for those that have none.
        bool named = false;
        SortKeys keys = build({updatedKey, dateKey, u"name", statusKey}, [&](const auto &empty) {
            named = !empty(2);
            return std::array<int, 3>{empty(1) ? 0 : 1, 0, 2};
        });
        if (named)
            return keys;
        return build({updatedKey, dateKey, u"botanical", u"caption", dateKey, u"email", idKey, statusKey},
                     [&](const auto &empty) {
                         int title = 2;
                         while (title < 7 && empty(title))
                             ++title;
                         return std::array<int, 3>{empty(1) ? 0 : 1, 0, title < 7 ? title : untitled};
                     });
    }
    case DueDateAscending:
        return build({u"due_date", statusKey}, [](const auto &) { return std::array<int, 3>{0, none, none}; });
    case StartTimeAscending:
        return build({u"start_time", idKey, statusKey}, [](const auto &) { return std::array<int, 3>{0, 1, none}; });
    }
    return {};
}

namespace {

// The order of two texts' bytes.
int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const size_t common = size_t(std::min(a.size(), b.size()));
    if (const int c = common ? std::memcmp(a.data(), b.data(), common) : 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

int RecordListModel::compareKeys(Order order, const SortKeys &a, const SortKeys &b)
{
    const auto first = [](const SortKeys &k) { return QByteArrayView(k.texts).first(k.firstEnd); };
    const auto second = [](const SortKeys &k) { return QByteArrayView(k.texts).sliced(k.firstEnd, k.secondEnd - k.firstEnd); };
    const auto third = [](const SortKeys &k) { return QByteArrayView(k.texts).sliced(k.secondEnd, k.thirdEnd - k.secondEnd); };
    switch (order) {
    case SourceOrder:
        return 0;
    case NewestFirst:
        // The greater date (or update time) first, then the later update,
        // then the smaller title.
        if (const int c = compareBytes(first(b), first(a)))
            return c;
        if (const int c = compareBytes(second(b), second(a)))
            return c;
        return compareBytes(third(a), third(b));
    case DueDateAscending:
        return compareBytes(first(a), first(b));
    case StartTimeAscending:
        if (const int c = compareBytes(first(a), first(b)))
            return c;
        return compareBytes(second(a), second(b));
    }
    return 0;
}

bool RecordListModel::before(Order order, const Record &a, const Record &b)
{
    return compareKeys(order, sortKeys(order, StoredRecord(a)), sortKeys(order, StoredRecord(b))) < 0;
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

const QByteArray &RecordListModel::siteTitle(const StoredRecord &record) const
{
    static const QByteArray none;
    if (!m_workspace)
        return none;
    const JSONValue site = record.value(projectKey);
    const QString siteID = json::text(site);
    auto title = m_siteTitles.constFind(siteID);
    if (title == m_siteTitles.cend())
        title = m_siteTitles.insert(siteID, m_workspace->displayValue(projectKey, site).toCaseFolded().toUtf8());
    return *title;
}

bool RecordListModel::haystackCurrent(const Entry &entry) const
{
    if (entry.haystackTitle < 0)
        return false;
    const QByteArray &title = siteTitle(entry.record);
    return title.size() == entry.haystackTitle && entry.keys.texts.endsWith(title);
}

void RecordListModel::forgetHaystack(Entry &entry)
{
    if (entry.haystackTitle < 0)
        return;
    entry.keys.texts.truncate(entry.keys.thirdEnd);
    entry.keys.texts.squeeze();
    entry.haystackTitle = -1;
}

void RecordListModel::setKeys(Entry &entry, SortKeys keys)
{
    if (entry.haystackTitle >= 0) {
        keys.texts.reserve(keys.texts.size() + entry.keys.texts.size() - entry.keys.thirdEnd);
        keys.texts += QByteArrayView(entry.keys.texts).sliced(entry.keys.thirdEnd);
    }
    entry.keys = std::move(keys);
}

QByteArrayView RecordListModel::haystack(const Entry &entry) const
{
    if (entry.haystackTitle < 0) {
        // Kept in UTF-8, half the size of the text for most records; a
        // folded search is found in it exactly where it is in the text (the
        // separator keeps the values and the title apart, so each folds and
        // encodes alone).
        const QByteArray &title = siteTitle(entry.record);
        QByteArray &texts = entry.keys.texts;
        const qsizetype keysEnd = texts.size();
        if (foldedTextsFromText(entry.record, texts, title.size())) {
            texts += title;
            if (texts.capacity() - texts.size() > 8)
                texts.squeeze();
            entry.haystackTitle = qint32(title.size());
            return QByteArrayView(entry.keys.texts).sliced(entry.keys.thirdEnd);
        }
        texts.truncate(keysEnd);
        QByteArray folded;
        {
            QString text;
            const Record record = entry.record.record();
            for (auto it = record.begin(); it != record.end(); ++it) {
                if (m_hiddenKeys.contains(it.key()))
                    continue;
                const QString value = json::text(it.value());
                if (value.isEmpty())
                    continue;
                text += value;
                text += separator;
            }
            folded = text.toCaseFolded().toUtf8();
        }
        QByteArray joined;
        joined.reserve(texts.size() + qsizetype(sizeof(quint16)) + folded.size() + title.size());
        joined += texts;
        joined += QByteArrayView("\0\0", qsizetype(sizeof(quint16))); // no text read in place
        joined += folded;
        joined += title;
        texts = std::move(joined);
        entry.haystackTitle = qint32(title.size());
    }
    const QByteArrayView held = QByteArrayView(entry.keys.texts).sliced(entry.keys.thirdEnd);
    quint16 inPlace = 0;
    std::memcpy(&inPlace, held.data(), sizeof inPlace);
    return held.sliced(qsizetype(sizeof inPlace) * (1 + 2 * inPlace));
}

namespace {

// Whether an ASCII text, folded, holds the needle (folded ASCII): its
// letters are compared in lower case, the first byte found sixteen at a
// time.
bool foldedAsciiContains(QByteArrayView text, QByteArrayView needle)
{
    const qsizetype size = needle.size();
    if (size == 0)
        return true;
    if (text.size() < size)
        return false;
    const char first = needle.front();
    const char upper = first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    const char *data = text.data();
    const qsizetype last = text.size() - size; // the last place a match can start
    const auto matchesAt = [&](qsizetype at) {
        for (qsizetype k = 1; k < size; ++k) {
            const char c = data[at + k];
            if ((c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c) != needle[k])
                return false;
        }
        return true;
    };
    qsizetype at = 0;
#ifdef __SSE2__
    const __m128i lower16 = _mm_set1_epi8(first);
    const __m128i upper16 = _mm_set1_epi8(upper);
    for (; at + 16 <= last + 1; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lower16), _mm_cmpeq_epi8(chunk, upper16))));
        while (hits) {
            if (matchesAt(at + std::countr_zero(hits)))
                return true;
            hits &= hits - 1;
        }
    }
#endif
    for (; at <= last; ++at)
        if ((data[at] == first || data[at] == upper) && matchesAt(at))
            return true;
    return false;
}

} // namespace

bool RecordListModel::searchFinds(const Entry &entry) const
{
    if (haystack(entry).contains(m_foldedSearchText))
        return true;
    // The texts read in place are ASCII: a search that is not cannot be in
    // them.
    if (!m_searchIsAscii)
        return false;
    const char *table = entry.keys.texts.constData() + entry.keys.thirdEnd;
    quint16 inPlace = 0;
    std::memcpy(&inPlace, table, sizeof inPlace);
    const char *text = entry.record.text().constData();
    for (quint16 i = 0; i < inPlace; ++i) {
        quint16 place[2];
        std::memcpy(place, table + sizeof inPlace * (1 + 2 * i), sizeof place);
        if (foldedAsciiContains(QByteArrayView(text + place[0], place[1]), m_foldedSearchText))
            return true;
    }
    return false;
}

bool RecordListModel::foldedTextsFromText(const StoredRecord &record, QByteArray &folded, qsizetype more) const
{
    // The record's display texts read straight from its compact text, each
    // as json::text gives it, folded as QString::toCaseFolded folds it: an
    // ASCII text byte by byte, any other through a QString. A string with an
    // escape, or a number that is not a plain integer, leaves it to the
    // parser.
    //
    // An ASCII string (what most are) is searched in place, in the record's
    // text, so it is not held twice: `folded` first takes the number of such
    // strings and the place and length of each in the text (two bytes each),
    // then the folded texts of the other members.
    QVarLengthArray<StoredRecord::WrittenMember, 16> members;
    if (!record.writtenMembers(members))
        return false;
    const char *text = record.text().constData();
    const auto shown = [this](const StoredRecord::WrittenMember &member) {
        const char first = member.value.front();
        if (first == '[' || first == '{' || member.value == "null")
            return false; // no display text
        return std::find(m_hiddenKeyTexts.cbegin(), m_hiddenKeyTexts.cend(), member.key) == m_hiddenKeyTexts.cend();
    };
    const auto readInPlace = [&](const StoredRecord::WrittenMember &member) {
        const QByteArrayView value = member.value;
        if (value.front() != '"' || member.escaped || value.size() <= 2)
            return false;
        const qsizetype end = value.data() + value.size() - 1 - text;
        return end <= std::numeric_limits<quint16>::max()
               && std::all_of(value.begin() + 1, value.end() - 1, [](char c) { return uchar(c) < 0x80; });
    };
    QVarLengthArray<quint16, 32> inPlace;
    // Room for what is appended: exact for texts without escapes and plain
    // integers, a guess for the rest.
    qsizetype size = folded.size() + more + qsizetype(sizeof(quint16));
    for (const StoredRecord::WrittenMember &member : members) {
        const QByteArrayView value = member.value;
        if (!shown(member))
            continue;
        if (readInPlace(member)) {
            inPlace.append(quint16(value.data() + 1 - text));
            inPlace.append(quint16(value.size() - 2));
        } else {
            size += value.size() + 1;
        }
    }
    size += inPlace.size() * qsizetype(sizeof(quint16));
    folded.reserve(size);
    const quint16 count = quint16(inPlace.size() / 2);
    folded.append(reinterpret_cast<const char *>(&count), sizeof count);
    folded.append(reinterpret_cast<const char *>(inPlace.constData()), inPlace.size() * qsizetype(sizeof(quint16)));
    for (const StoredRecord::WrittenMember &member : members) {
        const QByteArrayView value = member.value;
        const char first = value.front();
        if (!shown(member) || readInPlace(member))
            continue;
        if (first == '"') {
            const QByteArrayView inner = value.sliced(1, value.size() - 2);
            if (inner.isEmpty())
                continue;
            if (member.escaped)
                return false;
            const bool ascii = std::all_of(inner.begin(), inner.end(), [](char c) { return uchar(c) < 0x80; });
            if (ascii) {
                for (const char c : inner)
                    folded.append(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
            } else {
                folded += QString::fromUtf8(inner).toCaseFolded().toUtf8();
            }
        } else if (value == "true") {
            folded += "yes";
        } else if (value == "false") {
            folded += "no";
        } else {
            // An integer of up to 15 digits reads as it is written; any
            // other number as json::text writes the parsed one.
            const QByteArrayView digits = value.front() == '-' ? value.sliced(1) : value;
            const bool integer = !digits.isEmpty() && digits.size() <= 15
                                 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (integer) {
                // The parser reads -0 as the integer 0.
                folded += value == "-0" ? QByteArrayView("0") : value;
            } else {
                bool number = false;
                const double read = value.toByteArray().toDouble(&number);
                if (!number)
                    return false;
                folded += json::text(JSONValue(read)).toCaseFolded().toUtf8();
            }
        }
        folded += char(0);
    }
    return true;
}

void RecordListModel::rebuild()
{
    QList<WorkspaceRecord> records;
    if (m_source) {
        const QList<Record> given = m_source();
        records.reserve(given.size());
        for (const Record &record : given)
            records.append(WorkspaceRecord{StoredRecord(record), recordID(record), QString()});
    } else if (m_workspace && !m_module.isEmpty()) {
        records = m_workspace->storedRecords(m_module, m_scoped);
    }
    QSet<QString> hiddenKeys = m_workspace ? hiddenFieldKeys(*m_workspace, m_module) : QSet<QString>();

    // A record unchanged since the last read keeps what was derived from it:
    // its order keys under the same order, and its searched text while the
    // same fields are hidden and its site has the same title. A sync that
    // changed a few records then costs little more than reading them.
    const bool sameKeys = m_entriesOrder == m_order;
    const bool sameTexts = hiddenKeys == m_hiddenKeys;
    QList<Entry> earlier = std::move(m_entries);
    m_hiddenKeys = std::move(hiddenKeys);
    m_hiddenKeyTexts.clear();
    for (const QString &key : std::as_const(m_hiddenKeys))
        m_hiddenKeyTexts.append(key.toUtf8());
    m_entriesOrder = m_order;
    m_entries.clear();
    m_siteTitles.clear();
    ++m_entriesGeneration;

    const auto keep = [&](Entry &entry, qsizetype source) {
        if (entry.haystackTitle >= 0 && (!sameTexts || !haystackCurrent(entry)))
            forgetHaystack(entry);
        if (!sameKeys)
            setKeys(entry, sortKeys(m_order, entry.record));
        entry.source = source;
    };
    const auto made = [&](const StoredRecord &record, QString key, qsizetype source) {
        // The few statuses are held once, each entry naming its own.
        QString status;
        SortKeys keys = sortKeys(m_order, record, &status);
        auto at = m_statusTexts.constFind(status);
        if (at == m_statusTexts.cend())
            at = m_statusTexts.insert(status, qint32(m_statusTexts.size()));
        Entry entry;
        entry.record = record;
        entry.key = std::move(key);
        entry.keys = std::move(keys);
        entry.source = source;
        entry.status = *at;
        return entry;
    };

    // Entries that stay (in their earlier order) and new ones. When every
    // record is where it was, unchanged or edited under the same id (what
    // most syncs bring), they are told apart by their place; otherwise by
    // their ids, numbered where ids repeat.
    std::vector<char> kept(size_t(earlier.size()), 0);
    // The place in this read of each earlier entry's key, or -1.
    std::vector<qsizetype> earlierSource(size_t(earlier.size()), -1);
    QList<Entry> fresh;
    std::vector<qsizetype> bySource;
    std::vector<char> unchanged;
    bool inPlace = !m_repeatedIDs && records.size() == earlier.size();
    if (inPlace) {
        bySource.assign(size_t(earlier.size()), -1);
        for (qsizetype i = 0; i < earlier.size(); ++i)
            bySource[size_t(earlier.at(i).source)] = i;
        unchanged.assign(size_t(records.size()), 0);
        for (qsizetype i = 0; inPlace && i < records.size(); ++i) {
            const Entry &entry = earlier.at(bySource[size_t(i)]);
            unchanged[size_t(i)] = entry.record.isSameAs(records.at(i).record);
            inPlace = unchanged[size_t(i)] || records.at(i).id == entry.key;
        }
    }
    if (inPlace) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            const qsizetype at = bySource[size_t(i)];
            Entry &entry = earlier[at];
            earlierSource[size_t(at)] = i;
            if (unchanged[size_t(i)]) {
                keep(entry, i);
                kept[size_t(at)] = 1;
            } else {
                fresh.append(made(records.at(i).record, entry.key, i));
            }
        }
    } else {
        // One table, by key, of the earlier entry (or -1) and of how often
        // this read has had that id so far.
        struct Slot {
            qsizetype earlier = -1;
            int seen = 0;
        };
        QHash<QString, Slot> byKey;
        byKey.reserve(std::max(earlier.size(), records.size()));
        for (qsizetype i = 0; i < earlier.size(); ++i)
            byKey[earlier.at(i).key].earlier = i;
        m_repeatedIDs = false;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const StoredRecord &record = records.at(i).record;
            QString key = records.at(i).id;
            Slot &slot = byKey[key];
            const int occurrence = slot.seen++;
            qsizetype found = slot.earlier;
            if (occurrence > 0) {
                m_repeatedIDs = true;
                key += separator + QString::number(occurrence);
                const auto numbered = byKey.constFind(key);
                found = numbered == byKey.cend() ? -1 : numbered->earlier;
            }
            if (found >= 0)
                earlierSource[size_t(found)] = i;
            if (found >= 0 && !kept[size_t(found)] && earlier.at(found).record.isSameAs(record)) {
                keep(earlier[found], i);
                kept[size_t(found)] = 1;
                continue;
            }
            fresh.append(made(record, std::move(key), i));
        }
    }

    // The entries kept keep their order among themselves unless the read
    // moved them; then only the new ones are sorted, and merged in one pass.
    const auto less = [order = m_order](const Entry &a, const Entry &b) {
        const int keys = compareKeys(order, a.keys, b.keys);
        return keys != 0 ? keys < 0 : a.source < b.source;
    };
    // The kept entries are moved once, straight from the earlier list.
    bool keptSorted = sameKeys;
    if (keptSorted && !inPlace) {
        const Entry *previous = nullptr;
        for (qsizetype i = 0; keptSorted && i < earlier.size(); ++i) {
            if (!kept[size_t(i)])
                continue;
            keptSorted = !previous || !less(earlier.at(i), *previous);
            previous = &earlier.at(i);
        }
    }
    // Entries are sorted through their places, and moved once.
    const auto sortEntries = [&less](QList<Entry> &entries) {
        std::vector<qsizetype> places(size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i)
            places[size_t(i)] = i;
        std::sort(places.begin(), places.end(),
                  [&](qsizetype a, qsizetype b) { return less(entries.at(a), entries.at(b)); });
        QList<Entry> sorted;
        sorted.reserve(entries.size());
        for (const qsizetype place : places)
            sorted.append(std::move(entries[place]));
        entries = std::move(sorted);
    };
    if (m_order != SourceOrder && keptSorted) {
        sortEntries(fresh);
        // A merge in which a kept entry goes before a new one it ties with;
        // each new entry's place among the kept ones is found by halving, as
        // a sync mostly brings a few new entries among many kept.
        std::vector<qsizetype> keptAt;
        keptAt.reserve(earlier.size());
        for (qsizetype i = 0; i < earlier.size(); ++i)
            if (kept[size_t(i)])
                keptAt.push_back(i);
        m_entries.reserve(records.size());
        auto from = keptAt.cbegin();
        for (Entry &entry : fresh) {
            const auto to = std::partition_point(from, keptAt.cend(),
                                                 [&](qsizetype at) { return !less(entry, earlier.at(at)); });
            for (; from != to; ++from)
                m_entries.append(std::move(earlier[*from]));
            m_entries.append(std::move(entry));
        }
        for (; from != keptAt.cend(); ++from)
            m_entries.append(std::move(earlier[*from]));
    } else {
        m_entries.resize(records.size());
        for (qsizetype i = 0; i < earlier.size(); ++i)
            if (kept[size_t(i)])
                m_entries[earlier.at(i).source] = std::move(earlier[i]);
        for (Entry &entry : fresh)
            m_entries[entry.source] = std::move(entry);
        if (m_order != SourceOrder)
            sortEntries(m_entries);
    }
    earlier.clear();

    // The shown rows, of the read before, are matched to this one's through
    // their entries, not by their keys.
    std::vector<qsizetype> entryOfSource(size_t(records.size()), -1);
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        entryOfSource[size_t(m_entries.at(i).source)] = i;
    m_carried.assign(earlierSource.size(), -1);
    for (size_t i = 0; i < earlierSource.size(); ++i)
        if (earlierSource[i] >= 0)
            m_carried[i] = entryOfSource[size_t(earlierSource[i])];
    const bool fromLastRead = m_rowsGeneration + 1 == m_entriesGeneration;
    if (!fromLastRead)
        m_carried.clear();
    refilter();
    m_carried.clear();
    m_carried.shrink_to_fit();
    if (m_preparing) {
        m_preparedUpTo = 0;
        m_preparing->start(0);
    }
}

void RecordListModel::refilter(bool narrowing)
{
    narrowing = narrowing && m_matchedGeneration == m_entriesGeneration;
    QList<qsizetype> candidates;
    if (narrowing)
        candidates.swap(m_matched);
    m_matched.clear();
    m_matchedGeneration = m_entriesGeneration;
    int matches = 0;
    // A status no entry has is -1, which none passes.
    const qint32 status = m_statusTexts.value(m_status, -1);
    const qsizetype total = narrowing ? candidates.size() : m_entries.size();
    for (qsizetype k = 0; k < total; ++k) {
        const qsizetype index = narrowing ? candidates.at(k) : k;
        const Entry &entry = m_entries.at(index);
        if (!narrowing) {
            if (m_filter && !m_filter(entry.record))
                continue;
            if (!m_status.isEmpty() && entry.status != status)
                continue;
        }
        if (!m_search.isEmpty() && !searchFinds(entry))
            continue;
        ++matches;
        m_matched.append(index);
    }
    const int oldCount = count();
    const int oldMatches = m_matchCount;
    m_matchCount = matches;
    const qsizetype shown = m_limit < 0 ? m_matched.size() : std::min<qsizetype>(m_limit, m_matched.size());
    // Rows of this very read are the entries they name: when those are the
    // ones to show, in order (a search that kept every row shown), nothing
    // changes and no rows are made.
    const bool sameRows = m_rowsGeneration == m_entriesGeneration && m_carried.empty() && m_rows.size() == shown
                          && std::equal(m_rows.cbegin(), m_rows.cend(), m_matched.cbegin(),
                                        [](const Row &row, qsizetype index) { return row.entry == index; });
    if (!sameRows) {
        QList<Row> next;
        next.reserve(shown);
        for (qsizetype k = 0; k < shown; ++k) {
            const Entry &entry = m_entries.at(m_matched.at(k));
            next.append(Row{entry.key, entry.record, m_matched.at(k)});
        }
        applyRows(std::move(next));
    }
    if (oldCount != count() || oldMatches != m_matchCount)
        emit countChanged();
}

void RecordListModel::applyRows(QList<Row> next)
{
    // Rows of the same read are told apart by their place in it, which is
    // cheaper than by key; rows of an earlier read only by their key.
    // Rows of the read before this one (a read that is being applied) take
    // their entries in this one first.
    if (m_rowsGeneration + 1 == m_entriesGeneration && !m_carried.empty()) {
        for (Row &row : m_rows)
            row.entry = row.entry >= 0 && size_t(row.entry) < m_carried.size() ? m_carried[size_t(row.entry)] : -1;
        m_rowsGeneration = m_entriesGeneration;
    }
    const bool sameRead = m_rowsGeneration == m_entriesGeneration;
    m_rowsGeneration = m_entriesGeneration;

    // The same rows in the same order (a read that changed no row, or only
    // records in place): only the changed records are told.
    const bool sameRows = m_rows.size() == next.size()
                          && std::equal(m_rows.cbegin(), m_rows.cend(), next.cbegin(),
                                        [](const Row &a, const Row &b) { return a.key == b.key; });
    // Changed rows next to each other are told as one range.
    qsizetype changedFrom = -1;
    qsizetype changedTo = -1;
    const auto tellChanged = [&] {
        if (changedFrom >= 0)
            emit dataChanged(index(int(changedFrom)), index(int(changedTo)));
        changedFrom = -1;
    };
    const auto changed = [&](qsizetype row) {
        if (changedFrom >= 0 && row != changedTo + 1)
            tellChanged();
        if (changedFrom < 0)
            changedFrom = row;
        changedTo = row;
    };
    if (sameRows) {
        for (qsizetype i = 0; i < next.size(); ++i) {
            Row &row = m_rows[i];
            row.entry = next.at(i).entry;
            if (row.record.isSameAs(next.at(i).record))
                continue;
            row.record = next.at(i).record;
            changed(i);
        }
        tellChanged();
        return;
    }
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
    const auto inNext = [&](const Row &row) {
        return sameRead ? row.entry >= 0 && nextEntries[size_t(row.entry)] : nextKeys.contains(row.key);
    };
    const auto same = [sameRead](const Row &a, const Row &b) { return sameRead ? a.entry == b.entry : a.key == b.key; };

    // Rows that go, in runs from the end. The rows not yet looked at stay in
    // m_front; the ones kept collect, last first, in m_back.
    m_front = std::move(m_rows);
    m_back.clear();
    m_back.reserve(m_front.size());
    m_staging = Staging::Removing;
    for (qsizetype i = m_front.size() - 1; i >= 0;) {
        if (inNext(m_front.at(i))) {
            m_back.append(std::move(m_front[i]));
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

    // Every row left is among the next ones. They take the order they have
    // there first; then a walk over the next rows inserts runs of new ones
    // and updates changed records. The rows placed collect in m_front, those
    // still to place are m_back from m_backStart.
    m_front.clear();
    m_front.reserve(next.size());
    m_backStart = 0;
    m_staging = Staging::Inserting;
    if (sameRead) {
        std::vector<qsizetype> place(m_entries.size(), -1);
        for (qsizetype i = 0; i < next.size(); ++i)
            place[next.at(i).entry] = i;
        orderKeptRows([&](const Row &row) { return place[row.entry]; }, next.size());
    } else {
        QHash<QString, qsizetype> place;
        place.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i)
            place.insert(next.at(i).key, i);
        orderKeptRows([&](const Row &row) { return place.value(row.key); }, next.size());
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        const Row &wanted = next.at(i);
        if (m_backStart < m_back.size() && same(m_back.at(m_backStart), wanted)) {
            m_front.append(std::move(m_back[m_backStart++]));
        } else {
            qsizetype end = i;
            while (end + 1 < next.size()
                   && !(m_backStart < m_back.size() && same(m_back.at(m_backStart), next.at(end + 1))))
                ++end;
            tellChanged();
            beginInsertRows({}, int(i), int(end));
            for (qsizetype k = i; k <= end; ++k)
                m_front.append(next.at(k));
            endInsertRows();
            i = end;
            continue;
        }
        m_front.last().entry = wanted.entry;
        if (!m_front.last().record.isSameAs(wanted.record)) {
            m_front.last().record = wanted.record;
            changed(i);
        }
    }
    tellChanged();
    m_rows = std::move(m_front);
    m_front.clear();
    m_back.clear();
    m_staging = Staging::None;
}

void RecordListModel::orderKeptRows(const std::function<qsizetype(const Row &)> &placeOf, qsizetype nextSize)
{
    // The kept rows are shown as m_back (m_front is empty). The longest run of
    // them already in order stays; the others move. A few are moved one by
    // one (a record whose change moved it in the order); more are reordered
    // in one layout change, so a sync that reorders every row costs one pass.
    constexpr qsizetype mostMoves = 32;
    const qsizetype kept = m_back.size();
    std::vector<qsizetype> places(static_cast<size_t>(kept));
    for (qsizetype i = 0; i < kept; ++i)
        places[size_t(i)] = placeOf(m_back.at(i));
    if (std::is_sorted(places.begin(), places.end()))
        return;

    // The longest increasing run of places (patience sorting).
    std::vector<qsizetype> tails;
    std::vector<qsizetype> previous(static_cast<size_t>(kept), -1);
    for (qsizetype i = 0; i < kept; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), places[size_t(i)],
                                         [&](qsizetype tail, qsizetype place) { return places[size_t(tail)] < place; });
        previous[size_t(i)] = at == tails.begin() ? -1 : *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<char> moves(size_t(nextSize), 1);
    for (qsizetype i = tails.back(); i >= 0; i = previous[size_t(i)])
        moves[size_t(places[size_t(i)])] = 0;
    // The places in order: they are distinct and below nextSize, so a scan
    // over the places taken orders them in one pass.
    std::vector<qsizetype> sorted;
    sorted.reserve(size_t(kept));
    {
        std::vector<char> taken(size_t(nextSize), 0);
        for (const qsizetype place : places)
            taken[size_t(place)] = 1;
        for (qsizetype place = 0; place < nextSize; ++place)
            if (taken[size_t(place)])
                sorted.push_back(place);
    }

    if (kept - qsizetype(tails.size()) > mostMoves) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<qsizetype> rowOfPlace(size_t(nextSize), -1);
        for (qsizetype i = 0; i < kept; ++i)
            rowOfPlace[size_t(places[size_t(i)])] = i;
        QList<Row> ordered;
        ordered.reserve(kept);
        std::vector<qsizetype> newRow(static_cast<size_t>(kept));
        for (const qsizetype place : sorted) {
            newRow[size_t(rowOfPlace[size_t(place)])] = ordered.size();
            ordered.append(m_back.at(rowOfPlace[size_t(place)]));
        }
        m_back = std::move(ordered);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &old : from)
            to.append(index(int(newRow[size_t(old.row())]), old.column()));
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }

    // Each row that moves goes right after the kept row before it in the
    // next order, taken in that order: the rows before it are all in place.
    const auto rowOf = [&](qsizetype place) {
        return qsizetype(std::find(places.begin(), places.end(), place) - places.begin());
    };
    for (size_t n = 0; n < sorted.size(); ++n) {
        if (!moves[size_t(sorted[n])])
            continue;
        const qsizetype from = rowOf(sorted[n]);
        const qsizetype to = n == 0 ? 0 : rowOf(sorted[n - 1]) + 1;
        if (to == from)
            continue;
        beginMoveRows({}, int(from), int(from), {}, int(to));
        const qsizetype landing = from < to ? to - 1 : to;
        m_back.move(from, landing);
        const qsizetype place = places[size_t(from)];
        places.erase(places.begin() + from);
        places.insert(places.begin() + landing, place);
        endMoveRows();
    }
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
    const StoredRecord &record = rowAt(index.row()).record;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return recordTitle(record);
    case IdRole:
        return recordID(record);
    case RecordRole:
        return record.record();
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

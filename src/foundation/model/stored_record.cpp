#include "stored_record.h"

#include <QJsonDocument>
#include <QVarLengthArray>
#include <atomic>
#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

std::atomic<quint64> parses = 0;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// One past the quote that closes the string whose opening quote is at
// `from`; -1 when the text ends first.
qsizetype stringEnd(QByteArrayView text, qsizetype from)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype at = from + 1;
#ifdef __SSE2__
    // Sixteen bytes at a time up to the next quote or backslash.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    while (at + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, slash)));
        if (hits == 0) {
            at += 16;
            continue;
        }
        at += std::countr_zero(unsigned(hits));
        if (data[at] == '"')
            return at + 1;
        at += 2; // the backslash and the character it escapes
    }
#endif
    for (; at < size; ++at) {
        const char c = data[at];
        if (c == '"')
            return at + 1;
        if (c == '\\')
            ++at; // the escaped character
    }
    return -1;
}

// A key's text as written, equal to `key`: an escaped key or one that is not
// ASCII is never taken as equal here.
bool plainKeyEquals(QByteArrayView written, QStringView key)
{
    if (written.size() != key.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i)
        if (key.at(i).unicode() != char16_t(uchar(written.at(i))))
            return false;
    return true;
}

bool isPlainKey(QStringView key)
{
    for (const QChar c : key)
        if (c.unicode() >= 0x80 || c == u'"' || c == u'\\')
            return false;
    return true;
}

// The member under key read from an object's compact text without parsing
// it, or none when that needs the parser: the key repeats, the text is not
// an object's, or the value is not a string without escapes, true, false or
// null.
std::optional<JSONValue> plainMember(QByteArrayView text, QStringView key)
{
    const qsizetype size = text.size();
    if (size < 2 || text.front() != '{' || text.back() != '}' || !isPlainKey(key))
        return std::nullopt;
    if (size == 2)
        return JSONValue(QJsonValue::Undefined);
    QByteArrayView found;
    qsizetype at = 1;
    while (true) {
        if (text.at(at) != '"')
            return std::nullopt;
        const qsizetype keyEnd = stringEnd(text, at);
        if (keyEnd < 0 || keyEnd >= size || text.at(keyEnd) != ':')
            return std::nullopt;
        const QByteArrayView written = text.sliced(at + 1, keyEnd - at - 2);
        const qsizetype end = json::valueEnd(text, keyEnd + 1);
        if (end <= keyEnd + 1 || end >= size)
            return std::nullopt;
        if (plainKeyEquals(written, key)) {
            if (!found.isNull())
                return std::nullopt;
            found = text.sliced(keyEnd + 1, end - keyEnd - 1);
        }
        at = end + 1;
        if (text.at(end) == '}') {
            if (at != size)
                return std::nullopt;
            break;
        }
        if (text.at(end) != ',' || at >= size)
            return std::nullopt;
    }
    if (found.isNull())
        return JSONValue(QJsonValue::Undefined);
    if (found.front() == '"') {
        const QByteArrayView inner = found.sliced(1, found.size() - 2);
        if (inner.contains('\\'))
            return std::nullopt;
        return JSONValue(QString::fromUtf8(inner));
    }
    if (found == "true")
        return JSONValue(true);
    if (found == "false")
        return JSONValue(false);
    if (found == "null")
        return JSONValue(QJsonValue::Null);
    return std::nullopt;
}

} // namespace

StoredRecord StoredRecord::fromText(QByteArray text)
{
    StoredRecord stored;
    stored.m_text = std::move(text);
    if (stored.m_text.isNull())
        stored.m_text = QByteArray("", 0);
    return stored;
}

Record StoredRecord::record() const
{
    if (!isText())
        return m_record;
    parses.fetch_add(1, std::memory_order_relaxed);
    return QJsonDocument::fromJson(m_text).object();
}

quint64 StoredRecord::parseCount()
{
    return parses.load(std::memory_order_relaxed);
}

JSONValue StoredRecord::value(QStringView key) const
{
    if (!isText())
        return m_record.value(key);
    if (const std::optional<JSONValue> member = plainMember(m_text, key))
        return *member;
    return record().value(key);
}

bool StoredRecord::isSameAs(const StoredRecord &other) const
{
    if (isText() != other.isText())
        return false;
    if (isText())
        return m_text.constData() == other.m_text.constData() && m_text.size() == other.m_text.size();
    return m_record == other.m_record;
}

QString fieldText(const StoredRecord &record, const QString &key)
{
    return json::text(record.value(key));
}

QString recordID(const StoredRecord &record)
{
    return fieldText(record, QStringLiteral("id"));
}

QString recordTitle(const StoredRecord &record)
{
    return titleOf(record);
}

namespace json {

qsizetype valueEnd(QByteArrayView text, qsizetype from, bool *spaced)
{
    const qsizetype size = text.size();
    qsizetype at = skipSpace(text, from);
    QVarLengthArray<char, 16> open; // the closing bracket of each one open
    while (at < size) {
        const char c = text.at(at);
        if (c == '"') {
            at = stringEnd(text, at);
            if (at < 0)
                return -1;
            if (open.isEmpty())
                return at;
            continue;
        }
        if (c == '{' || c == '[') {
            if (open.size() >= maximumNesting)
                return -1;
            open.append(c == '{' ? '}' : ']');
            ++at;
            continue;
        }
        if (open.isEmpty()) {
            // A number or a word runs to the next delimiter.
            const qsizetype start = at;
            while (at < size && text.at(at) != ',' && text.at(at) != ']' && text.at(at) != '}' && !isSpace(text.at(at)))
                ++at;
            return at > start ? at : -1;
        }
        if (c == '}' || c == ']') {
            if (open.last() != c)
                return -1;
            open.removeLast();
            ++at;
            if (open.isEmpty())
                return at;
            continue;
        }
        if (spaced && isSpace(c))
            *spaced = true;
        ++at;
    }
    return -1;
}

qsizetype skipSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isSpace(text.at(at)))
        ++at;
    return at;
}

QByteArray compacted(QByteArrayView text)
{
    QByteArray compact;
    compact.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text.at(at);
        if (c == '"') {
            qsizetype end = stringEnd(text, at);
            if (end < 0)
                end = text.size();
            compact.append(text.sliced(at, end - at));
            at = end;
            continue;
        }
        if (!isSpace(c))
            compact.append(c);
        ++at;
    }
    return compact;
}

} // namespace json

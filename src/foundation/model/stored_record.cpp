#include "stored_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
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
// `from`; -1 when the text ends first. `escaped` is set when the string holds
// an escape.
qsizetype stringEnd(QByteArrayView text, qsizetype from, bool *escaped = nullptr)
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
        if (escaped)
            *escaped = true;
        at += 2; // the backslash and the character it escapes
    }
#endif
    for (; at < size; ++at) {
        const char c = data[at];
        if (c == '"')
            return at + 1;
        if (c == '\\') {
            if (escaped)
                *escaped = true;
            ++at; // the escaped character
        }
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

// Whether the bytes are the same.
bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

bool isWord(QByteArrayView value)
{
    switch (value.size()) {
    case 4:
        return sameBytes(value, "true") || sameBytes(value, "null");
    case 5:
        return sameBytes(value, "false");
    default:
        return false;
    }
}

// Walks the members of an object's compact text in the text's order, giving
// `visit` each one as a StoredRecord::WrittenMember, found without parsing;
// false when the walk cannot read the text as an object's (or a key is
// written with an escape), or `visit` returns false. Only the structure is
// checked, as json::valueEnd checks it.
template<typename Visit>
bool walkMembers(QByteArrayView text, Visit visit)
{
    const qsizetype size = text.size();
    if (size < 2 || text.front() != '{' || text.back() != '}')
        return false;
    qsizetype at = 1;
    while (size > 2) {
        if (text.at(at) != '"')
            return false;
        bool escapedKey = false;
        const qsizetype keyEnd = stringEnd(text, at, &escapedKey);
        if (escapedKey || keyEnd < 0 || keyEnd >= size || text.at(keyEnd) != ':')
            return false;
        // The value stands inside the object, one level down; a string, what
        // most are, is read as valueEnd reads it.
        bool escaped = false;
        const qsizetype end = text.at(keyEnd + 1) == '"' ? stringEnd(text, keyEnd + 1, &escaped)
                                                         : json::valueEnd(text, keyEnd + 1, nullptr, 1);
        if (end <= keyEnd + 1 || end >= size)
            return false;
        const StoredRecord::WrittenMember member{text.sliced(at + 1, keyEnd - at - 2),
                                                 text.sliced(keyEnd + 1, end - keyEnd - 1), escaped};
        if (!visit(member))
            return false;
        at = end + 1;
        if (text.at(end) == '}')
            return at == size;
        if (text.at(end) != ',' || at >= size)
            return false;
    }
    return true;
}

// The members under `keys`, in their order, as written in an object's
// compact text (a view of no text when missing), found in one pass without
// parsing it; false when that needs the parser: a key repeats, any key is
// written with an escape (it may spell one of `keys`, or repeat one), the
// text is not an object's, or a value is not a string without escapes, true,
// false or null.
bool plainMembers(QByteArrayView text, std::initializer_list<QStringView> keys, QByteArrayView *found)
{
    for (const QStringView key : keys)
        if (!isPlainKey(key))
            return false;
    std::fill(found, found + keys.size(), QByteArrayView());
    // Each member found is a string without escapes or a word, and found
    // once.
    return walkMembers(text, [&](const StoredRecord::WrittenMember &member) {
        qsizetype index = 0;
        for (const QStringView key : keys) {
            if (plainKeyEquals(member.key, key)) {
                if (!found[index].isNull())
                    return false;
                const bool plain = member.value.front() == '"' ? !member.escaped : isWord(member.value);
                if (!plain)
                    return false;
                found[index] = member.value;
            }
            ++index;
        }
        return true;
    });
}

// A member as plainMembers found it.
JSONValue plainValue(QByteArrayView written)
{
    if (written.isNull())
        return JSONValue(QJsonValue::Undefined);
    if (written.front() == '"')
        return JSONValue(QString::fromUtf8(written.sliced(1, written.size() - 2)));
    if (written == "null")
        return JSONValue(QJsonValue::Null);
    return JSONValue(written == "true");
}

// Its text, as json::text reads the value: a string straight from the bytes,
// without making a JSON value of it first.
QString plainText(QByteArrayView written)
{
    if (!written.isNull() && written.front() == '"')
        return QString::fromUtf8(written.sliced(1, written.size() - 2));
    return json::text(plainValue(written));
}

// The members under `keys`, each made by `fromWritten` from its text when
// all are plain, else by `fromValue` from the parsed record.
template<typename T, typename FromWritten, typename FromValue>
QVarLengthArray<T, 4> readMembers(const StoredRecord &stored, std::initializer_list<QStringView> keys,
                                  FromWritten fromWritten, FromValue fromValue)
{
    QVarLengthArray<T, 4> read;
    QVarLengthArray<QByteArrayView, 4> found(qsizetype(keys.size()));
    if (stored.isText() && plainMembers(stored.text(), keys, found.data())) {
        for (const QByteArrayView written : found)
            read.append(fromWritten(written));
        return read;
    }
    const Record parsed = stored.record();
    for (const QStringView key : keys)
        read.append(fromValue(parsed.value(key)));
    return read;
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

QList<Record> StoredRecord::records(const QList<StoredRecord> &stored)
{
    QList<Record> parsed;
    parsed.reserve(stored.size());
    // The texts as one array's: each was read before, so each is one
    // object's text, and the array holds one object for each.
    QByteArray joined;
    qsizetype size = 2;
    qsizetype texts = 0;
    for (const StoredRecord &record : stored) {
        if (record.isText()) {
            size += record.m_text.size() + 1;
            ++texts;
        }
    }
    QJsonArray array;
    if (texts > 1) {
        joined.reserve(size);
        joined += '[';
        for (const StoredRecord &record : stored) {
            if (!record.isText())
                continue;
            if (joined.size() > 1)
                joined += ',';
            joined += record.m_text;
        }
        joined += ']';
        array = QJsonDocument::fromJson(joined).array();
        joined.clear();
        if (array.size() == texts)
            parses.fetch_add(quint64(texts), std::memory_order_relaxed);
        else
            array = QJsonArray(); // each is parsed alone, as record() does
    }
    qsizetype next = 0;
    for (const StoredRecord &record : stored) {
        if (record.isText() && !array.isEmpty())
            parsed.append(array.at(next++).toObject());
        else
            parsed.append(record.record());
    }
    return parsed;
}

quint64 StoredRecord::parseCount()
{
    return parses.load(std::memory_order_relaxed);
}

JSONValue StoredRecord::value(QStringView key) const
{
    return values({key}).front();
}

QVarLengthArray<JSONValue, 4> StoredRecord::values(std::initializer_list<QStringView> keys) const
{
    return readMembers<JSONValue>(*this, keys, plainValue, [](const JSONValue &value) { return value; });
}

QVarLengthArray<QString, 4> StoredRecord::texts(std::initializer_list<QStringView> keys) const
{
    return readMembers<QString>(*this, keys, plainText, [](const JSONValue &value) { return json::text(value); });
}

bool StoredRecord::writtenValues(std::initializer_list<QStringView> keys, QByteArrayView *found) const
{
    return isText() && plainMembers(m_text, keys, found);
}

bool StoredRecord::writtenMembers(QVarLengthArray<WrittenMember, 16> &members) const
{
    members.clear();
    if (!isText())
        return false;
    // A key is looked for among the earlier ones only when one of them
    // shares its mark (its length and outer bytes in one of 64 bits).
    quint64 marks = 0;
    return walkMembers(m_text, [&](const WrittenMember &member) {
        const QByteArrayView key = member.key;
        const quint64 mark = quint64(1)
                             << ((key.isEmpty() ? 0 : uint(uchar(key.front())) * 7 + uint(uchar(key.back())) * 13 + uint(key.size())) & 63);
        if (marks & mark) {
            for (const WrittenMember &earlier : std::as_const(members))
                if (sameBytes(earlier.key, key))
                    return false;
        }
        marks |= mark;
        members.append(member);
        return true;
    });
}

namespace {

// Whether the text is a number as JSON writes one, without an exponent.
bool isJSONNumber(QByteArrayView text)
{
    qsizetype at = 0;
    const qsizetype size = text.size();
    const auto digits = [&] {
        const qsizetype start = at;
        while (at < size && text.at(at) >= '0' && text.at(at) <= '9')
            ++at;
        return at - start;
    };
    if (at < size && text.at(at) == '-')
        ++at;
    if (at < size && text.at(at) == '0')
        ++at;
    else if (at >= size || text.at(at) < '1' || text.at(at) > '9' || digits() == 0)
        return false;
    if (at < size && text.at(at) == '.') {
        ++at;
        if (digits() == 0)
            return false;
    }
    // An exponent is left to the parser, which refuses one too large.
    return at == size && size <= 300;
}

// A string without escapes, as written with its quotes.
bool isPlainString(const StoredRecord::WrittenMember &member)
{
    return member.value.front() == '"' && !member.escaped;
}

} // namespace

bool json::isPlainUtf8(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    qsizetype at = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time while they are ASCII and no control character:
    // each such byte, read as signed, is at least 0x20.
    const __m128i least = _mm_set1_epi8(0x20);
    while (at + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + at));
        if (_mm_movemask_epi8(_mm_cmplt_epi8(chunk, least)) != 0)
            break;
        at += 16;
    }
#endif
    while (at < size) {
        const uchar c = uchar(bytes.at(at));
        if (c < 0x80) {
            if (c < 0x20)
                return false;
            ++at;
            continue;
        }
        int more = 0;
        char32_t point = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if (at + i >= size)
                return false;
            const uchar next = uchar(bytes.at(at + i));
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        const char32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        at += more + 1;
    }
    return true;
}

bool StoredRecord::isPlainObjectText(QByteArrayView text)
{
    QVarLengthArray<WrittenMember, 16> members;
    return fromText(QByteArray::fromRawData(text.data(), text.size())).writtenMembers(members)
           && isPlainObjectText(text, members);
}

bool StoredRecord::isPlainObjectText(QByteArrayView text, const QVarLengthArray<WrittenMember, 16> &members)
{
    // Every member a word, a number or a string without escapes; then what
    // lies between the keys and strings is ASCII without control characters,
    // and the text is plain UTF-8 where its keys and strings are.
    for (const WrittenMember &member : members) {
        const QByteArrayView value = member.value;
        if (!isWord(value) && !isPlainString(member) && !isJSONNumber(value))
            return false;
    }
    return json::isPlainUtf8(text);
}

bool StoredRecord::plainlyDiffer(const StoredRecord &a, const StoredRecord &b)
{
    QVarLengthArray<WrittenMember, 16> theirs;
    return b.writtenMembers(theirs) && plainlyDiffer(a, theirs);
}

bool StoredRecord::plainlyDiffer(const StoredRecord &a, const QVarLengthArray<WrittenMember, 16> &theirs)
{
    QVarLengthArray<WrittenMember, 16> ours;
    if (!a.writtenMembers(ours))
        return false;
    if (ours.size() != theirs.size())
        return true;
    const auto kind = [](QByteArrayView value) {
        const char first = value.front();
        return first == '"' || first == '[' || first == '{' ? first : isWord(value) ? value.at(0) : '0';
    };
    for (qsizetype index = 0; index < ours.size(); ++index) {
        const WrittenMember &member = ours.at(index);
        // Mostly both write their keys in the same order.
        auto other = theirs.cbegin() + index;
        if (!sameBytes(other->key, member.key))
            other = std::find_if(theirs.cbegin(), theirs.cend(),
                                 [&](const WrittenMember &their) { return sameBytes(their.key, member.key); });
        if (other == theirs.cend() || kind(member.value) != kind(other->value))
            return true;
        const bool plain = (isPlainString(member) && isPlainString(*other)) || isWord(member.value);
        if (plain && !sameBytes(member.value, other->value))
            return true;
    }
    return false;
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
    return record.texts({key}).front();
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

qsizetype valueEnd(QByteArrayView text, qsizetype from, bool *spaced, int nesting)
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
            if (open.size() + nesting >= maximumNesting)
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

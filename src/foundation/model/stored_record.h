#pragma once

#include "json.h"

#include <QByteArrayView>
#include <QVarLengthArray>
#include <initializer_list>

// A record as a big list holds it: its compact JSON text, parsed only when
// asked for (a parsed record takes some five times the memory of its text),
// or a record given parsed, held as it is. Copies share the text.
class StoredRecord {
public:
    StoredRecord() = default;
    explicit StoredRecord(Record record)
        : m_record(std::move(record))
    {
    }
    // Compact JSON text of one object that is known to parse (it was read
    // before): the members read from it are what the parser reads, on any
    // such text. Copies of the text share it.
    static StoredRecord fromText(QByteArray text);

    bool isText() const { return !m_text.isNull(); }
    const QByteArray &text() const { return m_text; }
    // The parsed record.
    Record record() const;
    // The member under key (undefined when missing), as Record::value reads
    // it. Read straight from the text when it is a string without escapes,
    // true, false or null and no key of the record is escaped; anything else
    // parses the record.
    JSONValue value(QStringView key) const;
    // The members under several keys, in their order, each as value() reads
    // it: one pass over the text (or one parse) for all of them.
    QVarLengthArray<JSONValue, 4> values(std::initializer_list<QStringView> keys) const;
    // Their texts, as json::text reads each value.
    QVarLengthArray<QString, 4> texts(std::initializer_list<QStringView> keys) const;
    // The JSON texts of the members under several keys as written in the
    // text (a view of no text where one is missing), into `found`, one for
    // each key: one pass, as values() reads them; false where values() would
    // parse the record.
    bool writtenValues(std::initializer_list<QStringView> keys, QByteArrayView *found) const;
    // Every member as written in the text, in the text's order: its key
    // (without quotes) and its value's JSON text, found in one pass without
    // parsing. False when that needs the parser: the record is held parsed,
    // the text is not an object's, or a key holds an escape or repeats.
    struct WrittenMember {
        QByteArrayView key;
        QByteArrayView value;
        bool escaped = false; // the value is a string written with an escape
    };
    bool writtenMembers(QVarLengthArray<WrittenMember, 16> &members) const;
    // Whether the text certainly reads as an object (as the parser would
    // read it), told without parsing: its members, under keys without
    // escapes, are UTF-8 strings without escapes or control characters,
    // numbers as JSON writes them, true, false or null. False says nothing.
    static bool isPlainObjectText(QByteArrayView text);
    // The same told of a text whose members writtenMembers found.
    static bool isPlainObjectText(QByteArrayView text, const QVarLengthArray<WrittenMember, 16> &members);
    // Whether the two certainly differ as JSON, told without parsing: a key
    // one has and the other lacks, or a key whose values are of different
    // kinds, or strings without escapes (or words) written differently.
    // False says nothing.
    static bool plainlyDiffer(const StoredRecord &a, const StoredRecord &b);
    // The same, b given by its members as writtenMembers found them.
    static bool plainlyDiffer(const StoredRecord &a, const QVarLengthArray<WrittenMember, 16> &b);
    // Whether both hold the very same text (not a copy of it), or equal
    // parsed records: nothing derived from one needs reading again for the
    // other.
    bool isSameAs(const StoredRecord &other) const;
    // The records of several, those held as text parsed together in one
    // pass (which costs less than parsing each alone), each counted as one
    // parse.
    static QList<Record> records(const QList<StoredRecord> &stored);
    // How many record texts were parsed so far, in this process: what tests
    // and benchmarks watch to see that a re-read parses only what changed.
    static quint64 parseCount();

private:
    QByteArray m_text;
    Record m_record;
};

QString fieldText(const StoredRecord &record, const QString &key);
QString recordID(const StoredRecord &record);
QString recordTitle(const StoredRecord &record);

namespace json {

// One past the end of the JSON value that starts at `from` (after any
// whitespace): a string with its escapes, or an array or object with all it
// holds, or a number or word up to the next delimiter. Only the structure is
// checked (strings end, brackets match, nesting stays within
// maximumNesting, counting the `nesting` arrays and objects the value
// stands in); -1 when it does not hold. `spaced` is set when whitespace
// stands outside the value's strings.
qsizetype valueEnd(QByteArrayView text, qsizetype from, bool *spaced = nullptr, int nesting = 0);
// Whether the bytes are well-formed UTF-8 without control characters (the
// shortest form of each code point, no surrogate, nothing past U+10FFFF).
bool isPlainUtf8(QByteArrayView bytes);
// The first place from `at` on that is not JSON whitespace.
qsizetype skipSpace(QByteArrayView text, qsizetype at);
// The text without whitespace outside its strings.
QByteArray compacted(QByteArrayView text);

} // namespace json

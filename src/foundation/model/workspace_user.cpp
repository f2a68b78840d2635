#include "workspace_user.h"

#include "stored_record.h"
#include "tarvel_error.h"

#include <QSet>
#include <cmath>

namespace {

TarvelError missing(const QString &key)
{
    return TarvelError::message(
        QStringLiteral("The data couldn’t be read because it is missing or has the wrong kind of value for “%1”.").arg(key));
}

QString requiredText(const Record &object, const QString &key)
{
    const JSONValue value = object.value(key);
    if (!value.isString())
        throw missing(key);
    return value.toString();
}

using json::skipSpace;

JSONValue parsed(QByteArrayView text)
{
    return json::parse(text.toByteArray());
}

// Walks the members of the object at `at`, calling member(key, start) with
// where each value starts, which reads the value and answers where it ends
// (-1 when it refuses it), and leaves `at` past the object. False when the
// text is not read that way: a key that is escaped or repeats (the parser
// decides which one counts), a key that is not UTF-8 (the parser refuses
// it), a member that does not end, or member() refusing it.
template<typename Member>
bool readMembers(QByteArrayView text, qsizetype &at, Member member)
{
    const qsizetype size = text.size();
    if (at >= size || text.at(at) != '{')
        return false;
    at = skipSpace(text, at + 1);
    if (at < size && text.at(at) == '}') {
        ++at;
        return true;
    }
    QSet<QString> keys;
    while (true) {
        if (at >= size || text.at(at) != '"')
            return false;
        const qsizetype keyEnd = json::valueEnd(text, at);
        if (keyEnd < 0)
            return false;
        const QByteArrayView written = text.sliced(at + 1, keyEnd - at - 2);
        if (written.contains('\\') || !written.isValidUtf8())
            return false;
        const QString key = QString::fromUtf8(written);
        if (keys.contains(key))
            return false;
        keys.insert(key);
        at = skipSpace(text, keyEnd);
        if (at >= size || text.at(at) != ':')
            return false;
        at = skipSpace(text, at + 1);
        if (at >= size)
            return false;
        const qsizetype end = member(key, at);
        if (end < 0)
            return false;
        at = skipSpace(text, end);
        if (at >= size)
            return false;
        if (text.at(at) == '}') {
            ++at;
            return true;
        }
        if (text.at(at) != ',')
            return false;
        at = skipSpace(text, at + 1);
    }
}

// The texts of the records of the array at `start`, which stands in
// `nesting` arrays and objects, and one past its end, when every element is
// an object; else -1. Records that hold whitespace are compacted into
// `compacted`. A record whose text is the one `held` has in its place ends
// where that text does (a whole object's text ends where it closes), without
// being read through, when it is too short to nest deeper than the parser
// takes there (each level takes two brackets). The records' texts are
// otherwise only cut here: each is parsed when it is taken in.
qsizetype readRecords(QByteArrayView text, qsizetype start, int nesting, const QList<QByteArrayView> &held,
                      QList<QByteArrayView> &records, QList<QByteArray> &compacted)
{
    const qsizetype size = text.size();
    qsizetype at = skipSpace(text, start + 1);
    if (at < size && text.at(at) == ']')
        return at + 1;
    while (at < size) {
        if (text.at(at) != '{')
            return -1;
        bool spaced = false;
        const qsizetype place = records.size();
        const qsizetype shallow = 2 * (json::maximumNesting - nesting); // a longer one may nest too deep
        const bool same = place < held.size() && !held.at(place).isEmpty() && held.at(place).size() < shallow
                          && text.sliced(at).startsWith(held.at(place));
        const qsizetype recordEnd = same ? at + held.at(place).size() : json::valueEnd(text, at, &spaced, nesting + 1);
        if (recordEnd < 0)
            return -1;
        const QByteArrayView record = text.sliced(at, recordEnd - at);
        if (spaced) {
            compacted.append(json::compacted(record));
            records.append(compacted.last());
        } else {
            records.append(record);
        }
        at = skipSpace(text, recordEnd);
        if (at < size && text.at(at) == ']')
            return at + 1;
        if (at >= size || text.at(at) != ',')
            return -1;
        at = skipSpace(text, at + 1);
    }
    return -1;
}

// The value at `start`, which stands in `nesting` arrays and objects, parsed,
// and one past its end; -1 when it does not end or nests too deep.
qsizetype readValue(QByteArrayView text, qsizetype start, int nesting, JSONValue &value)
{
    const qsizetype end = json::valueEnd(text, start, nullptr, nesting);
    if (end >= 0)
        value = parsed(text.sliced(start, end - start));
    return end;
}

// The reply read member by member, the records of the modules that are
// arrays of objects cut out as texts; none when it does not read that way.
std::optional<SyncResponse> readReply(const QByteArray &body, const SyncResponse::HeldTexts &held)
{
    const QByteArrayView text(body);
    Record parts; // every member but an object "data"
    std::optional<QMap<QString, JSONValue>> modules;
    QMap<QString, QList<QByteArrayView>> recordTexts;
    QList<QByteArray> compacted;
    qsizetype at = skipSpace(text, 0);
    const bool read = readMembers(text, at, [&](const QString &key, qsizetype start) -> qsizetype {
        if (key != QLatin1String("data") || text.at(start) != '{') {
            JSONValue value;
            const qsizetype end = readValue(text, start, 1, value);
            parts.insert(key, value);
            return end;
        }
        modules.emplace();
        qsizetype end = start;
        const bool object = readMembers(text, end, [&](const QString &module, qsizetype from) -> qsizetype {
            QList<QByteArrayView> records;
            if (text.at(from) == '[') {
                const qsizetype listEnd = readRecords(text, from, 2, held.value(module), records, compacted);
                if (listEnd >= 0) {
                    recordTexts.insert(module, records);
                    return listEnd;
                }
            }
            JSONValue value;
            const qsizetype valueEnd = readValue(text, from, 2, value);
            modules->insert(module, value);
            return valueEnd;
        });
        return object ? end : -1;
    });
    if (!read || skipSpace(text, at) != text.size())
        return std::nullopt;
    SyncResponse reply = SyncResponse::fromJSON(parts);
    if (modules) {
        reply.data = std::move(modules);
        reply.recordTexts = std::move(recordTexts);
        reply.text = body;
        reply.compactedRecords = std::move(compacted);
    }
    return reply;
}

} // namespace

WorkspaceUser WorkspaceUser::fromJSON(const Record &object)
{
    WorkspaceUser user;
    user.id = requiredText(object, QStringLiteral("id"));
    user.name = requiredText(object, QStringLiteral("name"));
    user.email = requiredText(object, QStringLiteral("email"));
    user.role = requiredText(object, QStringLiteral("role"));
    user.company_id = requiredText(object, QStringLiteral("company_id"));
    user.company_name = requiredText(object, QStringLiteral("company_name"));
    const JSONValue demo = object.value(QStringLiteral("company_demo"));
    const double number = demo.toDouble();
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!demo.isDouble() || number != std::trunc(number) || !(number >= -limit && number < limit))
        throw missing(QStringLiteral("company_demo"));
    user.company_demo = demo.toInteger();
    return user;
}

Record WorkspaceUser::toJSON() const
{
    return Record{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("role"), role},
        {QStringLiteral("company_id"), company_id},
        {QStringLiteral("company_name"), company_name},
        {QStringLiteral("company_demo"), company_demo},
    };
}

SyncResponse SyncResponse::fromJSON(const Record &object)
{
    SyncResponse reply;
    const JSONValue changed = object.value(QStringLiteral("changed"));
    if (!changed.isBool())
        throw missing(QStringLiteral("changed"));
    reply.changed = changed.toBool();
    reply.revision = requiredText(object, QStringLiteral("revision"));
    const JSONValue user = object.value(QStringLiteral("user"));
    if (!user.isObject())
        throw missing(QStringLiteral("user"));
    reply.user = WorkspaceUser::fromJSON(user.toObject());
    const JSONValue data = object.value(QStringLiteral("data"));
    if (data.isObject()) {
        QMap<QString, JSONValue> modules;
        const Record members = data.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            modules.insert(it.key(), it.value());
        reply.data = modules;
    } else if (!json::isNull(data)) {
        throw missing(QStringLiteral("data"));
    }
    return reply;
}

SyncResponse SyncResponse::fromReply(const QByteArray &body, const HeldTexts &held)
{
    try {
        if (std::optional<SyncResponse> reply = readReply(body, held))
            return std::move(*reply);
    } catch (const std::exception &) {
        // Read whole below, which tells what is wrong with it.
    }
    return fromJSON(json::parseObject(body));
}

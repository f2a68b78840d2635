#include "site_merge.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace {

QString identityKey(const QString &member)
{
    return member == QLatin1String("diary_safety_options") ? QStringLiteral("ref") : QStringLiteral("id");
}

// An array is merged by identity when its first element is an object that
// holds the identity key.
bool isRecordArray(const QJsonArray &array, const QString &key)
{
    return !array.isEmpty() && array.first().isObject() && array.first().toObject().contains(key);
}

bool isRecordArray(const JSONValue &value, const QString &key)
{
    return value.isArray() && isRecordArray(value.toArray(), key);
}

// Byte text that is equal exactly when two identities are equal as JSON values
// (numbers numerically, a missing identity as null), so identities can be hashed.
QByteArray identityOf(const JSONValue &element, const QString &key)
{
    const JSONValue identity = json::lookup(element, key);
    if (identity.isString())
        return '"' + identity.toString().toUtf8();
    if (identity.isDouble())
        return QByteArray::number(identity.toDouble() + 0.0, 'g', 17); // 0 and -0 are one number
    return json::sorted(identity);
}

} // namespace

QJsonObject mergeSiteData(const QList<QJsonObject> &siteData)
{
    // Arrays are built in place, with the identities they already hold beside
    // them, so that joining many sites of many records stays linear.
    struct Entry {
        JSONValue value; // anything but an array
        std::optional<QJsonArray> array;
        std::optional<QSet<QByteArray>> identities; // of the array's elements, once needed
    };
    QHash<QString, Entry> entries;

    for (const QJsonObject &data : siteData) {
        for (auto it = data.begin(); it != data.end(); ++it) {
            const QString key = identityKey(it.key());
            const JSONValue value = it.value();
            Entry &entry = entries[it.key()];

            if (isRecordArray(value, key)) {
                if (!entry.array) {
                    entry = Entry{JSONValue(), QJsonArray(), QSet<QByteArray>()};
                } else if (!entry.identities) {
                    entry.identities.emplace();
                    for (const JSONValue &element : std::as_const(*entry.array))
                        entry.identities->insert(identityOf(element, key));
                }
                for (const JSONValue &element : value.toArray()) {
                    const QByteArray identity = identityOf(element, key);
                    if (entry.identities->contains(identity))
                        continue;
                    entry.identities->insert(identity);
                    entry.array->append(element);
                }
            } else if (value.isArray() && value.toArray().isEmpty()) {
                if (!(entry.array && isRecordArray(*entry.array, key)))
                    entry = Entry{JSONValue(), QJsonArray(), QSet<QByteArray>()};
            } else if (value.isArray()) {
                entry = Entry{JSONValue(), value.toArray(), std::nullopt};
            } else {
                entry = Entry{value, std::nullopt, std::nullopt};
            }
        }
    }

    QJsonObject merged;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        merged.insert(it.key(), it->array ? JSONValue(*it->array) : it->value);
    return merged;
}

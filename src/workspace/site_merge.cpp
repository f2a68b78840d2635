#include "site_merge.h"

#include <QSet>

namespace {

QString identityKey(const QString &member)
{
    return member == QLatin1String("diary_safety_options") ? QStringLiteral("ref") : QStringLiteral("id");
}

// An array is merged by identity when its first element is an object that
// holds the identity key.
bool isRecordArray(const JSONValue &value, const QString &key)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return !array.isEmpty() && array.first().isObject() && array.first().toObject().contains(key);
}

// Byte text that is equal exactly when two identities are equal as JSON values
// (numbers numerically, a missing identity as null), so identities can be hashed.
QByteArray identityOf(const JSONValue &element, const QString &key)
{
    const JSONValue identity = json::lookup(element, key);
    if (identity.isDouble() && identity.toDouble() == 0)
        return QByteArrayLiteral("0"); // 0 and -0 are one number
    return json::sorted(identity);
}

} // namespace

QJsonObject mergeSiteData(const QList<QJsonObject> &siteData)
{
    QJsonObject merged;
    // Identities already in each merged array, kept beside it so that joining
    // many sites of many records stays linear.
    QHash<QString, QSet<QByteArray>> seen;

    for (const QJsonObject &data : siteData) {
        for (auto it = data.begin(); it != data.end(); ++it) {
            const QString member = it.key();
            const QString key = identityKey(member);
            const JSONValue value = it.value();
            const JSONValue current = merged.value(member);

            if (isRecordArray(value, key)) {
                QJsonArray result;
                QSet<QByteArray> identities;
                if (current.isArray()) {
                    result = current.toArray();
                    const auto known = seen.constFind(member);
                    if (known != seen.cend()) {
                        identities = *known;
                    } else {
                        for (const JSONValue &element : std::as_const(result))
                            identities.insert(identityOf(element, key));
                    }
                }
                for (const JSONValue &element : value.toArray()) {
                    const QByteArray identity = identityOf(element, key);
                    if (identities.contains(identity))
                        continue;
                    identities.insert(identity);
                    result.append(element);
                }
                merged.insert(member, result);
                seen.insert(member, identities);
            } else if (value.isArray() && value.toArray().isEmpty()) {
                if (!isRecordArray(current, key)) {
                    merged.insert(member, QJsonArray());
                    seen.remove(member);
                }
            } else {
                merged.insert(member, value);
                seen.remove(member);
            }
        }
    }
    return merged;
}

/*
 * Wraps one JSON object and hands out its members by kind, throwing an error that names the
 * member's path when the kind is wrong. The required getters do the checking, and several optional
 * ones only test for presence before calling them. Nested objects are read by making another
 * reader with a path built by pathOf and indexed, so that errors deep in a document still give the
 * full location.
 */
#include "json_object_reader.h"

JSONObjectReader::JSONObjectReader(const JSONValue &value, const QString &path)
    : m_path(path)
{
    if (!value.isObject())
        throw failure(path);
    m_object = value.toObject();
}

QString JSONObjectReader::text(const char *key) const
{
    // A missing key comes back as an undefined value, which fails the kind test, so absence and a
    // wrong kind share one error.
    const JSONValue value = member(key);
    if (!value.isString())
        throw failure(pathOf(key));
    return value.toString();
}

QJsonArray JSONObjectReader::array(const char *key) const
{
    const JSONValue value = member(key);
    if (!value.isArray())
        throw failure(pathOf(key));
    return value.toArray();
}

QStringList JSONObjectReader::texts(const char *key) const
{
    QStringList list;
    const QJsonArray elements = array(key);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // The error points at the element, not the list: a number in third place of "tags" is
        // reported as "tags[2]".
        if (!elements.at(i).isString())
            throw failure(indexed(pathOf(key), i));
        list.append(elements.at(i).toString());
    }
    return list;
}

std::optional<QString> JSONObjectReader::optionalText(const char *key) const
{
    // Only absence or null gives none; a member that is present with another kind still throws,
    // from text().
    return present(key) ? std::optional(text(key)) : std::nullopt;
}

std::optional<bool> JSONObjectReader::optionalBool(const char *key) const
{
    if (!present(key))
        return std::nullopt;
    const JSONValue value = member(key);
    if (!value.isBool())
        throw failure(pathOf(key));
    return value.toBool();
}

std::optional<double> JSONObjectReader::optionalNumber(const char *key) const
{
    if (!present(key))
        return std::nullopt;
    const JSONValue value = member(key);
    if (!value.isDouble())
        throw failure(pathOf(key));
    return value.toDouble();
}

std::optional<QStringList> JSONObjectReader::optionalTexts(const char *key) const
{
    return present(key) ? std::optional(texts(key)) : std::nullopt;
}

std::optional<JSONValue> JSONObjectReader::optionalValue(const char *key) const
{
    return present(key) ? std::optional(member(key)) : std::nullopt;
}

QString JSONObjectReader::pathOf(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    // The root has an empty path, so its members get no leading dot: "key" there, but
    // "modules[2].key" under "modules[2]".
    return m_path.isEmpty() ? name : m_path + u'.' + name;
}

QString JSONObjectReader::indexed(const QString &path, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(path).arg(index);
}

TarvelError JSONObjectReader::failure(const QString &path)
{
    // An empty path means the whole document has the wrong kind, so there is no member to name.
    if (path.isEmpty())
        return TarvelError::message(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    return TarvelError::message(
        QStringLiteral("The data couldn’t be read because it is missing or has the wrong kind of value for “%1”.")
            .arg(path));
}

JSONValue JSONObjectReader::member(const char *key) const
{
    return m_object.value(QLatin1String(key));
}

bool JSONObjectReader::present(const char *key) const
{
    return !json::isNull(member(key));
}

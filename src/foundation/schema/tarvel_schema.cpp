#include "tarvel_schema.h"

#include "foundation/model/tarvel_error.h"

#include <QFile>
#include <QHash>

namespace {

// Reads the members of one JSON object, naming the member's full path (for
// example “modules[2].fields[0].key”) when it is missing or of the wrong kind.
class ObjectReader {
public:
    ObjectReader(const JSONValue &value, const QString &path)
        : m_path(path)
    {
        if (!value.isObject())
            throw failure(path);
        m_object = value.toObject();
    }

    QString text(const char *key) const
    {
        const JSONValue value = member(key);
        if (!value.isString())
            throw failure(pathOf(key));
        return value.toString();
    }

    QJsonArray array(const char *key) const
    {
        const JSONValue value = member(key);
        if (!value.isArray())
            throw failure(pathOf(key));
        return value.toArray();
    }

    QStringList texts(const char *key) const
    {
        QStringList list;
        const QJsonArray elements = array(key);
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (!elements.at(i).isString())
                throw failure(indexed(pathOf(key), i));
            list.append(elements.at(i).toString());
        }
        return list;
    }

    // Optional members: absent or null leave the property absent; any other
    // value must be of the expected kind.
    std::optional<QString> optionalText(const char *key) const
    {
        return optionalMember(key) ? std::optional(text(key)) : std::nullopt;
    }
    std::optional<bool> optionalBool(const char *key) const
    {
        if (!optionalMember(key))
            return std::nullopt;
        const JSONValue value = member(key);
        if (!value.isBool())
            throw failure(pathOf(key));
        return value.toBool();
    }
    std::optional<double> optionalNumber(const char *key) const
    {
        if (!optionalMember(key))
            return std::nullopt;
        const JSONValue value = member(key);
        if (!value.isDouble())
            throw failure(pathOf(key));
        return value.toDouble();
    }
    std::optional<QStringList> optionalTexts(const char *key) const
    {
        return optionalMember(key) ? std::optional(texts(key)) : std::nullopt;
    }
    std::optional<JSONValue> optionalValue(const char *key) const
    {
        return optionalMember(key) ? std::optional(member(key)) : std::nullopt;
    }

    QString pathOf(const char *key) const
    {
        const QString name = QString::fromLatin1(key);
        return m_path.isEmpty() ? name : m_path + u'.' + name;
    }

    static QString indexed(const QString &path, qsizetype index)
    {
        return QStringLiteral("%1[%2]").arg(path).arg(index);
    }

    static TarvelError failure(const QString &path)
    {
        if (path.isEmpty())
            return TarvelError::message(
                QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
        return TarvelError::message(
            QStringLiteral("The data couldn’t be read because it is missing or has the wrong kind of value for “%1”.")
                .arg(path));
    }

private:
    JSONValue member(const char *key) const { return m_object.value(QLatin1String(key)); }
    bool optionalMember(const char *key) const { return !json::isNull(member(key)); }

    QString m_path;
    Record m_object;
};

FieldSpec readField(const JSONValue &value, const QString &path)
{
    const ObjectReader reader(value, path);
    FieldSpec field;
    field.key = reader.text("key");
    field.label = reader.text("label");
    field.type = reader.optionalText("type");
    field.required = reader.optionalBool("required");
    field.options = reader.optionalTexts("options");
    field.lookup = reader.optionalText("lookup");
    field.min = reader.optionalNumber("min");
    field.max = reader.optionalNumber("max");
    field.sensitive = reader.optionalBool("sensitive");
    field.defaultValue = reader.optionalValue("default");
    return field;
}

ModuleSpec readModule(const JSONValue &value, const QString &path)
{
    const ObjectReader reader(value, path);
    ModuleSpec module;
    module.id = reader.text("id");
    module.label = reader.text("label");
    module.singular = reader.text("singular");
    module.description = reader.text("description");
    const QJsonArray fields = reader.array("fields");
    for (qsizetype i = 0; i < fields.size(); ++i)
        module.fields.append(readField(fields.at(i), ObjectReader::indexed(reader.pathOf("fields"), i)));
    module.columns = reader.texts("columns");
    return module;
}

TarvelSchema readSchema(const JSONValue &value)
{
    const ObjectReader reader(value, QString());
    TarvelSchema schema;
    const QJsonArray modules = reader.array("modules");
    for (qsizetype i = 0; i < modules.size(); ++i)
        schema.modules.append(readModule(modules.at(i), ObjectReader::indexed(QStringLiteral("modules"), i)));
    return schema;
}

} // namespace

FieldSpec FieldSpec::fromJSON(const JSONValue &value)
{
    return readField(value, QString());
}

Record FieldSpec::toJSON() const
{
    Record object{{QStringLiteral("key"), key}, {QStringLiteral("label"), label}};
    if (type)
        object.insert(QStringLiteral("type"), *type);
    if (required)
        object.insert(QStringLiteral("required"), *required);
    if (options)
        object.insert(QStringLiteral("options"), QJsonArray::fromStringList(*options));
    if (lookup)
        object.insert(QStringLiteral("lookup"), *lookup);
    if (min)
        object.insert(QStringLiteral("min"), *min);
    if (max)
        object.insert(QStringLiteral("max"), *max);
    if (sensitive)
        object.insert(QStringLiteral("sensitive"), *sensitive);
    if (defaultValue)
        object.insert(QStringLiteral("default"), *defaultValue);
    return object;
}

ModuleSpec ModuleSpec::fromJSON(const JSONValue &value)
{
    return readModule(value, QString());
}

Record ModuleSpec::toJSON() const
{
    QJsonArray fieldArray;
    for (const FieldSpec &field : fields)
        fieldArray.append(field.toJSON());
    return Record{
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("singular"), singular},
        {QStringLiteral("description"), description},
        {QStringLiteral("fields"), fieldArray},
        {QStringLiteral("columns"), QJsonArray::fromStringList(columns)},
    };
}

TarvelSchema TarvelSchema::fromJSON(const JSONValue &value)
{
    return readSchema(value);
}

TarvelSchema TarvelSchema::decode(const QByteArray &bytes)
{
    return readSchema(json::parse(bytes));
}

Record TarvelSchema::toJSON() const
{
    QJsonArray moduleArray;
    for (const ModuleSpec &module : modules)
        moduleArray.append(module.toJSON());
    return Record{{QStringLiteral("modules"), moduleArray}};
}

std::optional<ModuleSpec> TarvelSchema::module(const QString &id) const
{
    for (const ModuleSpec &candidate : modules)
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

TarvelSchema loadRecordSchema(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TarvelError::message(
            QStringLiteral("The record schema couldn’t be opened (%1).").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TarvelError::message(
            QStringLiteral("The record schema couldn’t be read (%1).").arg(file.errorString()));
    return TarvelSchema::decode(bytes);
}

QString moduleSymbol(const QString &moduleID)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("projects"), QStringLiteral("map")},
        {QStringLiteral("tasks"), QStringLiteral("checklist")},
        {QStringLiteral("diaries"), QStringLiteral("book.closed")},
        {QStringLiteral("employees"), QStringLiteral("person.2")},
        {QStringLiteral("assignments"), QStringLiteral("person.2")},
        {QStringLiteral("timesheets"), QStringLiteral("clock")},
        {QStringLiteral("materials"), QStringLiteral("shippingbox")},
        {QStringLiteral("material_transactions"), QStringLiteral("shippingbox")},
        {QStringLiteral("inspections"), QStringLiteral("checkmark.seal")},
        {QStringLiteral("defects"), QStringLiteral("exclamationmark.triangle")},
        {QStringLiteral("plants"), QStringLiteral("leaf")},
        {QStringLiteral("equipment"), QStringLiteral("wrench")},
        {QStringLiteral("milestones"), QStringLiteral("flag")},
    };
    return symbols.value(moduleID, QStringLiteral("list.bullet"));
}

bool roleCanWrite(const QString &moduleID, const WorkspaceUser &user)
{
    if (user.role == QLatin1String("viewer"))
        return false;
    static const QStringList managedModules{
        QStringLiteral("projects"), QStringLiteral("employees"), QStringLiteral("materials"), QStringLiteral("expenses")};
    if (managedModules.contains(moduleID))
        return user.role == QLatin1String("admin") || user.role == QLatin1String("manager");
    return true;
}

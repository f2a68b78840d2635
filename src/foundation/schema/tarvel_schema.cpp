/*
 * Decodes the record schema from JSON into value types, writes those types back to JSON, and
 * answers small questions about modules by their id. Loading runs from the file's bytes through
 * json::parse to three nested readers, for the schema, its modules and their fields. They hand a
 * path down, so that an error deep in the document can name its place. Nothing here catches an
 * exception on the way, so a caller gets a whole schema or an error. The symbol and role rules at
 * the end work from fixed lists of module ids and do not consult the loaded schema.
 */
#include "tarvel_schema.h"

#include "json_object_reader.h"

#include "foundation/model/tarvel_error.h"

#include <QFile>
#include <QHash>

namespace {

// Key and label are read as required members; the rest go through the optional readers and stay
// absent in the result when the document leaves them out.
FieldSpec readField(const JSONValue &value, const QString &path)
{
    const JSONObjectReader reader(value, path);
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
    const JSONObjectReader reader(value, path);
    ModuleSpec module;
    module.id = reader.text("id");
    module.label = reader.text("label");
    module.singular = reader.text("singular");
    module.description = reader.text("description");
    const QJsonArray fields = reader.array("fields");
    // The index becomes part of the path, so a mistake in the third field of a module is reported
    // under index 2 of its "fields".
    for (qsizetype i = 0; i < fields.size(); ++i)
        module.fields.append(readField(fields.at(i), JSONObjectReader::indexed(reader.pathOf("fields"), i)));
    module.columns = reader.texts("columns");
    return module;
}

TarvelSchema readSchema(const JSONValue &value)
{
    const JSONObjectReader reader(value, QString());
    TarvelSchema schema;
    const QJsonArray modules = reader.array("modules");
    for (qsizetype i = 0; i < modules.size(); ++i)
        schema.modules.append(readModule(modules.at(i), JSONObjectReader::indexed(QStringLiteral("modules"), i)));
    return schema;
}

} // namespace

// A field read by itself starts at an empty path, so errors name its members relative to the field
// and not to a whole schema.
FieldSpec FieldSpec::fromJSON(const JSONValue &value)
{
    return readField(value, QString());
}

Record FieldSpec::toJSON() const
{
    Record object{{QStringLiteral("key"), key}, {QStringLiteral("label"), label}};
    if (type)
        object.insert(QStringLiteral("type"), *type);
    // This test and those below ask whether the optional holds a value, not what the value is. An
    // explicit false or a minimum of 0 is therefore written back, which keeps false and absent
    // apart over a round trip.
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

// Unlike the optional members of a field, the six keys here are written even when their text or
// list is empty, because readModule requires them.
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

// The result is a copy, so changing it leaves the schema as it was.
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
    // readAll does not throw on a failure but returns what it got until then, so without this test
    // a partly read document would go on to the parser.
    if (file.error() != QFileDevice::NoError)
        throw TarvelError::message(
            QStringLiteral("The record schema couldn’t be read (%1).").arg(file.errorString()));
    return TarvelSchema::decode(bytes);
}

QString moduleSymbol(const QString &moduleID)
{
    // The table is built once, on the first call. Ids it does not hold, such as "expenses", get
    // the general list symbol.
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
    // Viewers are refused before the module is looked at, so the permissive return at the end
    // applies to the other roles.
    if (user.role == QLatin1String("viewer"))
        return false;
    static const QStringList managedModules{
        QStringLiteral("projects"), QStringLiteral("employees"), QStringLiteral("materials"), QStringLiteral("expenses")};
    // Ids are compared whole: a role that is neither admin, manager nor viewer is refused for
    // "materials" but accepted for "material_transactions".
    if (managedModules.contains(moduleID))
        return user.role == QLatin1String("admin") || user.role == QLatin1String("manager");
    return true;
}

/*
 * Checks the schema types, from decoding a document to the small rules that depend on module ids
 * and roles. Decoding is strict and all or nothing: required members must be present with the
 * right kind, optional ones may be absent or null, and an error names the path to the faulty
 * member. Encoding writes only what is set, so a decoded value survives the round trip. The last
 * two tests cover the symbol table and the write permission, both of which compare plain text
 * exactly.
 */
#include "foundation/schema/tarvel_schema.h"

#include "foundation/model/tarvel_error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TarvelSchema decode(const char *text)
{
    return TarvelSchema::decode(QByteArray(text));
}

// Sets nothing but the role, so a permission result can't come from any other member of the user.
WorkspaceUser userWithRole(const char *role)
{
    WorkspaceUser user;
    user.role = QString::fromLatin1(role);
    return user;
}

} // namespace

TEST(TarvelSchema, EmptyDocumentHasNoModules)
{
    const TarvelSchema schema = decode(R"({"modules": []})");
    EXPECT_TRUE(schema.modules.isEmpty());
    EXPECT_FALSE(schema.module(QStringLiteral("projects")));
    // An empty id must give no module, not a default one.
    EXPECT_FALSE(schema.module(QString()));
}

TEST(TarvelSchema, OptionalMembersStayAbsentAndAreNotWrittenBack)
{
    const FieldSpec bare = FieldSpec::fromJSON(json::parse(R"({"key": "name", "label": "Name"})"));
    // Tests whether each optional is set, not what it holds. A field that read an absent
    // "required" as false would fail here, even though isRequired gives the same answer.
    EXPECT_FALSE(bare.type || bare.required || bare.options || bare.lookup || bare.min || bare.max || bare.sensitive
                 || bare.defaultValue);
    EXPECT_FALSE(bare.isRequired());
    EXPECT_FALSE(bare.isSensitive());
    EXPECT_EQ(json::sorted(bare.toJSON()), QByteArray(R"({"key":"name","label":"Name"})"));

    // Null optionals read as absent; a null default is no default.
    const FieldSpec nulls = FieldSpec::fromJSON(json::parse(
        R"({"key": "name", "label": "Name", "type": null, "required": null, "options": null, "lookup": null,
            "min": null, "max": null, "sensitive": null, "default": null})"));
    // Equality covers all optional members at once, so absent and null can't be told apart after
    // reading.
    EXPECT_EQ(nulls, bare);
}

// Uses values that are easily mistaken for absent: min is 0 and sensitive is false. Both must be
// kept as set and written back, while the unknown member is dropped.
TEST(TarvelSchema, FullFieldDecodesAndEncodesTheSameKeys)
{
    const char *text = R"({"key": "quantity", "label": "Quantity", "type": "number", "required": true,
        "options": ["a", "b"], "lookup": "tasks", "min": 0, "max": 100, "sensitive": false, "default": {"x": [1, "y"]},
        "unknown": "ignored"})";
    const FieldSpec field = FieldSpec::fromJSON(json::parse(text));
    EXPECT_EQ(field.type, QStringLiteral("number"));
    EXPECT_TRUE(field.isRequired());
    EXPECT_EQ(field.options, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(field.lookup, QStringLiteral("tasks"));
    EXPECT_EQ(field.min, 0.0);
    EXPECT_EQ(field.max, 100.0);
    EXPECT_EQ(field.sensitive, false);
    // The default may be any JSON value, so a nested object has to be kept whole and not turned
    // into text.
    EXPECT_EQ(field.defaultValue, json::parse(R"({"x": [1, "y"]})"));
    EXPECT_EQ(json::sorted(field.toJSON()),
              QByteArray(R"({"default":{"x":[1,"y"]},"key":"quantity","label":"Quantity","lookup":"tasks","max":100,)"
                         R"("min":0,"options":["a","b"],"required":true,"sensitive":false,"type":"number"})"));
    EXPECT_EQ(FieldSpec::fromJSON(field.toJSON()), field);
}

TEST(TarvelSchema, AnyMissingOrMistypedMemberFailsTheWholeDocument)
{
    struct Case {
        const char *document;
        // nullptr marks a document with no member to name: the top level is not an object, or the
        // text is cut off. The general sentence is expected then.
        const char *path; // named in the message
    };
    // Indexes count from zero, and several rows put the fault in the second element, so a path
    // that always said [0] would fail. In the row whose second field has only a key, the error
    // must read modules[0].fields[1].label. Values of a similar kind are not converted: "yes" and
    // 1 are not booleans, and "0" is not a number.
    const Case cases[] = {
        {R"([])", nullptr},
        {R"({})", "modules"},
        {R"({"modules": {}})", "modules"},
        {R"({"modules": [7]})", "modules[0]"},
        {R"({"modules": [{"id": "tasks", "label": "Tasks", "singular": "Task", "description": "d", "fields": []}]})",
         "modules[0].columns"},
        {R"({"modules": [{"id": 1, "label": "Tasks", "singular": "Task", "description": "d", "fields": [], "columns": []}]})",
         "modules[0].id"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": null, "fields": [], "columns": []}]})",
         "modules[0].description"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "fields": [], "columns": ["a", 2]}]})",
         "modules[0].columns[1]"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "columns": [],
             "fields": [{"key": "a", "label": "A"}, {"key": "b"}]}]})",
         "modules[0].fields[1].label"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "columns": [],
             "fields": [{"key": "a", "label": "A", "required": "yes"}]}]})",
         "modules[0].fields[0].required"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "columns": [],
             "fields": [{"key": "a", "label": "A", "min": "0"}]}]})",
         "modules[0].fields[0].min"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "columns": [],
             "fields": [{"key": "a", "label": "A", "options": ["x", null]}]}]})",
         "modules[0].fields[0].options[1]"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "columns": [],
             "fields": [{"key": "a", "label": "A", "type": 3}]}]})",
         "modules[0].fields[0].type"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "columns": [],
             "fields": [{"key": "a", "label": "A", "sensitive": 1}]}]})",
         "modules[0].fields[0].sensitive"},
        {R"({"modules": [{"id": "t", "label": "T", "singular": "T", "description": "d", "columns": [],
             "fields": [{"key": "a", "label": "A", "lookup": ["projects"]}]}]})",
         "modules[0].fields[0].lookup"},
        {R"({"modules": [)", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        try {
            decode(c.document);
            ADD_FAILURE() << "decoded";
        } catch (const TarvelError &error) {
            // The quotation marks are part of the match and fix where the path ends. A message
            // naming modules[0].columns would not satisfy the row that expects modules[0].
            const QString expected = c.path ? QStringLiteral("“%1”").arg(QLatin1String(c.path))
                                            : QStringLiteral("isn’t in the correct format");
            EXPECT_TRUE(error.errorDescription().contains(expected)) << error.what();
        }
    }
}

// Lookup compares the full id and its case: "diaries" does not find "Diaries", and "task" does not
// find "tasks". Decoding accepts duplicate ids, and both copies must survive the round trip in
// order.
TEST(TarvelSchema, ModuleLookupTakesTheFirstExactMatch)
{
    const TarvelSchema schema = decode(R"({"modules": [
        {"id": "tasks", "label": "First", "singular": "Task", "description": "d", "fields": [], "columns": []},
        {"id": "Diaries", "label": "Upper", "singular": "Diary", "description": "d", "fields": [], "columns": []},
        {"id": "tasks", "label": "Second", "singular": "Task", "description": "d", "fields": [], "columns": []}]})");
    ASSERT_TRUE(schema.module(QStringLiteral("tasks")));
    EXPECT_EQ(schema.module(QStringLiteral("tasks"))->label, QStringLiteral("First"));
    EXPECT_FALSE(schema.module(QStringLiteral("diaries")));
    EXPECT_FALSE(schema.module(QStringLiteral("task")));
    EXPECT_EQ(TarvelSchema::fromJSON(schema.toJSON()), schema);
}

TEST(TarvelSchema, LoadingAMissingOrUndecodableFileFails)
{
    // Gives the test a private directory that is removed with this object, so absent.json can't
    // exist from an earlier run.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_THROW(loadRecordSchema(dir.filePath(QStringLiteral("absent.json"))), TarvelError);

    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Valid JSON that lacks most members of a module, so the failure comes from decoding and not
    // from opening or parsing the file.
    bad.write(R"({"modules": [{"id": "tasks"}]})");
    // Closing flushes the buffered text to disk. Without it the loader might see an empty file and
    // fail for a different reason.
    bad.close();
    EXPECT_THROW(loadRecordSchema(bad.fileName()), TarvelError);
}

TEST(ModuleSymbol, FollowsTheTableAndFallsBackToAList)
{
    // Ids outside the table get list.bullet, as the empty id shows. "Projects" gets it too,
    // because the match is case sensitive.
    const std::pair<const char *, const char *> cases[] = {
        {"projects", "map"},
        {"tasks", "checklist"},
        {"diaries", "book.closed"},
        {"employees", "person.2"},
        {"assignments", "person.2"},
        {"timesheets", "clock"},
        {"materials", "shippingbox"},
        {"material_transactions", "shippingbox"},
        {"inspections", "checkmark.seal"},
        {"defects", "exclamationmark.triangle"},
        {"plants", "leaf"},
        {"equipment", "wrench"},
        {"milestones", "flag"},
        {"expenses", "list.bullet"},
        {"Projects", "list.bullet"},
        {"", "list.bullet"},
    };
    for (const auto &[module, symbol] : cases)
        EXPECT_EQ(moduleSymbol(QString::fromLatin1(module)), QString::fromLatin1(symbol)) << module;
}

// Two questions decide the result: whether the module is managed and what the role is. Admin and
// manager write everywhere, viewer writes nowhere, and the other roles write only to modules that
// are not managed.
TEST(RoleCanWrite, ManagedModulesNeedAdminOrManager)
{
    const char *managed[] = {"projects", "employees", "materials", "expenses"};
    // "anything" is not a known module id, which shows that an id outside the managed group counts
    // as an ordinary module.
    const char *other[] = {"tasks", "diaries", "assignments", "anything"};
    struct Case {
        const char *role;
        bool managed;
        bool other;
    };
    // "Admin" with a capital is not the admin role. It is treated like any unlisted role, so it
    // loses the managed modules but can still write to the others.
    const Case cases[] = {
        {"admin", true, true},     {"manager", true, true},  {"owner", false, true},
        {"supervisor", false, true}, {"viewer", false, false}, {"Admin", false, true},
    };
    for (const Case &c : cases) {
        const WorkspaceUser user = userWithRole(c.role);
        for (const char *module : managed)
            EXPECT_EQ(roleCanWrite(QString::fromLatin1(module), user), c.managed) << c.role << " " << module;
        for (const char *module : other)
            EXPECT_EQ(roleCanWrite(QString::fromLatin1(module), user), c.other) << c.role << " " << module;
    }
}

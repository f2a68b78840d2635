// The record schema the application ships: it must decode strictly, hold every
// module the screens and the workspace service use, and keep the field rules the
// screens rely on.
#include "foundation/schema/tarvel_schema.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Loads the schema on the first call and hands every test the same object. If loading throws, the
// static stays uninitialised and the next call tries again, so each test that needs the schema
// reports the failure itself.
const TarvelSchema &shipped()
{
    static const TarvelSchema schema = loadRecordSchema();
    return schema;
}

// Keys that only "admin" and "manager" see, whatever the schema marks.
const QSet<QString> restrictedKeys{
    QStringLiteral("rate"),          QStringLiteral("licences"),        QStringLiteral("budget"),
    QStringLiteral("labour_budget"), QStringLiteral("material_budget"), QStringLiteral("unit_cost"),
    QStringLiteral("amount")};

} // namespace

// Writing the schema out and reading it back must give an equal value, so a member that toJSON
// dropped or changed would show here with real data.
TEST(RecordSchemaResource, DecodesAndRoundTrips)
{
    // Stops at this point if loading fails, because the comparison below would only throw the same
    // error again.
    ASSERT_NO_THROW(shipped());
    EXPECT_EQ(TarvelSchema::fromJSON(shipped().toJSON()), shipped());
}

TEST(RecordSchemaResource, HoldsEveryModuleTheScreensOpen)
{
    // These ids are matched exactly, so renaming a module in the schema fails here until the list
    // is changed with it. Extra modules in the schema are allowed.
    const char *modules[] = {"projects",  "tasks",     "diaries",   "employees", "assignments",
                             "timesheets", "materials", "material_transactions", "inspections",
                             "defects",   "plants",    "equipment", "milestones", "expenses", "safety_records"};
    for (const char *id : modules) {
        const auto module = shipped().module(QString::fromLatin1(id));
        // Has to be an assertion that ends the test, since the lines below read through the
        // result.
        ASSERT_TRUE(module) << id;
        EXPECT_FALSE(module->label.isEmpty() || module->singular.isEmpty() || module->description.isEmpty()) << id;
        EXPECT_FALSE(module->fields.isEmpty()) << id;
    }
}

// Rules that hold for the schema as a whole, whatever modules it contains. They use EXPECT rather
// than ASSERT, so one run lists every field that breaks a rule, with the module id and field key
// in the trace.
TEST(RecordSchemaResource, FieldsAreConsistent)
{
    // A field may also have no type at all, which is how plain text is written, so "text" itself
    // would be refused here.
    const QSet<QString> types{QStringLiteral("number"), QStringLiteral("select"), QStringLiteral("date"),
                              QStringLiteral("time"), QStringLiteral("textarea")};
    // Reference keys are shown through these modules, so their fields must look them up there.
    const QHash<QString, QString> referenceModules{
        {QStringLiteral("project_id"), QStringLiteral("projects")},
        {QStringLiteral("employee_id"), QStringLiteral("employees")},
        {QStringLiteral("task_id"), QStringLiteral("tasks")},
        {QStringLiteral("material_id"), QStringLiteral("materials")},
        {QStringLiteral("equipment_id"), QStringLiteral("equipment")}};
    QSet<QString> ids;
    for (const ModuleSpec &module : shipped().modules) {
        SCOPED_TRACE(module.id.toStdString());
        // Looking up a module returns the first match, so a second module with the same id could
        // never be reached.
        EXPECT_FALSE(ids.contains(module.id));
        ids.insert(module.id);
        // Starts empty for each module: keys such as project_id may repeat between modules but not
        // within one, where the later field would overwrite the earlier one in a payload.
        QSet<QString> keys;
        for (const FieldSpec &field : module.fields) {
            SCOPED_TRACE(field.key.toStdString());
            EXPECT_FALSE(keys.contains(field.key));
            keys.insert(field.key);
            EXPECT_FALSE(field.label.isEmpty());
            EXPECT_TRUE(!field.type || types.contains(*field.type));
            // A lookup must name a module that exists in this same schema, or the reference would
            // have no records to point to.
            EXPECT_TRUE(!field.lookup || shipped().module(*field.lookup));
            // A missing lookup fails as well, because an empty optional is not equal to the
            // expected module name. For example, task_id needs the lookup "tasks" in whichever
            // module it appears.
            EXPECT_TRUE(!referenceModules.contains(field.key) || field.lookup == referenceModules.value(field.key));
            // A select offers its options as the choices, so a missing list and an empty one are
            // both errors.
            EXPECT_TRUE(field.type != QStringLiteral("select") || (field.options && !field.options->isEmpty()));
            // The range is checked only when both ends are given. Equal ends pass, since bounds
            // are inclusive and leave one allowed value.
            EXPECT_TRUE(!field.min || !field.max || *field.min <= *field.max);
            // Entered for fields the schema marks and for the fixed keys, so "rate" without a mark
            // still gets here and then fails the second check.
            if (field.isSensitive() || restrictedKeys.contains(field.key)) {
                // A field some roles never see must never block their save.
                EXPECT_FALSE(field.isRequired());
                // Only a restricted key can fail this, as the other way into the block already
                // requires the mark.
                EXPECT_TRUE(field.isSensitive());
            }
        }
        // Runs after the field loop because it needs the complete set of keys. A column that names
        // no field of its module would have nothing to show.
        for (const QString &column : module.columns)
            EXPECT_TRUE(keys.contains(column)) << column.toStdString();
    }
}

// Pins type and lookup of single fields, which the general rules above leave open: they would
// accept tasks.due_date as plain text, but this test demands "date".
TEST(RecordSchemaResource, KeepsTheFieldsTheScreensReadAndWrite)
{
    struct Case {
        const char *module;
        const char *key;
        // This means the type must be absent, not that any type will do. A reference such as
        // assignments.employee_id therefore has no type and only a lookup.
        const char *type;   // nullptr: plain text
        const char *lookup; // nullptr: not a reference
    };
    // Each row is a field that code depends on by name. Fields missing from the table may change
    // freely as long as they keep the general rules; a row should go only when nothing uses the
    // field any more.
    const Case cases[] = {
        // Site overview, record editor presets and lookups.
        {"projects", "name", nullptr, nullptr},
        {"projects", "address", nullptr, nullptr},
        {"projects", "supervisor", nullptr, nullptr},
        {"projects", "description", "textarea", nullptr},
        {"projects", "scope", "textarea", nullptr},
        {"projects", "budget", "number", nullptr},
        {"projects", "labour_budget", "number", nullptr},
        {"projects", "material_budget", "number", nullptr},
        // Today, site overview, task categories, work activities.
        {"tasks", "project_id", nullptr, "projects"},
        {"tasks", "category", "select", nullptr},
        {"tasks", "status", "select", nullptr},
        {"tasks", "start_date", "date", nullptr},
        {"tasks", "due_date", "date", nullptr},
        {"tasks", "unit", nullptr, nullptr},
        // Diary wizard: site lock, crew import by date, the long texts of the notes stage.
        {"diaries", "project_id", nullptr, "projects"},
        {"diaries", "date", "date", nullptr},
        {"diaries", "status", "select", nullptr},
        {"diaries", "supervisor", nullptr, nullptr},
        {"diaries", "weather", nullptr, nullptr},
        {"diaries", "conditions", "textarea", nullptr},
        {"diaries", "problems", "textarea", nullptr},
        {"diaries", "tomorrow", "textarea", nullptr},
        // Crew calendar and crew import read planned visits and time entries.
        {"assignments", "employee_id", nullptr, "employees"},
        {"assignments", "project_id", nullptr, "projects"},
        {"assignments", "date", "date", nullptr},
        {"assignments", "start_time", "time", nullptr},
        {"assignments", "finish_time", "time", nullptr},
        {"assignments", "break_minutes", "number", nullptr},
        {"assignments", "task_id", nullptr, "tasks"},
        {"timesheets", "employee_id", nullptr, "employees"},
        {"timesheets", "date", "date", nullptr},
        {"timesheets", "start_time", "time", nullptr},
        {"timesheets", "finish_time", "time", nullptr},
        {"timesheets", "break_minutes", "number", nullptr},
        {"employees", "rate", "number", nullptr},
        {"employees", "licences", "textarea", nullptr},
        {"materials", "unit_cost", "number", nullptr},
        // Material ledger rows.
        {"material_transactions", "material_id", nullptr, "materials"},
        {"material_transactions", "type", "select", nullptr},
        {"material_transactions", "quantity", "number", nullptr},
        {"material_transactions", "unit", nullptr, nullptr},
        {"material_transactions", "date", "date", nullptr},
        {"inspections", "project_id", nullptr, "projects"},
        {"defects", "project_id", nullptr, "projects"},
        {"defects", "category", "select", nullptr},
        {"defects", "priority", "select", nullptr},
        // Planting-batch columns.
        {"plants", "botanical", nullptr, nullptr},
        {"plants", "quantity", "number", nullptr},
        {"plants", "date_planted", "date", nullptr},
        {"equipment", "name", nullptr, nullptr},
        {"milestones", "due_date", "date", nullptr},
        {"expenses", "amount", "number", nullptr},
        {"expenses", "equipment_id", nullptr, "equipment"},
        // Safety record management decides by category.
        {"safety_records", "category", "select", nullptr},
        {"safety_records", "project_id", nullptr, "projects"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.module) + "." + c.key);
        const auto module = shipped().module(QString::fromLatin1(c.module));
        // Ends the whole test, so rows after the first missing module or field are not checked
        // until that one is restored.
        ASSERT_TRUE(module);
        const auto field = std::find_if(module->fields.begin(), module->fields.end(),
                                        [&](const FieldSpec &f) { return f.key == QLatin1String(c.key); });
        // The iterator must not be read when nothing was found, so this comes before the two
        // comparisons.
        ASSERT_NE(field, module->fields.end());
        // Both sides are optionals, so an unexpected type fails just as a missing or different one
        // does.
        EXPECT_EQ(field->type, c.type ? std::optional(QString::fromLatin1(c.type)) : std::nullopt);
        EXPECT_EQ(field->lookup, c.lookup ? std::optional(QString::fromLatin1(c.lookup)) : std::nullopt);
    }

    // The safety screen offers its publication, document and permit groups by these words.
    const auto safety = shipped().module(QStringLiteral("safety_records"));
    ASSERT_TRUE(safety);
    const auto category = std::find_if(safety->fields.begin(), safety->fields.end(),
                                       [](const FieldSpec &f) { return f.key == QLatin1String("category"); });
    ASSERT_NE(category, safety->fields.end());
    // The words must match exactly, including case, because they are compared with stored option
    // texts. The schema may offer further categories without failing here.
    for (const char *word : {"Induction", "SWMS", "Pre-start", "Toolbox talk", "Safety data sheet", "Insurance", "Permit"})
        EXPECT_TRUE(category->options->contains(QString::fromUtf8(word))) << word;
}

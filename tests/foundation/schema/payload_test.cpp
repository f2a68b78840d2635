/*
 * Checks how form values become a record payload under a list of field descriptions. The fields
 * drive the work: each one looks up its value by key, converts it by type and either adds one
 * member to the payload or stops the build with a sentence for the user. Each case is a row of
 * JSON texts, so a new rule can be tested by adding a row.
 */
#include "foundation/schema/payload.h"

#include "foundation/model/tarvel_error.h"

#include <gtest/gtest.h>

namespace {

// Goes through FieldSpec::fromJSON, so the rows use the same field format as a schema document and
// a malformed field throws before the payload is built.
QList<FieldSpec> fieldsOf(const char *array)
{
    QList<FieldSpec> fields;
    for (const JSONValue &element : json::parse(array).toArray())
        fields.append(FieldSpec::fromJSON(element));
    return fields;
}

} // namespace

// The order of the checks shows in the results. An empty required number reports "is required"
// rather than "Enter a number", and an empty optional one becomes null without being held against
// min or max.
TEST(BuildPayload, ConvertsEachFieldOrFailsWithItsSentence)
{
    struct Case {
        const char *fields;
        // Values whose key matches no field are left out of the payload, and an array given to a
        // text field counts as empty text.
        const char *values;
        const char *payload; // sorted JSON of the result, or nullptr when it fails
        // The default lets a successful row end after the payload. A row with a nullptr payload
        // has to give the sentence.
        const char *error = nullptr;
    };
    // The type decides how a reference is written: "12" stays text in a plain lookup field but
    // becomes the number 12 when the type is number. The bound messages also pin the number
    // format. A whole bound gains ".0", as in 100.0, and exponent form takes over for very small
    // and very large values: -0.0001 and 9007199254740992.0 are written out, while 0.00001 gives
    // 1e-05 and 1e16 gives 1e+16.
    const Case cases[] = {
        // Text: trimmed display text; missing values are the empty text, references null.
        {R"([{"key": "name", "label": "Name"}])", R"({"name": "  Bed 4 \n"})", R"({"name":"Bed 4"})"},
        {R"([{"key": "name", "label": "Name"}])", R"({})", R"({"name":""})"},
        {R"([{"key": "task_id", "label": "Task", "lookup": "tasks"}])", R"({"task_id": " "})", R"({"task_id":null})"},
        {R"([{"key": "task_id", "label": "Task", "lookup": "tasks", "type": "number"}])", R"({"task_id": "12"})",
         R"({"task_id":12})"},
        {R"([{"key": "ok", "label": "OK", "type": "select"}])", R"({"ok": true})", R"({"ok":"Yes"})"},
        {R"([{"key": "n", "label": "N", "type": "text"}])", R"({"n": 7})", R"({"n":"7"})"},
        {R"([{"key": "a", "label": "A"}])", R"({"a": [1], "b": "not a field"})", R"({"a":""})"},
        {R"([])", R"({"a": "x"})", R"({})"},
        // Required.
        {R"([{"key": "name", "label": "Name", "required": true}])", R"({"name": " \t\n"})", nullptr, "Name is required."},
        {R"([{"key": "name", "label": "Name", "required": true}])", R"({"name": null})", nullptr, "Name is required."},
        {R"([{"key": "q", "label": "Quantity", "type": "number", "required": true}])", R"({})", nullptr,
         "Quantity is required."},
        // Numbers, read in the C locale, the whole text or nothing.
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "12.50"})", R"({"q":12.5})"},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": " 1e3 "})", R"({"q":1000})"},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": 7})", R"({"q":7})"},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "-0.25"})", R"({"q":-0.25})"},
        {R"([{"key": "q", "label": "Q", "type": "number", "min": 0, "max": 10}])", R"({"q": ""})", R"({"q":null})"},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "12,5"})", nullptr, "Enter a number for Q."},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "abc"})", nullptr, "Enter a number for Q."},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "inf"})", nullptr, "Enter a number for Q."},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "nan"})", nullptr, "Enter a number for Q."},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "1e999"})", nullptr, "Enter a number for Q."},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": "12 m"})", nullptr, "Enter a number for Q."},
        {R"([{"key": "q", "label": "Q", "type": "number"}])", R"({"q": true})", nullptr, "Enter a number for Q."},
        // Bounds are inclusive and printed as the platform prints a double.
        {R"([{"key": "q", "label": "Q", "type": "number", "min": 0}])", R"({"q": "0"})", R"({"q":0})"},
        {R"([{"key": "q", "label": "Q", "type": "number", "max": 100}])", R"({"q": "100"})", R"({"q":100})"},
        {R"([{"key": "q", "label": "Break", "type": "number", "min": 0}])", R"({"q": "-1"})", nullptr,
         "Break must be at least 0.0."},
        {R"([{"key": "q", "label": "Q", "type": "number", "max": 100}])", R"({"q": "150"})", nullptr,
         "Q must be at most 100.0."},
        {R"([{"key": "q", "label": "Q", "type": "number", "min": 2.5}])", R"({"q": "2"})", nullptr, "Q must be at least 2.5."},
        {R"([{"key": "q", "label": "Q", "type": "number", "max": 0.1}])", R"({"q": "0.2"})", nullptr, "Q must be at most 0.1."},
        {R"([{"key": "q", "label": "Q", "type": "number", "max": -0.0001}])", R"({"q": "0"})", nullptr,
         "Q must be at most -0.0001."},
        {R"([{"key": "q", "label": "Q", "type": "number", "max": 0.00001}])", R"({"q": "1"})", nullptr,
         "Q must be at most 1e-05."},
        {R"([{"key": "q", "label": "Q", "type": "number", "max": 9007199254740992}])", R"({"q": "1e300"})", nullptr,
         "Q must be at most 9007199254740992.0."},
        {R"([{"key": "q", "label": "Q", "type": "number", "max": 1e16}])", R"({"q": "1e300"})", nullptr,
         "Q must be at most 1e+16."},
        {R"([{"key": "q", "label": "Q", "type": "number", "min": 123456.789}])", R"({"q": "1"})", nullptr,
         "Q must be at least 123456.789."},
        // The first failing field wins; a later field with the same key replaces an earlier one.
        {R"([{"key": "a", "label": "A", "required": true}, {"key": "b", "label": "B", "type": "number"}])",
         R"({"b": "x"})", nullptr, "A is required."},
        {R"([{"key": "a", "label": "A"}, {"key": "a", "label": "A again", "type": "number"}])", R"({"a": "3"})",
         R"({"a":3})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " " + c.values);
        const QList<FieldSpec> fields = fieldsOf(c.fields);
        const Record values = json::parseObject(c.values);
        if (c.payload) {
            // The text comparison tells kinds apart, so "7" from a text field and 7 from a number
            // field can't pass for each other.
            EXPECT_EQ(json::sorted(buildPayload(fields, values)), QByteArray(c.payload));
            continue;
        }
        // EXPECT_THROW would check only the type of the exception, and here the sentence itself is
        // the result under test.
        try {
            buildPayload(fields, values);
            // Reached only when no exception was thrown. It records the failure without throwing
            // or returning, so the remaining rows still run.
            ADD_FAILURE() << "built a payload";
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.error));
        }
    }
}

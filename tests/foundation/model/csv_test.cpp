/*
 * Pins how parseCSV cuts text into rows of fields and which quoting it refuses. One table compares
 * whole row lists, the other the message of the error thrown, which errorOf hands back as text.
 */
#include "foundation/model/csv.h"
#include "foundation/model/tarvel_error.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

TEST(ParseCSV, Rows)
{
    // A line break ends a row, so a final CRLF adds no extra row, while "a\n\nb" keeps a middle
    // row of one empty field. Inside quotes a CRLF is stored as \n, but a lone \r stays as it is.
    const struct {
        const char *text;
        QList<QStringList> rows;
    } cases[] = {
        {"name,qty\r\nA,1\r\nB,2", {{"name", "qty"}, {"A", "1"}, {"B", "2"}}},
        {"name,qty\r\nA,1\r\nB,2\r\n", {{"name", "qty"}, {"A", "1"}, {"B", "2"}}},
        {"a\rb\nc", {{"a"}, {"b"}, {"c"}}},
        {"\"x,\"\"y\"\"\r\nz\"", {{"x,\"y\"\nz"}}},
        {"\"a\rb\"", {{"a\rb"}}},
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"\"\"\"\",\"\"", {{"\"", ""}}},
        {"a\n\nb", {{"a"}, {""}, {"b"}}},
        {"a\r\rb", {{"a"}, {""}, {"b"}}},
        {"\xEF\xBB\xBFh1,h2\nv\xEF\xBB\xBF,w", {{"h1", "h2"}, {"v", "w"}}},
        {"", {}},
        {"\n", {{""}}},
        {",", {{"", ""}}},
        {" a , b ", {{" a ", " b "}}},
        {"a,b,c\n1\n1,2,3,4", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
        {"caf\xC3\xA9,\xF0\x9F\x8C\xB1", {{"caf\xC3\xA9", "\xF0\x9F\x8C\xB1"}}},
        // A comma or quote carrying a combining mark is one character of text.
        {"a,\xCC\x81" "b", {{"a,\xCC\x81" "b"}}},
        {"\"a\"\xCC\x81\"", {{"a\"\xCC\x81"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseCSV(QString::fromUtf8(c.text)), c.rows);
    }
}

TEST(ParseCSV, Errors)
{
    // In "a"b" the field closes after a, takes b as plain text and then meets a stray quote. In
    // "a"" the last two quotes are one escaped quote, so the field is still open at the end.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"ab\"c\"", "The CSV contains an unexpected quote."},
        {"name,qty\nA,1\"\n", "The CSV contains an unexpected quote."},
        {"\"a\"b\"", "The CSV contains an unexpected quote."},
        {"\"open", "The CSV has an unfinished quoted field."},
        {"a,b\n\"c,d\ne,f\n", "The CSV has an unfinished quoted field."},
        {"\"a\"\"", "The CSV has an unfinished quoted field."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf([&] { parseCSV(QString::fromUtf8(c.text)); }), QString::fromUtf8(c.message));
    }
}

/*
 * Checks that encodeQueryValue escapes the UTF-8 bytes of whatever is not an ASCII letter, a digit
 * or one of - . _ ~, so é gives two escapes, %C3%A9.
 */
#include "foundation/transport/query.h"

#include <gtest/gtest.h>

TEST(QueryValue, OnlyUnreservedCharactersStay)
{
    const std::pair<QString, QString> cases[] = {
        {"a b", "a%20b"},     {"a&b", "a%26b"},           {"a=b", "a%3Db"},   {"a+b", "a%2Bb"},
        {"a#b", "a%23b"},     {"a/b", "a%2Fb"},           {"a?b", "a%3Fb"},   {"100%", "100%25"},
        {"é", "%C3%A9"},      {"Perth ☀", "Perth%20%E2%98%80"}, {"Az09-._~", "Az09-._~"}, {"", ""},
    };
    for (const auto &[value, encoded] : cases) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(encodeQueryValue(value), encoded);
    }
}

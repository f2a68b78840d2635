/*
 * Checks that headerSafe drops double quotes, carriage returns and line feeds from a text and
 * keeps other characters, such as single quotes and a sun sign.
 */
#include "foundation/transport/multipart.h"

#include <gtest/gtest.h>

TEST(MultipartHeader, NothingEndsTheParameterOrTheLine)
{
    const std::pair<QString, QString> cases[] = {
        {"site-photo.jpg", "site-photo.jpg"},
        {"plan \"v2\".pdf", "plan v2.pdf"},
        {"a\r\nContent-Type: text/html", "aContent-Type: text/html"},
        {"line\nbreak\r", "linebreak"},
        {"Perth ☀ 'beds'.jpg", "Perth ☀ 'beds'.jpg"},
        {"\"\r\n", ""},
    };
    for (const auto &[text, safe] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(headerSafe(text), safe);
    }
}

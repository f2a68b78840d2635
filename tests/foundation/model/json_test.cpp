#include "foundation/model/json.h"

#include <gtest/gtest.h>

TEST(JSONValue, SortedOutputIsStable)
{
    const JSONValue value = json::parse(R"({"b":1,"a":[true,null,"x"],"c":{"z":2.5,"y":"t"}})");
    EXPECT_EQ(json::sorted(value), QByteArray(R"({"a":[true,null,"x"],"b":1,"c":{"y":"t","z":2.5}})"));
}

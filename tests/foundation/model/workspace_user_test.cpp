/*
 * Checks how a workspace user and a sync reply are read from JSON, written back and refused. The
 * rejection cases start from a valid record and spoil one member at a time, so a failure points at
 * that member. A read either yields a complete value or throws TarvelError. A sync reply carries a
 * user record inside it, so an incomplete user fails the whole reply.
 */
#include "foundation/model/tarvel_error.h"
#include "foundation/model/workspace_user.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

namespace {

Record userRecord()
{
    return json::parseObject(R"({"id":"u1","name":"Ana","email":"ana@example.au","role":"manager",
        "company_id":"c1","company_name":"Greenline","company_demo":0})");
}

} // namespace

TEST(WorkspaceUser, ReadsWritesAndCompares)
{
    const WorkspaceUser user = WorkspaceUser::fromJSON(userRecord());
    EXPECT_EQ(user.id, QStringLiteral("u1"));
    EXPECT_EQ(user.role, QStringLiteral("manager"));
    EXPECT_EQ(user.company_name, QStringLiteral("Greenline"));
    EXPECT_EQ(user.company_demo, 0);
    // Comparing sorted text pins the exact set of keys and the kind of each value: company_demo
    // must come out as the number 0, not as false or "0".
    EXPECT_EQ(json::sorted(user.toJSON()),
              QByteArray(R"({"company_demo":0,"company_id":"c1","company_name":"Greenline","email":"ana@example.au","id":"u1","name":"Ana","role":"manager"})"));
    EXPECT_EQ(WorkspaceUser::fromJSON(user.toJSON()), user);

    WorkspaceUser demo = user;
    demo.company_demo = 1;
    EXPECT_NE(demo, user);
    EXPECT_EQ(json::sorted(demo.toJSON()["company_demo"]), QByteArray("1"));

    Record extra = userRecord();
    // A whole number held as a double, such as 2.0, must still read as the integer 2, and the
    // unknown avatar member beside it must not cause a failure.
    extra.insert("company_demo", 2.0);
    extra.insert("avatar", "x");
    EXPECT_EQ(WorkspaceUser::fromJSON(extra).company_demo, 2);
    // This is 2^53 + 1, which a double would round to 9007199254740992, so the value must stay a
    // 64-bit integer all the way through.
    extra.insert("company_demo", 9007199254740993LL);
    EXPECT_EQ(WorkspaceUser::fromJSON(extra).company_demo, 9007199254740993LL);
}

TEST(WorkspaceUser, RejectsMissingOrWrongKinds)
{
    const char *const keys[] = {"id", "name", "email", "role", "company_id", "company_name", "company_demo"};
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        Record missing = userRecord();
        missing.remove(key);
        EXPECT_THROW(WorkspaceUser::fromJSON(missing), TarvelError);
        Record null = userRecord();
        null.insert(key, QJsonValue());
        EXPECT_THROW(WorkspaceUser::fromJSON(null), TarvelError);
    }
    // Nothing is converted between kinds. Two rows are numbers and still fail: 1.5 has a fraction,
    // and 1e300 lies outside the 64-bit integer range.
    const std::pair<const char *, JSONValue> wrong[] = {
        {"id", JSONValue(1)},           {"role", JSONValue(true)},      {"name", QJsonArray{"Ana"}},
        {"company_demo", JSONValue(1.5)}, {"company_demo", JSONValue("1")}, {"company_demo", JSONValue(false)},
        {"company_demo", JSONValue(1e300)},
    };
    for (const auto &[key, value] : wrong) {
        SCOPED_TRACE(key);
        Record record = userRecord();
        record.insert(key, value);
        EXPECT_THROW(WorkspaceUser::fromJSON(record), TarvelError);
    }
}

TEST(SyncResponse, ReadsOptionalDataAndRequiresTheRest)
{
    Record reply{{"changed", true}, {"revision", "r7"}, {"user", userRecord()}, {"ignored", 1}};
    SyncResponse read = SyncResponse::fromJSON(reply);
    EXPECT_TRUE(read.changed);
    EXPECT_EQ(read.revision, QStringLiteral("r7"));
    EXPECT_EQ(read.user.id, QStringLiteral("u1"));
    EXPECT_FALSE(read.data.has_value());

    reply.insert("data", QJsonValue());
    EXPECT_FALSE(SyncResponse::fromJSON(reply).data.has_value());

    reply.insert("data", json::parseObject(R"({"tasks":[{"id":"t1"}],"sites":[]})"));
    read = SyncResponse::fromJSON(reply);
    ASSERT_TRUE(read.data.has_value());
    EXPECT_EQ(read.data->keys(), (QStringList{"sites", "tasks"}));
    EXPECT_EQ(json::sorted(read.data->value("tasks")), QByteArray(R"([{"id":"t1"}])"));

    // Undefined stands for "remove this member". The reply already holds valid data here, so each
    // row breaks one thing only; data may be absent or null, but not an array.
    const std::pair<const char *, JSONValue> broken[] = {
        {"revision", JSONValue(QJsonValue::Undefined)}, {"changed", JSONValue(QJsonValue::Undefined)},
        {"user", JSONValue(QJsonValue::Undefined)},     {"changed", JSONValue(1)},
        {"revision", JSONValue(3)},                     {"data", QJsonArray{}},
        {"user", Record{{"id", "u1"}}},
    };
    for (const auto &[key, value] : broken) {
        SCOPED_TRACE(key);
        Record record = reply;
        if (value.isUndefined())
            record.remove(key);
        else
            record.insert(key, value);
        EXPECT_THROW(SyncResponse::fromJSON(record), TarvelError);
    }
}

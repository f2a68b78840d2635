#include "standin_service.h"

#include "foundation/model/json.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/workspace_user.h"
#include "foundation/storage/keychain.h"
#include "foundation/transport/api_client.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using standin::ScriptedReply;

namespace {

int statusOf(QCoro::Task<APIReply> task)
{
    try {
        runTask(std::move(task));
        return 200;
    } catch (const TarvelError &error) {
        return error.isHttp() ? error.status() : 0;
    }
}

QByteArray body(const Record &object)
{
    return json::sorted(object);
}

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCurrentKeychain(std::make_shared<MemoryKeychain>());
        ASSERT_TRUE(trustCertificateFile(service.certificatePath()));
        client = std::make_unique<APIClient>(APIClient::validateOrigin(service.origin()), std::nullopt,
                                             "pellard_session");
    }

    Record get(const QString &path, std::optional<QString> company = std::nullopt)
    {
        return json::parseObject(runTask(client->send(path, "GET", std::nullopt, {.companyID = company})).body);
    }
    Record signIn(const Record &fields)
    {
        return json::parseObject(runTask(client->send("/api/sign-in", "POST", body(fields), {.contentType = "application/json"})).body);
    }

    standin::Service service;
    std::unique_ptr<APIClient> client;
};

} // namespace

TEST_F(StandinTest, ScriptedRepliesThenTheServiceItself)
{
    // Two scripted failures in turn, then the service's own reply (401 without a session).
    service.scriptReply("/api/auth", {.status = 503, .times = 2});
    service.scriptReply("/api/auth", {.status = 418});
    EXPECT_EQ(statusOf(client->send("/api/auth", "GET")), 503);
    EXPECT_EQ(statusOf(client->send("/api/auth?x=1", "GET")), 503);
    EXPECT_EQ(statusOf(client->send("/api/auth", "GET")), 418);
    EXPECT_EQ(statusOf(client->send("/api/auth", "GET")), 401);

    // "*" matches every path; headers go on top of the service's own reply.
    service.scriptReply("*", {.headers = {{"Set-Cookie", "pellard_session=from-script"}}});
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 401);
    EXPECT_EQ(client->cookie(), QString("from-script"));

    // A gate holds the request in flight until the test opens it.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service.scriptReply("/api/auth", {.status = 204, .gate = gate});
    auto held = client->send("/api/auth", "GET");
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_EQ(service.requestsInFlight(), 1);
    EXPECT_FALSE(held.isReady());
    gate->open();
    EXPECT_EQ(statusOf(std::move(held)), 200);
    EXPECT_EQ(service.requestsInFlight(), 0);

    // A dropped connection: the client sees a transport failure.
    service.scriptReply("/api/sync", {.drop = true, .times = ScriptedReply::always});
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 0);
    service.clearScripts();
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 401);
}

TEST_F(StandinTest, LogKeepsEachRequestAsReceived)
{
    statusOf(client->send("/api/sign-in", "POST", QByteArray(R"({"email":"x"})"), {.contentType = "application/json"}));
    statusOf(client->send("/api/sync?revision=r%201", "GET", std::nullopt, {.companyID = "c-greenline"}));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/sign-in");
    EXPECT_EQ(requests[0].body, R"({"email":"x"})");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[1].target, "/api/sync?revision=r%201");
    EXPECT_EQ(requests[1].path(), "/api/sync");
    EXPECT_EQ(requests[1].query().queryItemValue("revision", QUrl::FullyDecoded), "r 1");
    EXPECT_EQ(requests[1].header("X-Company-ID"), "c-greenline");
    service.clearRequests();
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(StandinTest, SignInProbeSyncAndSignOut)
{
    const QString email = "  Manager@Greenline.example ";
    EXPECT_EQ(statusOf(client->send("/api/sign-in", "POST",
                                    body({{"email", email}, {"password", "wrong-password-1"}, {"preview", true}}))),
              401);

    const Record preview = signIn({{"email", email}, {"password", "greenline-manager-24"}, {"preview", true}});
    const QJsonArray choices = preview.value("choices").toArray();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].toObject(), Record({{"id", "a-manager-greenline"}, {"kind", "company"},
                                             {"company", "Greenline Grounds (demo)"}, {"role", "manager"}}));
    EXPECT_EQ(choices[1].toObject().value("role"), "supervisor");
    EXPECT_FALSE(client->hasSession());

    signIn({{"email", email}, {"password", "greenline-manager-24"}, {"access_id", "a-manager-greenline"}});
    ASSERT_TRUE(client->hasSession());
    EXPECT_TRUE(service.sessionIsOpen(*client->cookie()));

    const WorkspaceUser user = WorkspaceUser::fromJSON(get("/api/auth").value("user").toObject());
    EXPECT_EQ(user.id, "u-manager");
    EXPECT_EQ(user.role, "manager");
    EXPECT_EQ(user.company_id, "c-greenline");
    EXPECT_EQ(user.company_demo, 1);

    // The whole data without a revision or with an old one; nothing but the revision when current.
    const SyncResponse full = SyncResponse::fromJSON(get("/api/sync", user.company_id));
    EXPECT_TRUE(full.changed);
    EXPECT_EQ(full.revision, service.revision("c-greenline"));
    EXPECT_EQ(full.user, user);
    ASSERT_TRUE(full.data.has_value());
    EXPECT_EQ(full.data->value("projects").toArray().size(), 3);
    EXPECT_TRUE(SyncResponse::fromJSON(get("/api/sync?revision=r0", user.company_id)).data.has_value());
    const SyncResponse same = SyncResponse::fromJSON(get("/api/sync?revision=" + full.revision, user.company_id));
    EXPECT_FALSE(same.changed);
    EXPECT_FALSE(same.data.has_value());

    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 400);
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET", std::nullopt, {.companyID = "c-harbourside"})), 403);

    const QString token = *client->cookie();
    runTask(client->send("/api/auth", "DELETE"));
    EXPECT_FALSE(client->hasSession()); // the reply deletes the cookie
    EXPECT_FALSE(service.sessionIsOpen(token));
}

TEST_F(StandinTest, SessionsOpenedDirectlyServeTheChosenCompany)
{
    const QString token = service.openSession("manager@greenline.example", "c-harbourside");
    saveKeychainItem(token.toUtf8(), client->key());
    APIClient signedIn(client->origin(), std::nullopt, "pellard_session");
    const SyncResponse reply = SyncResponse::fromJSON(
        json::parseObject(runTask(signedIn.send("/api/sync", "GET", std::nullopt, {.companyID = "c-harbourside"})).body));
    EXPECT_EQ(reply.user.role, "supervisor");
    EXPECT_EQ(reply.data->value("projects").toArray().size(), 1);
    EXPECT_THROW(service.openSession("nobody@greenline.example"), std::runtime_error);
}

// A direct save reaches only the modules the record schema names (and the
// work areas), by the roles that may write them, and never changes the kind
// a member first held, across saves: null is a value, not a reset. What is
// refused leaves the company's data as it was. The cases run in order.
TEST_F(StandinTest, DirectSavesKeepToTheSchemasModulesRolesAndMemberKinds)
{
    const struct {
        const char *member;
        const char *entity;
        const char *record;
        int status;
    } cases[] = {
        {"supervisor", "company", R"({"name":"Taken over"})", 403},
        {"supervisor", "project_access", R"({"user_id":"u-supervisor","project_id":"p-kings-park"})", 403},
        {"supervisor", "invitations", R"({"email":"friend@example.com","role":"admin"})", 403},
        {"manager", "company", R"({"name":"Renamed here"})", 403},
        {"supervisor", "projects", R"({"name":"A new site"})", 403},
        {"viewer", "tasks", R"({"name":"Viewer task"})", 403},
        {"supervisor", "tasks", R"({"id":"t-1","name":["Mulch","twice"]})", 422},
        {"supervisor", "tasks", R"({"id":"t-1","status":{"value":"Completed"}})", 422},
        {"supervisor", "employees", R"({"id":"e-1","rate":"ninety"})", 403},
        {"manager", "employees", R"({"id":"e-1","rate":"ninety"})", 422},
        {"supervisor", "tasks", R"({"id":"t-1","name":"Mulch the western beds again","quantity":null})", 200},
        {"supervisor", "tasks", R"({"id":"t-1","due_date":null})", 200},
        {"supervisor", "tasks", R"({"id":"t-1","due_date":20240510})", 422},
        {"supervisor", "tasks", R"({"id":"t-1","name":null})", 200},
        {"supervisor", "tasks", R"({"id":"t-1","name":{"value":"Mulch"}})", 422},
        {"supervisor", "tasks", R"({"id":"t-1","name":["Mulch"]})", 422},
        {"supervisor", "tasks", R"({"id":"t-1","name":"Mulch the western beds"})", 200},
        {"supervisor", "tasks", R"({"id":"t-1","crew_note":null})", 200},
        {"supervisor", "tasks", R"({"id":"t-1","crew_note":{"by":"Ava"}})", 200},
        {"supervisor", "tasks", R"({"id":"t-1","crew_note":"Ava"})", 422},
        {"supervisor", "map_areas", R"({"name":"Bed 1","map_id":"m-kp-2","project_id":"p-kings-park"})", 200},
        {"manager", "projects", R"({"name":"Another site"})", 200},
    };
    int key = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.entity + " " + c.record);
        const QString token = service.openSession(QString::fromLatin1(c.member) + "@greenline.example", "c-greenline");
        saveKeychainItem(token.toUtf8(), client->key());
        APIClient member(client->origin(), std::nullopt, "pellard_session");
        const QString revision = service.revision("c-greenline");
        const Record change{{"action", "save"}, {"entity", c.entity}, {"record", json::parseObject(c.record)}};
        EXPECT_EQ(statusOf(member.send("/api/data", "POST", body(change),
                                       {.contentType = "application/json", .companyID = "c-greenline",
                                        .idempotencyKey = QString::number(++key)})),
                  c.status);
        if (c.status != 200)
            EXPECT_EQ(service.revision("c-greenline"), revision) << "a refused save changes nothing";
    }
    for (const QJsonValue &task : service.records("c-greenline", "tasks")) {
        if (task.toObject().value("id") == "t-1") {
            EXPECT_EQ(task.toObject().value("name"), "Mulch the western beds");
        }
    }
}

TEST(StandinExecutable, WritesItsOriginAndCertificateWhenReady)
{
    setCurrentKeychain(std::make_shared<MemoryKeychain>());
    QTemporaryDir folder;
    const QString readyFile = folder.filePath("ready");
    QProcess process;
    process.start(TARVEL_STANDIN_EXECUTABLE, {"--ready-file", readyFile, "--quiet"});
    ASSERT_TRUE(process.waitForStarted());
    waitUntil([&] { return QFile::exists(readyFile); }, 10000);
    QFile file(readyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << process.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("https://127.0.0.1:"));

    ASSERT_TRUE(trustCertificateFile(lines[1]));
    APIClient client(APIClient::validateOrigin(lines[0]), std::nullopt, "pellard_session");
    EXPECT_EQ(statusOf(client.send("/api/auth", "GET")), 401);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The sign-ins that scripts/run prints: every account of the data that has a
// password, each with its own.
TEST(StandinExecutable, PrintsEachAccountWithItsOwnPassword)
{
    QProcess process;
    process.start(TARVEL_STANDIN_EXECUTABLE, {"--accounts"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{
                         "owner@greenline.example / greenline-owner-24 (owner)",
                         "manager@greenline.example / greenline-manager-24 (manager)",
                         "supervisor@greenline.example / greenline-supervisor-24 (supervisor)",
                         "admin@greenline.example / greenline-admin-24 (admin)",
                         "viewer@greenline.example / greenline-viewer-24 (viewer)",
                         "ava.brooks@greenline.example / greenline-worker-24 (field technician)",
                         "liam.doyle@harbourside.example / harbourside-worker-24 (field technician)",
                     }));
}

// The scale option adds the same big company every time: the counts in
// proportion, every id new, every work area on the one plan.
TEST(StandinScale, AddsTheSameBigCompanyEveryTime)
{
    const standin::Service plain;
    const standin::Service first({.scale = 200});
    const standin::Service second({.scale = 200});
    const QString company = QStringLiteral("c-greenline");
    const struct {
        const char *module;
        int added;
    } cases[] = {{"tasks", 200}, {"diaries", 40}, {"timesheets", 40}, {"map_areas", 40}, {"inspections", 20}, {"defects", 20}};
    for (const auto &c : cases) {
        const QJsonArray before = plain.records(company, c.module);
        const QJsonArray after = first.records(company, c.module);
        EXPECT_EQ(after.size(), before.size() + c.added) << c.module;
        EXPECT_EQ(after, second.records(company, c.module)) << c.module;
        QSet<QString> ids;
        for (const QJsonValue &record : after)
            ids.insert(record.toObject().value("id").toString());
        EXPECT_EQ(ids.size(), after.size()) << c.module;
    }
    for (const QJsonValue &area : first.records(company, "map_areas")) {
        if (area.toObject().value("id").toString().startsWith("ma-s")) {
            EXPECT_EQ(area.toObject().value("map_id").toString(), "m-kp-2");
        }
    }
}

// The sample data, alone and with a big company added, holds only the values
// a form offers: each select field's options, and for a task's category the
// company's own activity categories where it has a list (they replace the
// schema's list in the editor). The main sample company alone fills every
// select field of every module somewhere, so each form shows a chosen value.
TEST(StandinSampleData, HoldsOnlyTheValuesTheFormsOffer)
{
    QFile schemaFile(QStringLiteral(TARVEL_RECORD_SCHEMA));
    ASSERT_TRUE(schemaFile.open(QIODevice::ReadOnly));
    const QJsonArray modules = QJsonDocument::fromJson(schemaFile.readAll()).object().value("modules").toArray();
    const standin::Service plain;
    const standin::Service scaled({.scale = 100});
    int checked = 0;
    QStringList unfilled;
    for (const standin::Service *service : {&plain, &scaled}) {
        for (const char *company : {"c-greenline", "c-harbourside"}) {
            const QJsonArray categories = service->records(company, "activity_categories");
            for (const QJsonValue &module : modules) {
                const QString moduleID = module["id"].toString();
                for (const QJsonValue &field : module["fields"].toArray()) {
                    const QString key = field["key"].toString();
                    QJsonArray options = field["options"].toArray();
                    if (moduleID == "tasks" && key == "category" && !categories.isEmpty())
                        options = categories;
                    if (options.isEmpty())
                        continue;
                    bool filled = false;
                    for (const QJsonValue &record : service->records(company, moduleID)) {
                        const QJsonValue value = record[key];
                        if (value.isUndefined() || value.isNull() || value == QJsonValue(""))
                            continue;
                        ++checked;
                        filled = true;
                        EXPECT_TRUE(options.contains(value))
                            << company << " " << moduleID.toStdString() << " " << record["id"].toString().toStdString()
                            << " " << key.toStdString() << ": " << value.toString().toStdString();
                    }
                    if (!filled && service == &plain && QLatin1String(company) == QLatin1String("c-greenline"))
                        unfilled.append(moduleID + QLatin1Char('.') + key);
                }
            }
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(unfilled.join(QStringLiteral(", ")).toStdString(), "");
}

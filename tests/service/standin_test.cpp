/*
 * Drives the service over real HTTPS with the application's own APIClient, so each exchange tests
 * both ends at once. Some tests hold a standin::Service inside the test process, where they can
 * script replies, read the request log and look at records directly; others start the service as a
 * separate program to check its options, signals and kept file. The order of setup matters: a
 * keychain is installed, the service's certificate is trusted, and only then is a client made,
 * because a client trusts what was trusted at that moment. Sessions travel through the keychain,
 * so a client made later for the same origin carries on with the cookie an earlier one received.
 */
#include "standin_service.h"

#include "foundation/model/json.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/workspace_user.h"
#include "foundation/storage/keychain.h"
#include "foundation/transport/api_client.h"
#include "support/standin_process.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using standin::ScriptedReply;
using testing::HasSubstr;

namespace {

// Runs the task to its end and folds the outcome into one number. A reply that does not throw
// counts as 200 whatever its exact status, so a scripted 204 also reads as 200. A TarvelError
// gives its HTTP status, or 0 when it carries none, as after a dropped connection. Other
// exceptions pass through and fail the test.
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

// Each test gets a fixture of its own, and with it a new service on a free port with the sample
// data, so changes, scripts and logged requests never reach another test.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new keychain for each test keeps a session stored by one test from being found by the
        // next.
        setCurrentKeychain(std::make_shared<MemoryKeychain>());
        // Must come before the client is made. The certificate is self-signed, so a client made
        // earlier would refuse the connection and requests would end as transport failures.
        ASSERT_TRUE(trustCertificateFile(service.certificatePath()));
        client = std::make_unique<APIClient>(APIClient::validateOrigin(service.origin()), std::nullopt,
                                             "pellard_session");
    }

    // For requests that must succeed: a refusal leaves runTask as an exception and fails the test.
    // Use statusOf where a refusal is the expected result. Without a company no company ID is
    // given to the client.
    Record get(const QString &path, std::optional<QString> company = std::nullopt)
    {
        return json::parseObject(runTask(client->send(path, "GET", std::nullopt, {.companyID = company})).body);
    }
    Record signIn(const Record &fields)
    {
        return json::parseObject(runTask(client->send("/api/sign-in", "POST", body(fields), {.contentType = "application/json"})).body);
    }

    // Declared before the client so that it is destroyed after it: the client never outlives the
    // service it talks to.
    standin::Service service;
    std::unique_ptr<APIClient> client;
};

} // namespace

// The steps share one service and use up its scripts in turn, so they depend on their order: a
// script left over from one step would answer a request of the next.
TEST_F(StandinTest, ScriptedRepliesThenTheServiceItself)
{
    // Two scripted failures in turn, then the service's own reply (401 without a session).
    service.scriptReply("/api/auth", {.status = 503, .times = 2});
    // Applies to one request, the default. With the two before it the replies run 503, 503, 418,
    // and the fourth request finds no script left and gets the service's own 401.
    service.scriptReply("/api/auth", {.status = 418});
    EXPECT_EQ(statusOf(client->send("/api/auth", "GET")), 503);
    // The query takes no part in matching a script's path, so this request uses up the second of
    // the two 503 replies.
    EXPECT_EQ(statusOf(client->send("/api/auth?x=1", "GET")), 503);
    EXPECT_EQ(statusOf(client->send("/api/auth", "GET")), 418);
    EXPECT_EQ(statusOf(client->send("/api/auth", "GET")), 401);

    // "*" matches every path; headers go on top of the service's own reply.
    service.scriptReply("*", {.headers = {{"Set-Cookie", "pellard_session=from-script"}}});
    // The script left its status at 0, so the service still decides the answer, 401, and only the
    // Set-Cookie header is added.
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 401);
    // The client takes a cookie from a refused reply too, and keeps its value without the name.
    EXPECT_EQ(client->cookie(), QString("from-script"));

    // A gate holds the request in flight until the test opens it.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service.scriptReply("/api/auth", {.status = 204, .gate = gate});
    auto held = client->send("/api/auth", "GET");
    // The request reaches the gate on a service thread some time after it is sent, so the checks
    // below hold only once the gate reports it waiting.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_EQ(service.requestsInFlight(), 1);
    EXPECT_FALSE(held.isReady());
    gate->open();
    // The scripted status is 204, which statusOf reports as 200 because nothing was thrown.
    EXPECT_EQ(statusOf(std::move(held)), 200);
    EXPECT_EQ(service.requestsInFlight(), 0);

    // A dropped connection: the client sees a transport failure.
    service.scriptReply("/api/sync", {.drop = true, .times = ScriptedReply::always});
    // The script applies always because Qt sends a request again when its connection drops. With
    // times at 1 the first attempt would use up the script, and the second would get the service's
    // 401 instead of the 0 expected here.
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 0);
    // A script that applies always never runs out by itself; until it is removed, requests to this
    // path go on being dropped.
    service.clearScripts();
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 401);
}

TEST_F(StandinTest, LogKeepsEachRequestAsReceived)
{
    // The statuses are ignored on purpose: statusOf only keeps a refusal from ending the test,
    // since what counts here is what the log holds.
    statusOf(client->send("/api/sign-in", "POST", QByteArray(R"({"email":"x"})"), {.contentType = "application/json"}));
    statusOf(client->send("/api/sync?revision=r%201", "GET", std::nullopt, {.companyID = "c-greenline"}));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/sign-in");
    EXPECT_EQ(requests[0].body, R"({"email":"x"})");
    // Asked for in lower case to show that header names compare without case.
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[1].target, "/api/sync?revision=r%201");
    EXPECT_EQ(requests[1].path(), "/api/sync");
    // The target keeps the escape as it was sent, and decoding happens only on reading the query:
    // "r%201" is "r", an escaped space and "1", so "r 1".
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

    // A preview checks the password and lists the places the member may enter, but opens no
    // session, which the hasSession check below confirms. The id of a choice is what the real
    // sign-in passes as access_id.
    const Record preview = signIn({{"email", email}, {"password", "greenline-manager-24"}, {"preview", true}});
    const QJsonArray choices = preview.value("choices").toArray();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].toObject(), Record({{"id", "a-manager-greenline"}, {"kind", "company"},
                                             {"company", "Greenline Grounds (demo)"}, {"role", "manager"}}));
    // The role belongs to the place and not to the person: the same member is manager in the first
    // choice and supervisor in the second.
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
    // Sends back the revision just received. Nothing has changed since, so the reply leaves the
    // data out; an unknown one such as r0 above gets everything.
    const SyncResponse same = SyncResponse::fromJSON(get("/api/sync?revision=" + full.revision, user.company_id));
    EXPECT_FALSE(same.changed);
    EXPECT_FALSE(same.data.has_value());

    // Two different refusals: 400 when the request names no company, and 403 when it names one the
    // session was not opened for. The manager does have a role in c-harbourside, but this session
    // was signed in to Greenline.
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET")), 400);
    EXPECT_EQ(statusOf(client->send("/api/sync", "GET", std::nullopt, {.companyID = "c-harbourside"})), 403);

    // Copied before signing out, because the reply removes the cookie and the token is still
    // needed to ask the service whether the session ended there too.
    const QString token = *client->cookie();
    runTask(client->send("/api/auth", "DELETE"));
    EXPECT_FALSE(client->hasSession()); // the reply deletes the cookie
    EXPECT_FALSE(service.sessionIsOpen(token));
}

TEST_F(StandinTest, SessionsOpenedDirectlyServeTheChosenCompany)
{
    const QString token = service.openSession("manager@greenline.example", "c-harbourside");
    // Stored under the fixture client's key, where a second client with the same origin and cookie
    // name finds it. This gives a signed-in client without going through /api/sign-in.
    saveKeychainItem(token.toUtf8(), client->key());
    APIClient signedIn(client->origin(), std::nullopt, "pellard_session");
    const SyncResponse reply = SyncResponse::fromJSON(
        json::parseObject(runTask(signedIn.send("/api/sync", "GET", std::nullopt, {.companyID = "c-harbourside"})).body));
    EXPECT_EQ(reply.user.role, "supervisor");
    // One project here against three for c-greenline: the reply holds the data of the company
    // asked for, not all that the member can reach.
    EXPECT_EQ(reply.data->value("projects").toArray().size(), 1);
    EXPECT_THROW(service.openSession("nobody@greenline.example"), std::runtime_error);
}

// A direct save reaches only the modules the record schema names (and the
// work areas), by the roles that may write them, and never changes the kind
// a member first held, across saves: null is a value, not a reset. What is
// refused leaves the company's data as it was. The cases run in order.
TEST_F(StandinTest, DirectSavesKeepToTheSchemasModulesRolesAndMemberKinds)
{
    // Later cases rest on earlier ones. The t-1 name is saved as text, then as null, and an object
    // or a list is still refused afterwards, so null did not clear the remembered kind. crew_note
    // shows the other side: null first fixes no kind, the object that follows does, and text is
    // then refused with 422. The employees pair shows that the role is checked before the value:
    // the same bad rate gives the supervisor 403 and the manager 422.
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
    // Gives each save an idempotency key of its own. With a repeated key the service could answer
    // from an earlier reply instead of judging the new record.
    int key = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.entity + " " + c.record);
        const QString token = service.openSession(QString::fromLatin1(c.member) + "@greenline.example", "c-greenline");
        saveKeychainItem(token.toUtf8(), client->key());
        APIClient member(client->origin(), std::nullopt, "pellard_session");
        // Read just before the save, since the accepted cases move the revision on as the loop
        // goes.
        const QString revision = service.revision("c-greenline");
        const Record change{{"action", "save"}, {"entity", c.entity}, {"record", json::parseObject(c.record)}};
        EXPECT_EQ(statusOf(member.send("/api/data", "POST", body(change),
                                       {.contentType = "application/json", .companyID = "c-greenline",
                                        .idempotencyKey = QString::number(++key)})),
                  c.status);
        // The revision moves with every change to the company's data, so an unchanged one shows
        // that the refusal left nothing behind.
        if (c.status != 200)
            EXPECT_EQ(service.revision("c-greenline"), revision) << "a refused save changes nothing";
    }
    // The last accepted name has to survive the crew_note saves that came after it. Those records
    // carry no name, so this also shows that a save changes only the members it sends.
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
    // No port is given, so the program picks a free one and the ready file is the only way to
    // learn the address.
    process.start(TARVEL_STANDIN_EXECUTABLE, {"--ready-file", readyFile, "--quiet"});
    ASSERT_TRUE(process.waitForStarted());
    // The result is not checked here: if the file never appears, opening it below fails and prints
    // what the program wrote to stderr.
    waitUntil([&] { return QFile::exists(readyFile); }, 10000);
    QFile file(readyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << process.readAllStandardError().toStdString();
    // The first line is the origin and the second the path of the certificate. A newline at the
    // end would add an empty entry, hence at least two lines and not exactly two.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("https://127.0.0.1:"));

    ASSERT_TRUE(trustCertificateFile(lines[1]));
    APIClient client(APIClient::validateOrigin(lines[0]), std::nullopt, "pellard_session");
    // 401 is the proof wanted: the connection and its certificate were accepted and the service
    // itself answered. A transport failure would give 0.
    EXPECT_EQ(statusOf(client.send("/api/auth", "GET")), 401);

    // Sends SIGTERM. A normal exit with code 0 shows that the program handles the signal and ends
    // by itself, since a process killed by it would count as crashed.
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
    // Compared as a whole, so the order of the accounts and the exact format count too. The
    // manager has a role in two companies but appears once, with the role of the first.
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
    // Records are read straight from the services, so no client, certificate or session is needed.
    // Two services with the same scale are built separately to show that the added data depends on
    // the scale alone.
    const standin::Service plain;
    const standin::Service first({.scale = 200});
    const standin::Service second({.scale = 200});
    const QString company = QStringLiteral("c-greenline");
    // The scale counts tasks, and the other modules follow from it: at 200 there are a fifth as
    // many diaries, timesheets and work areas, 40 each, and a tenth as many inspections and
    // defects, 20 each.
    const struct {
        const char *module;
        int added;
    } cases[] = {{"tasks", 200}, {"diaries", 40}, {"timesheets", 40}, {"map_areas", 40}, {"inspections", 20}, {"defects", 20}};
    for (const auto &c : cases) {
        const QJsonArray before = plain.records(company, c.module);
        const QJsonArray after = first.records(company, c.module);
        EXPECT_EQ(after.size(), before.size() + c.added) << c.module;
        EXPECT_EQ(after, second.records(company, c.module)) << c.module;
        // A set holds an id once, so it is as large as the list only if no id repeats, whether
        // among the added records or between them and the sample's own.
        QSet<QString> ids;
        for (const QJsonValue &record : after)
            ids.insert(record.toObject().value("id").toString());
        EXPECT_EQ(ids.size(), after.size()) << c.module;
    }
    for (const QJsonValue &area : first.records(company, "map_areas")) {
        // Picks out the added areas by how their ids begin; the sample's own areas are not held to
        // the one plan.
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
    // Counts the values compared. Without it the test would pass having checked nothing, for
    // example if the schema gave no modules; the check at the end asks for more than 100.
    int checked = 0;
    QStringList unfilled;
    for (const standin::Service *service : {&plain, &scaled}) {
        for (const char *company : {"c-greenline", "c-harbourside"}) {
            const QJsonArray categories = service->records(company, "activity_categories");
            for (const QJsonValue &module : modules) {
                const QString moduleID = module["id"].toString();
                for (const QJsonValue &field : module["fields"].toArray()) {
                    const QString key = field["key"].toString();
                    // Starts from the schema's options; a company with a category list of its own
                    // replaces them for tasks.category alone, and one without a list keeps the
                    // schema's.
                    QJsonArray options = field["options"].toArray();
                    if (moduleID == "tasks" && key == "category" && !categories.isEmpty())
                        options = categories;
                    // A field without options is free input, so there is nothing to hold its
                    // values to.
                    if (options.isEmpty())
                        continue;
                    bool filled = false;
                    for (const QJsonValue &record : service->records(company, moduleID)) {
                        const QJsonValue value = record[key];
                        // Missing, null and empty text all mean that nothing was chosen. They are
                        // not errors, but they do not count as filling the field either.
                        if (value.isUndefined() || value.isNull() || value == QJsonValue(""))
                            continue;
                        ++checked;
                        filled = true;
                        // Compares JSON values, so the type counts as well as the text: the number
                        // 1 would not match an option "1".
                        EXPECT_TRUE(options.contains(value))
                            << company << " " << moduleID.toStdString() << " " << record["id"].toString().toStdString()
                            << " " << key.toStdString() << ": " << value.toString().toStdString();
                    }
                    // Only the main company of the unscaled data has to fill every select field;
                    // the other combinations may leave some empty. The names are collected so that
                    // one failure lists them all.
                    if (!filled && service == &plain && QLatin1String(company) == QLatin1String("c-greenline"))
                        unfilled.append(moduleID + QLatin1Char('.') + key);
                }
            }
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(unfilled.join(QStringLiteral(", ")).toStdString(), "");
}

// The stand-in of trial runs keeping its data in a file between runs, as
// scripts/run starts it: each case in a trial folder of its own.
class StandinKeptData : public testing::Test {
protected:
    void SetUp() override { setCurrentKeychain(std::make_shared<MemoryKeychain>()); }
    void TearDown() override
    {
        // The service ends before the test's keychain is taken away and before the trial folder, a
        // member, is deleted.
        service.stop();
        setCurrentKeychain(nullptr);
    }

    // The service is stopped first because replacing the trial deletes the old folder, which holds
    // the file the service writes to. Only the path of the new kept file is set; the file itself
    // does not exist until a test or the service writes it.
    void newTrial()
    {
        service.stop();
        trial = std::make_unique<QTemporaryDir>();
        kept = trial->filePath(QStringLiteral("service-data.json"));
    }
    bool start(const QStringList &arguments = {})
    {
        return service.start(QStringList{QStringLiteral("--keep"), kept} + arguments);
    }
    // Started again on the port it had, as the next run of scripts/run does.
    bool restart(int signal, const QStringList &arguments = {})
    {
        // Taken before the stop, while the service still has it. The same port gives the same
        // origin, and the session in the keychain is found by origin, so a client made after the
        // restart still has its cookie.
        const QString port = QString::number(service.port());
        service.stop(signal);
        return start(QStringList{QStringLiteral("--port"), port} + arguments);
    }

    // A client of the running service with the session the keychain holds for
    // its origin (a client trusts the certificates trusted when it was made,
    // and each start of the service makes a new one).
    std::unique_ptr<APIClient> client() const
    {
        return std::make_unique<APIClient>(APIClient::validateOrigin(service.origin()), std::nullopt, "pellard_session");
    }
    // Leaves the session in the keychain by way of the client, which is how a client made after a
    // restart can continue it without signing in again.
    static void signIn(APIClient &client)
    {
        runTask(client.send("/api/sign-in", "POST",
                            body({{"email", "supervisor@greenline.example"},
                                  {"password", "greenline-supervisor-24"},
                                  {"access_id", "a-supervisor-greenline"}}),
                            {.contentType = "application/json"}));
    }
    static Record send(APIClient &client, const QString &path, const Record &change, const QString &key)
    {
        return json::parseObject(runTask(client.send(path, "POST", body(change),
                                                     {.contentType = "application/json", .companyID = "c-greenline",
                                                      .idempotencyKey = key}))
                                     .body);
    }
    // Without a revision the reply holds the whole data, which records() relies on; with the
    // current one it says only that nothing changed.
    static Record sync(APIClient &client, const QString &revision = {})
    {
        return json::parseObject(runTask(client.send("/api/sync?revision=" + revision, "GET", std::nullopt,
                                                     {.companyID = "c-greenline"}))
                                     .body);
    }
    // Makes a full sync for each call, so it sees what the service holds now, and needs a client
    // whose session is open.
    static QJsonArray records(APIClient &client, const QString &module, const QString &key, const QString &value)
    {
        QJsonArray found;
        for (const QJsonValue &record : json::lookup(sync(client).value("data"), module).toArray())
            if (json::text(record.toObject().value(key)) == value)
                found.append(record);
        return found;
    }
    // The files of the trial folder but the kept file and its lock.
    QStringList otherFiles() const
    {
        // Hidden files are listed too, so that a temporary file with a leading dot would not go
        // unnoticed.
        QStringList files = QDir(trial->path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("service-data.json"));
        files.removeAll(QStringLiteral("service-data.json.lock"));
        return files;
    }
    QByteArray keptBytes() const
    {
        QFile file(kept);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the service, so it is destroyed after it: the folder is removed only once
    // the process that uses it has been dealt with.
    std::unique_ptr<QTemporaryDir> trial;
    QString kept;
    StandinProcess service;
};

// Stopped as scripts/run stops it, or killed: the next start continues where
// the last ended. The session opened, the site lease given on a download (a
// GET), the confirmed command and its reply, and the company's revision are
// all still the service's: the client's cookie still signs in, a repeat of
// the command gets its first answer, and a command linking to it lands on its
// record. The file is private and nothing is left beside it.
TEST_F(StandinKeptData, ChangesSessionsLeasesAndRepliesOutliveAStopOrAKill)
{
    // SIGTERM lets the service end in order, while SIGKILL gives it no chance to write anything.
    // What survives the second must have been written before each answer left.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "stopped" : "killed");
        newTrial();
        ASSERT_TRUE(start()) << service.errors().toStdString();
        EXPECT_THAT(service.errors().toStdString(), HasSubstr("starting from the sample data"));
        std::unique_ptr<APIClient> first = client();
        signIn(*first);
        // The commands below have to name this lease. It was handed out by a GET, so a service
        // that kept its data only after a POST would lose it.
        const QString lease = json::text(json::lookup(
            json::parseObject(runTask(first->send("/api/offline/bootstrap?project=p-kings-park", "GET", std::nullopt,
                                                  {.companyID = "c-greenline"}))
                                  .body)
                .value("lease"),
            "id"));
        const Record command{{"version", 1},           {"id", "sub-diary"},
                             {"entity", "diaries"},    {"lease_id", lease},
                             {"project_id", "p-kings-park"}, {"dependencies", QJsonArray()},
                             {"record", Record{{"notes", "Kept across runs"}}}};
        // The whole reply is held on to, because the repeat after the restart must return exactly
        // the same one.
        const Record confirmed = send(*first, "/api/offline/commands", command, "kept-diary");
        const QString diaryID = json::text(json::lookup(confirmed.value("result"), "id"));
        // Read after the command, so this revision already includes the new diary.
        const QString revision = json::text(sync(*first).value("revision"));

        ASSERT_TRUE(restart(signal)) << service.errors().toStdString();
        EXPECT_THAT(service.errors().toStdString(), HasSubstr("continuing from the data kept in"));
        std::unique_ptr<APIClient> second = client();
        // One request shows two things: the old cookie is still accepted, and the revision from
        // before the restart is still the current one.
        const Record current = sync(*second, revision);
        EXPECT_EQ(current.value("changed"), false) << "the same revision, the same session";
        EXPECT_EQ(send(*second, "/api/offline/commands", command, "kept-diary"), confirmed);
        // The repeated command was answered from the kept reply and not carried out again;
        // otherwise there would be two such diaries.
        EXPECT_EQ(records(*second, "diaries", "notes", "Kept across runs").size(), 1);
        // "local:sub-diary" refers to the earlier command by its id, not to a record. To put the
        // diary's real id in its place, the restarted service must still know which record that
        // command made.
        const Record linked = send(*second, "/api/offline/commands",
                                   {{"version", 1},
                                    {"id", "sub-task"},
                                    {"entity", "tasks"},
                                    {"lease_id", lease},
                                    {"project_id", "p-kings-park"},
                                    {"dependencies", QJsonArray{"sub-diary"}},
                                    {"record", Record{{"name", "Linked across runs"}, {"diary_id", "local:sub-diary"}}}},
                                   "kept-task");
        EXPECT_EQ(json::text(json::lookup(linked.value("result"), "diary_id")), diaryID);

        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &status), 0);
        // The mask leaves only the permission bits; 0600 lets the owner read and write, and nobody
        // else.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(otherFiles(), QStringList());
    }
}

// A kept file the service cannot use is moved aside whole, said on stderr,
// and the service starts from its sample data, which it keeps from then on.
TEST_F(StandinKeptData, AnUnusableFileIsMovedAsideAndTheServiceStartsFromItsSamples)
{
    // Each case stops the reading at a different stage: text that does not parse, JSON that is not
    // an object, an object of another format, and the right format with parts of its store
    // missing. The reason is a piece of the message expected on stderr for that stage.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"cut short", R"({"format": 1, "scale": 0, "store": {"compa)", "JSON"},
        {"not an object", "[1, 2]", "no JSON object"},
        {"another format", R"({"format": 2})", "not data this service keeps"},
        {"incomplete", R"({"format": 1, "scale": 0, "store": {"companies": []}})", "missing"},
        {"empty", "", "JSON"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newTrial();
        {
            // The block closes the file, so that the bytes are on disk before the service starts
            // and reads them.
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        }
        ASSERT_TRUE(start()) << service.errors().toStdString();
        const std::string said = service.errors().toStdString();
        EXPECT_THAT(said, HasSubstr("cannot be used"));
        EXPECT_THAT(said, HasSubstr(c.reason));
        EXPECT_THAT(said, HasSubstr("the service starts from its sample data"));
        const QStringList aside = otherFiles();
        ASSERT_EQ(aside.size(), 1);
        // Only the beginning of the name is fixed, so the whole name is taken from the folder and
        // then looked for in the message.
        EXPECT_TRUE(aside[0].startsWith("service-data.json.unreadable-")) << aside[0].toStdString();
        EXPECT_THAT(said, HasSubstr(trial->filePath(aside[0]).toStdString()));
        QFile moved(trial->filePath(aside[0]));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), c.bytes);

        std::unique_ptr<APIClient> member = client();
        signIn(*member);
        EXPECT_EQ(records(*member, "tasks", "id", "t-1").size(), 1);
        member.reset();
        ASSERT_TRUE(restart(SIGTERM)) << service.errors().toStdString();
        EXPECT_THAT(service.errors().toStdString(), HasSubstr("continuing from the data kept in"));
        // Still just the one file set aside: the second start accepted what the first had written
        // in its place.
        EXPECT_EQ(otherFiles().size(), 1);
    }
}

// --fresh starts from the sample data again and replaces what was kept, so
// the next start continues from the fresh data.
TEST_F(StandinKeptData, FreshStartsAgainFromTheSampleData)
{
    newTrial();
    ASSERT_TRUE(start()) << service.errors().toStdString();
    std::unique_ptr<APIClient> member = client();
    signIn(*member);
    send(*member, "/api/data", {{"action", "save"}, {"entity", "tasks"}, {"record", Record{{"id", "t-1"}, {"name", "Changed"}}}},
         "fresh-1");

    ASSERT_TRUE(restart(SIGTERM, {"--fresh"})) << service.errors().toStdString();
    EXPECT_THAT(service.errors().toStdString(), HasSubstr("starting from the sample data"));
    member = client();
    // The keychain still offers the old cookie for this origin, so the 401 comes from the service,
    // which no longer knows the session.
    EXPECT_EQ(statusOf(member->send("/api/sync", "GET", std::nullopt, {.companyID = "c-greenline"})), 401)
        << "the session went with the data";
    signIn(*member);
    EXPECT_EQ(records(*member, "tasks", "name", "Changed").size(), 0);

    ASSERT_TRUE(restart(SIGTERM)) << service.errors().toStdString();
    EXPECT_THAT(service.errors().toStdString(), HasSubstr("continuing from the data kept in"));
    // No sign-in this time: the session opened after the fresh start was kept along with the fresh
    // data.
    member = client();
    EXPECT_EQ(records(*member, "tasks", "name", "Changed").size(), 0);
    // Shows that t-1 is there under another name, so the zero above does not come from missing
    // data.
    EXPECT_EQ(records(*member, "tasks", "id", "t-1").size(), 1);
}

// The scale is part of the kept data: a start without --scale continues it,
// one with another scale is refused until --fresh starts again at that scale.
// A second service never takes a file another one has. A refusal leaves the
// kept file as it was.
TEST_F(StandinKeptData, KeepsItsScaleAndRefusesWhatWouldLoseTheKeptData)
{
    newTrial();
    ASSERT_TRUE(start({"--scale", "20"})) << service.errors().toStdString();
    std::unique_ptr<APIClient> member = client();
    signIn(*member);
    // The sample's own tasks plus the 20 added ones; the counts below are measured against this
    // sum.
    const int scaled = int(json::lookup(sync(*member).value("data"), "tasks").toArray().size());

    // Started while the first service is still running on the same kept file, so it is the file
    // being in use that refuses it, not its scale.
    StandinProcess second;
    EXPECT_FALSE(second.start({"--keep", kept}));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_THAT(second.errors().toStdString(), HasSubstr("another stand-in service is using it"));

    ASSERT_TRUE(restart(SIGTERM)) << service.errors().toStdString();
    member = client();
    EXPECT_EQ(json::lookup(sync(*member).value("data"), "tasks").toArray().size(), scaled);
    // The service writes the file before it answers, so after the sync above the file is settled
    // and can be compared later.
    const QByteArray before = keptBytes();
    // Without this stop the next start would be refused because the file is in use, and the
    // refusal over the scale would never be reached.
    service.stop();
    EXPECT_FALSE(start({"--scale", "5"}));
    EXPECT_EQ(service.exitCode(), 1);
    EXPECT_THAT(service.errors().toStdString(), HasSubstr("holds 20 added tasks, not 5"));
    EXPECT_THAT(service.errors().toStdString(), HasSubstr("--fresh"));
    EXPECT_EQ(keptBytes(), before);

    ASSERT_TRUE(start({"--scale", "5", "--fresh"})) << service.errors().toStdString();
    member = client();
    signIn(*member);
    // The sample's own tasks are in both counts, so only the added ones differ: 20 before and 5
    // now, which is 15 fewer.
    EXPECT_EQ(json::lookup(sync(*member).value("data"), "tasks").toArray().size(), scaled - 15);
}

// A trial run killed outright (scripts/run ended with SIGKILL) takes its
// service with it, so the next run is not refused the kept data by a service
// nobody can reach any more.
TEST_F(StandinKeptData, EndsWithTheRunThatStartedIt)
{
    newTrial();
    const QString ready = trial->filePath(QStringLiteral("ready"));
    QProcess run; // stands for scripts/run: a shell that starts the service and waits
    // After -c the shell takes the next arguments as $0, $1 and $2: the program, the ready file
    // and the kept file. The service runs in the background and the shell waits, so the shell
    // stays alive as its parent; run in the foreground, a shell may replace itself with the
    // program, and the signal would then hit the service directly.
    run.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"), QStringLiteral("\"$0\" --with-parent --quiet --ready-file \"$1\" --keep \"$2\" & wait"),
               QStringLiteral(TARVEL_STANDIN_EXECUTABLE), ready, kept});
    ASSERT_TRUE(run.waitForStarted());
    // The service must be up before its parent is killed, or there would be no running service
    // whose end could be seen.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }, 30000)) << run.readAllStandardError().toStdString();
    ::kill(pid_t(run.processId()), SIGKILL);
    ASSERT_TRUE(run.waitForFinished(10000));

    // The lock goes with the service; the next run then continues from the kept data.
    EXPECT_TRUE(waitUntil([&] { return start(); }, 30000)) << service.errors().toStdString();
    // The start above is tried again until it succeeds, because the orphaned service may need a
    // moment to end and give up the lock.
    EXPECT_THAT(service.errors().toStdString(), HasSubstr("continuing"));
}

// What each area keeps comes back whole: a service started over the data
// another one kept, which writes the file again when what it restored saves
// otherwise, leaves it as it was, byte for byte.
TEST(StandinKeptState, EveryAreaComesBackAsItWasKept)
{
    setCurrentKeychain(std::make_shared<MemoryKeychain>());
    QTemporaryDir trial;
    const QString kept = trial.filePath("service-data.json");
    const auto bytes = [&kept] {
        QFile file(kept);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray written;
    {
        // The block ends the first service before the second one opens the same file; two services
        // cannot have it at once.
        standin::Service first({.keptFile = kept});
        ASSERT_TRUE(trustCertificateFile(first.certificatePath()));
        APIClient client(APIClient::validateOrigin(first.origin()), std::nullopt, "pellard_session");
        // A refused request throws and ends the test, so each step below has really changed
        // something. An empty key means the request goes without an idempotency key.
        const auto post = [&](const QString &path, const Record &change, const QString &key = {}) {
            runTask(client.send(path, "POST", body(change),
                                {.contentType = "application/json", .companyID = "c-greenline",
                                 .idempotencyKey = key.isEmpty() ? std::nullopt : std::optional(key)}));
        };
        post("/api/sign-in", {{"email", "manager@greenline.example"},
                              {"password", "greenline-manager-24"},
                              {"access_id", "a-manager-greenline"}});
        post("/api/commercial", {{"action", "customer"}, {"data", Record{{"name", "Kept customer"}}}}, "kept-customer");
        post("/api/account", {{"action", "signup"},
                              {"data", Record{{"name", "Kept Person"},
                                              {"email", "kept.person@example.com"},
                                              {"company", "Kept Gardens"},
                                              {"password", "a-long-kept-password"},
                                              {"terms", true}}}});
        post("/api/worker", {{"action", "login"},
                             {"record", Record{{"email", "ava.brooks@greenline.example"},
                                               {"password", "greenline-worker-24"},
                                               {"site", "p-kings-park"}}}});
        // Nothing is posted to field work here: the read alone makes the service keep something
        // for that area, as the list of filled members below expects.
        runTask(client.send("/api/field-work", "GET", std::nullopt, {.companyID = "c-greenline"}));
        // A form body written by hand: each part starts with the boundary, an empty line divides
        // its headers from its content, and the last boundary ends in two dashes. The photo begins
        // with bytes that are not valid UTF-8, so its content has to be kept as binary and not as
        // text.
        const QByteArray photo = "--kept\r\nContent-Disposition: form-data; name=\"project_id\"\r\n\r\np-kings-park\r\n"
                                 "--kept\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\nKept photo\r\n"
                                 "--kept\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"kept.jpg\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\n\xff\xd8 kept bytes\r\n--kept--\r\n";
        runTask(client.send("/api/photo", "POST", photo,
                            {.contentType = "multipart/form-data; boundary=kept", .companyID = "c-greenline",
                             .idempotencyKey = "kept-photo"}));
        // Read while the first service is still running: every change is in the file before its
        // answer arrives, so nothing depends on an orderly end.
        written = bytes();
    }
    const Record areas = json::parseObject(written).value("areas").toObject();
    const struct {
        const char *area;
        const char *member;
    } filled[] = {{"records", "kept"},     {"photos", "uploaded"}, {"commercial", "companies"}, {"commercial", "kept"},
                  {"account", "verify"},   {"worker", "sessions"}, {"worker", "workers"},       {"worker", "field"},
                  {"field-work", "companies"}};
    // Checks that each area really held something. An area that was empty before and after would
    // compare equal and prove nothing.
    for (const auto &f : filled) {
        const QJsonValue value = json::lookup(areas.value(f.area), f.member);
        EXPECT_TRUE((value.isObject() && !value.toObject().isEmpty()) || (value.isArray() && !value.toArray().isEmpty()))
            << f.area << " " << f.member;
    }

    // Building the service is the whole step: it restores the kept data, and the file is then read
    // again to see whether that altered it.
    const standin::Service second({.keptFile = kept});
    const Record before = json::parseObject(written);
    const Record after = json::parseObject(bytes());
    QStringList changed;
    // Comparing area by area lets a failure name what changed. Only the areas kept at first are
    // visited; an added one would show in the comparison of all bytes at the end.
    for (const QString &area : areas.keys())
        if (json::lookup(after.value("areas"), area) != areas.value(area))
            changed.append(area);
    if (after.value("store") != before.value("store"))
        changed.append("the store");
    EXPECT_EQ(changed.join(", ").toStdString(), "");
    EXPECT_TRUE(bytes() == written);
}

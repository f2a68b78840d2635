#include "foundation/transport/api_client.h"
#include "foundation/transport/configured_origin.h"
#include "foundation/transport/origin_redirect_policy.h"
#include "foundation/transport/query.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "standin_service.h"
#include "support/test_support.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using standin::HeaderList;
using standin::ScriptedReply;

namespace {

const QString workspaceUnreachable = QStringLiteral("Cannot reach your workspace. Check your connection and retry.");
const QString accountUnreachable = QStringLiteral("Cannot reach Pellard Tarvel. Check your connection and try again.");
const QString changeUnconfirmed = QStringLiteral(
    "The server has not confirmed this change. Your draft is retained. Retry the same submission when connected.");
const QString invalidRequest = QStringLiteral("Invalid workspace request.");

// The error a request fails with; a success or another exception fails the test.
TarvelError failureOf(QCoro::Task<APIReply> task)
{
    try {
        const APIReply reply = runTask(std::move(task));
        ADD_FAILURE() << "succeeded with " << reply.body.toStdString();
    } catch (const TarvelError &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "failed with " << error.what();
    }
    return TarvelError::message(QString());
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // free again once the server is gone
}

QList<QByteArray> names(const QStringList &list)
{
    QList<QByteArray> result;
    for (const QString &name : list)
        result.append(name.toUtf8());
    return result;
}

class APIClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCurrentKeychain(keychain);
        ASSERT_TRUE(trustCertificateFile(service.certificatePath()));
    }

    std::unique_ptr<APIClient> makeClient(const QString &originText, const QString &cookieName = "pellard_session",
                                          std::optional<QString> key = std::nullopt)
    {
        return std::make_unique<APIClient>(APIClient::validateOrigin(originText), key, cookieName);
    }
    std::unique_ptr<APIClient> makeClient() { return makeClient(service.origin()); }
    QString account() const { return QStringLiteral("session:") + service.origin(); }
    standin::LoggedRequest lastRequest() const
    {
        const auto requests = service.requests();
        return requests.isEmpty() ? standin::LoggedRequest{} : requests.last();
    }

    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    standin::Service service;
};

} // namespace

TEST(APIClientOrigin, ServerAddressRule)
{
    const QStringList accepted{"https://work.example", "https://work.example/", "https://work.example:8443",
                               "https://127.0.0.1:9443/", "https://[::1]:9443"};
    for (const QString &text : accepted) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(APIClient::validateOrigin(text).toString(), text);
    }

    const QStringList refused{"",
                              "work.example",
                              "http://work.example",
                              "HTTPS://work.example",
                              "Https://work.example",
                              "https://",
                              "https:///",
                              "https:work.example",
                              "https://work.example/api",
                              "https://work.example//",
                              "https://work.example?",
                              "https://work.example/?tenant=1",
                              "https://work.example#",
                              "https://work.example/#top",
                              "https://anna@work.example",
                              "https://@work.example",
                              "https://anna:secret@work.example",
                              "https://work.example:99999",
                              "https://work.example:0",
                              "https://work example"};
    for (const QString &text : refused) {
        SCOPED_TRACE(text.toStdString());
        try {
            APIClient::validateOrigin(text);
            ADD_FAILURE() << "accepted";
        } catch (const TarvelError &error) {
            EXPECT_FALSE(error.isHttp());
            EXPECT_EQ(error.errorDescription(),
                      QStringLiteral("Use an HTTPS server address without a path, password or query."));
        }
    }
}

TEST(OriginRedirectPolicy, ComparesSchemeHostAndPortAsOptionalValues)
{
    struct Case {
        QUrl from;
        QUrl to;
        bool allowed;
    };
    const Case cases[] = {
        {QUrl("https://a.example/api/x"), QUrl("https://a.example/api/y?z=1"), true},
        {QUrl("https://a.example:8443/api/x"), QUrl("https://a.example:8443/other"), true},
        {QUrl("https://a.example/api/x"), QUrl("https://a.example:443/api/x"), false}, // explicit default port
        {QUrl("https://a.example/api/x"), QUrl("https://b.example/api/x"), false},
        {QUrl("https://a.example/api/x"), QUrl("http://a.example/api/x"), false},
        {QUrl("https://a.example:8443/"), QUrl("https://a.example:9443/"), false},
        {QUrl(), QUrl(), true}, // both absent
        {QUrl("https://a.example/"), QUrl(), false},
        {QUrl("/api/x"), QUrl("/api/y"), true}, // no scheme, host or port on either side
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from.toString() + " -> " + c.to.toString()).toStdString());
        EXPECT_EQ(OriginRedirectPolicy::allowsRedirect(c.from, c.to), c.allowed);
    }
}

TEST_F(APIClientTest, EncodedQueryValuesArriveUnchanged)
{
    const QString value = QStringLiteral("r 42&next=1+2#top/é?");
    const QString path = QStringLiteral("/api/sync?revision=") + encodeQueryValue(value);
    auto client = makeClient();
    failureOf(client->send(path, "GET")); // no session: 401
    const auto request = lastRequest();
    EXPECT_EQ(request.target, path.toUtf8());
    EXPECT_EQ(request.query().queryItemValue("revision", QUrl::FullyDecoded), value);
}

TEST_F(APIClientTest, CookieAccountDefaultsToTheOriginTextAndLoadsTheStoredCookie)
{
    const QString withSlash = service.origin() + "/";
    keychain->save("one", account());
    keychain->save("two", "session:" + withSlash);
    keychain->save("\xff\xfe", "worker-session:" + service.origin()); // not UTF-8

    const auto plain = makeClient();
    EXPECT_EQ(plain->key(), account());
    EXPECT_EQ(plain->cookie(), QString("one"));

    const auto slashed = makeClient(withSlash);
    EXPECT_EQ(slashed->key(), "session:" + withSlash);
    EXPECT_EQ(slashed->cookie(), QString("two"));

    const auto worker = makeClient(service.origin(), "pellard_worker_session", "worker-session:" + service.origin());
    EXPECT_EQ(worker->key(), "worker-session:" + service.origin());
    EXPECT_FALSE(worker->hasSession());

    plain->clearSession();
    EXPECT_FALSE(plain->hasSession());
    EXPECT_FALSE(keychain->items().contains(account()));
}

TEST_F(APIClientTest, PathsOutsideTheAPIFailBeforeAnythingIsSent)
{
    const QStringList paths{"api/auth", "//api/auth", "/api", "/api?x=1", "/apiauth", "", "//127.0.0.1:1/api/x",
                            "https://127.0.0.1/api/auth", "/api/../admin", "/api/./../admin/x", "/api/..",
                            "/api/%2e%2e/admin", "/api/%2E%2E/%2e%2e/admin", "/api/x/%2e%2e/%2e%2e/admin",
                            "/api/%252e%252e%252fadmin", "/api/..;/admin"};
    auto client = makeClient();
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const TarvelError error = failureOf(client->send(path, "GET"));
        EXPECT_FALSE(error.isHttp());
        EXPECT_EQ(error.errorDescription(), invalidRequest);
    }
    EXPECT_TRUE(service.requests().isEmpty());

    // Dot segments that stay under "/api/" are resolved and sent resolved.
    failureOf(client->send("/api/records/../sync", "GET"));
    EXPECT_EQ(lastRequest().target, "/api/sync");
}

TEST_F(APIClientTest, HeadersGoFirstInTheirFixedOrder)
{
    struct Case {
        const char *name;
        QString origin;
        std::optional<QString> cookie;
        RequestHeaders headers;
        std::optional<QByteArray> body;
        QStringList expected;
    };
    const QString origin = service.origin();
    const Case cases[] = {
        {"nothing optional", origin, std::nullopt, {}, std::nullopt, {"Origin", "User-Agent", "Accept"}},
        {"origin written with a slash", origin + "/", std::nullopt, {}, std::nullopt,
         {"Origin", "User-Agent", "Accept"}},
        {"cookie only", origin, "c1", {}, std::nullopt, {"Origin", "User-Agent", "Accept", "Cookie"}},
        {"empty company id is still sent", origin, std::nullopt, {std::nullopt, QString("")}, std::nullopt,
         {"Origin", "User-Agent", "Accept", "X-Company-ID"}},
        {"everything", origin, "c2",
         {QString("application/json"), QString("co-1"), QString("key-1"), QString("w-1"), QString("wc-1")},
         QByteArray(R"({"a":1})"),
         {"Origin", "User-Agent", "Accept", "Cookie", "X-Company-ID", "X-Worker-ID", "X-Worker-Company-ID",
          "Idempotency-Key", "Content-Type"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keychain->remove("session:" + c.origin);
        if (c.cookie)
            keychain->save(c.cookie->toUtf8(), "session:" + c.origin);
        auto client = makeClient(c.origin);
        failureOf(client->send("/api/echo", c.body ? "POST" : "GET", c.body, c.headers));

        const auto request = lastRequest();
        const QList<QByteArray> sent = request.headerNames();
        // Qt puts Host first and appends its own connection headers after ours.
        ASSERT_GT(sent.size(), c.expected.size());
        EXPECT_EQ(sent.first(), "Host");
        EXPECT_EQ(sent.mid(1, c.expected.size()), names(c.expected));
        for (const QByteArray &name : sent.mid(1 + c.expected.size()))
            EXPECT_TRUE(QList<QByteArray>({"Content-Length", "Connection", "Accept-Encoding", "Accept-Language"}).contains(name))
                << name.toStdString();

        EXPECT_EQ(request.header("Origin"), service.origin().toUtf8());
        EXPECT_EQ(request.header("User-Agent"), "PellardTarvel-iOS/1.0");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Cookie"), c.cookie ? "pellard_session=" + c.cookie->toUtf8() : QByteArray());
        if (c.headers.idempotencyKey) {
            EXPECT_EQ(request.header("X-Company-ID"), "co-1");
            EXPECT_EQ(request.header("X-Worker-ID"), "w-1");
            EXPECT_EQ(request.header("X-Worker-Company-ID"), "wc-1");
            EXPECT_EQ(request.header("Idempotency-Key"), "key-1");
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            EXPECT_EQ(request.body, *c.body);
        }
    }
}

TEST_F(APIClientTest, SuccessReturnsBodyAndContentType)
{
    struct Case {
        ScriptedReply reply;
        QByteArray body;
        QString contentType;
    };
    const Case cases[] = {
        {{.status = 204}, "", "application/octet-stream"},
        {{.status = 200, .body = "a,b\n1,2\n", .contentType = "text/csv; charset=utf-8"}, "a,b\n1,2\n",
         "text/csv; charset=utf-8"},
        {{.status = 201, .body = R"({"ok":true})", .contentType = "application/json"}, R"({"ok":true})",
         "application/json"},
    };
    auto client = makeClient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.status);
        service.scriptReply("/api/export", c.reply);
        const APIReply reply = runTask(client->send("/api/export", "GET"));
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.contentType, c.contentType);
    }
}

TEST_F(APIClientTest, CookieCaptureOnEveryReply)
{
    struct Case {
        const char *name;
        int status;
        QList<QByteArray> setCookies;
        std::optional<QString> before;
        std::optional<QString> after;
    };
    const Case cases[] = {
        {"new cookie", 200, {"pellard_session=s-new; Path=/; Secure; HttpOnly"}, std::nullopt, "s-new"},
        {"replaced on an error reply", 500, {"pellard_session=s-fresh; Path=/"}, "s-old", "s-fresh"},
        {"deleted on an error reply", 401, {"pellard_session=deleted; Path=/; Max-Age=0"}, "s-old", std::nullopt},
        {"deleted on success", 200, {"pellard_session=deleted"}, "s-old", std::nullopt},
        {"empty value", 200, {"pellard_session=; Path=/"}, "s-old", std::nullopt},
        {"expired", 200, {"pellard_session=s-x; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, "s-old", std::nullopt},
        {"expires in the future", 200, {"pellard_session=s-y; Expires=Fri, 01 Jan 2100 00:00:00 GMT"}, "s-old",
         "s-y"},
        {"another cookie name", 200, {"pellard_worker_session=w-1; Path=/"}, "s-old", "s-old"},
        {"first of several", 200, {"other=1", "pellard_session=s-a", "pellard_session=s-b"}, "s-old", "s-a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keychain->remove(account());
        if (c.before)
            keychain->save(c.before->toUtf8(), account());
        auto client = makeClient();
        ScriptedReply reply{.status = c.status, .body = "{}", .contentType = "application/json"};
        for (const QByteArray &cookie : c.setCookies)
            reply.headers.append({"Set-Cookie", cookie});
        service.scriptReply("/api/auth", reply);
        try {
            runTask(client->send("/api/auth", "GET"));
            EXPECT_EQ(c.status, 200);
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.status(), c.status);
        }
        EXPECT_EQ(client->cookie(), c.after);
        EXPECT_EQ(client->hasSession(), c.after.has_value());
        if (c.after)
            EXPECT_EQ(keychain->items().value(account()), c.after->toUtf8());
        else
            EXPECT_FALSE(keychain->items().contains(account()));
    }
}

TEST_F(APIClientTest, FailedCookieSaveFailsTheRequest)
{
    keychain->save("s-old", account());
    auto client = makeClient();
    keychain->setLocked(true);
    service.scriptReply("/api/auth", {.status = 200, .headers = {{"Set-Cookie", "pellard_session=s-new"}}});
    const TarvelError error = failureOf(client->send("/api/auth", "GET"));
    EXPECT_EQ(error.errorDescription(), QStringLiteral("Secure storage is unavailable. Unlock your device and try again."));
    EXPECT_EQ(client->cookie(), QString("s-old"));
}

TEST_F(APIClientTest, StatusErrors)
{
    const QString signInMissing = QStringLiteral("This server does not yet support this app’s sign-in. Contact "
                                                 "support; changing your password will not fix this.");
    const QString newerService = QStringLiteral("This feature needs a newer workspace service. Contact support to "
                                                "finish the update; your saved work is retained.");
    struct Case {
        QString path;
        QString method;
        ScriptedReply reply;
        QString text;
    };
    const Case cases[] = {
        {"/api/sync", "GET", {.status = 500, .body = R"({"error":"The database is resting."})", .contentType = "application/json"},
         "The database is resting."},
        {"/api/sync", "GET", {.status = 502, .body = "<html>Bad gateway</html>", .contentType = "text/html"},
         "Request failed (502). Please retry."},
        {"/api/sign-in", "POST", {.status = 404, .body = R"({"error":"Gone."})", .contentType = "application/json"},
         signInMissing},
        {"/api/access-link", "POST", {.status = 404}, signInMissing},
        {"/api/sign-in?step=2", "POST", {.status = 404, .body = R"({"error":"Gone."})", .contentType = "application/json"},
         "Gone."},
        {"/api/company-access?company=c-1", "GET", {.status = 404, .body = "Not here", .contentType = "text/plain"},
         newerService},
        {"/api/field-work", "POST", {.status = 404}, newerService},
        {"/api/company-access?company=c-1", "GET",
         {.status = 404, .body = R"({"error":"No such member."})", .contentType = "application/json; charset=utf-8"},
         "No such member."},
        {"/api/company-access", "GET", {.status = 404, .body = "{}", .contentType = "application/json"},
         "Request failed (404). Please retry."},
        {"/api/data", "POST", {.status = 409, .body = R"({"error":["stale"]})", .contentType = "application/json"},
         "Request failed (409). Please retry."},
        {"/api/data", "POST", {.status = 422, .body = R"({"error":""})", .contentType = "application/json"},
         "Request failed (422). Please retry."},
        {"/api/data", "POST", {.status = 400, .body = R"({"error":null})", .contentType = "application/json"},
         "Request failed (400). Please retry."},
    };
    auto client = makeClient();
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path).toStdString());
        service.scriptReply(c.path.section('?', 0, 0), c.reply);
        const TarvelError error = failureOf(client->send(c.path, c.method, c.method == "POST" ? std::optional(QByteArray("{}")) : std::nullopt));
        EXPECT_TRUE(error.isHttp());
        EXPECT_EQ(error.status(), c.reply.status);
        EXPECT_EQ(error.errorDescription(), c.text);
    }
}

TEST_F(APIClientTest, RedirectsAreFollowedOnlyWithinTheOrigin)
{
    const QString port = QString::number(service.port());
    const QByteArray sameOrigin = ("https://127.0.0.1:" + port + "/api/target").toUtf8();
    struct Case {
        QString method;
        int status;
        QByteArray location;
        QByteArray followedAs; // empty: refused
        QByteArray body = {}; // of the redirect reply
        QString refusal = {};
        QByteArray arrivesAt = "/api/target"; // as the service received it
    };
    const Case cases[] = {
        {"GET", 302, "/api/target", "GET"},
        // Escapes in the query are the query's own business.
        {"GET", 302, "/api/target?next=%252e%252e%252fadmin", "GET", {}, {}, "/api/target?next=%252e%252e%252fadmin"},
        {"GET", 307, sameOrigin, "GET"},
        {"POST", 301, "/api/target", "GET"},
        {"POST", 303, sameOrigin, "GET"},
        {"POST", 307, "/api/target", "POST"},
        {"POST", 308, sameOrigin, "POST"},
        {"GET", 301, ("https://localhost:" + port + "/api/target").toUtf8(), ""},
        {"GET", 302, ("https://127.0.0.1:" + QString::number(closedPort()) + "/api/target").toUtf8(), ""},
        {"GET", 308, ("http://127.0.0.1:" + port + "/api/target").toUtf8(), ""},
        {"POST", 307, "https://elsewhere.example/api/target", "", R"({"error":"This workspace has moved."})",
         "This workspace has moved."},
        // Within the origin, but out of the API: every hop keeps the path rule
        // of the first request, so the session cookie never goes there.
        {"GET", 302, "/api/../admin/secret", ""},
        {"GET", 302, "/admin/secret", ""},
        {"GET", 301, "/apisecret", ""},
        {"POST", 307, ("https://127.0.0.1:" + port + "/admin/secret").toUtf8(), ""},
        {"GET", 302, "/api/%2e%2e/admin/secret", ""},
        {"GET", 307, "/api/%2E%2E%2Fadmin/secret", ""},
        {"GET", 302, "target/../../admin", ""},
        // A backslash, written or encoded, separates segments too.
        {"GET", 302, "/api/..%5cadmin", ""},
        {"GET", 302, "/api/..%5Cadmin", ""},
        {"GET", 307, "/api/%2e%2e%5cadmin", ""},
        {"GET", 302, "/api/..\\admin", ""},
        {"GET", 302, "/api/x/..%255cadmin", ""},
        {"GET", 302, "/api/..%252fadmin", ""},
        // An escape left after one decoding is refused, whatever it spells.
        {"GET", 302, "/api/%252e%252e%252fadmin", ""},
        {"GET", 307, "/api/%252e%252e/admin", ""},
        {"GET", 302, "/api/%2541dmin", ""},
        // A dot segment ends at ";" too.
        {"GET", 302, "/api/..;/admin", ""},
        {"POST", 307, "/api/..;v=1/admin", ""},
        {"GET", 302, "/api/x/.;/..;/admin", ""},
        // A hop that names a user, even an empty one, on the origin itself.
        {"GET", 302, ("https://x@127.0.0.1:" + port + "/api/target").toUtf8(), ""},
        {"GET", 302, ("https://@127.0.0.1:" + port + "/api/target").toUtf8(), ""},
        {"POST", 307, ("https://x:y@127.0.0.1:" + port + "/api/target").toUtf8(), ""},
        {"GET", 302, ("//x@127.0.0.1:" + port + "/api/target").toUtf8(), ""},
    };
    keychain->save("held", account());
    auto client = makeClient();
    const QByteArray sent = R"({"a":1})";
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + QString::number(c.status) + " " + c.location).toStdString());
        service.clearRequests();
        service.clearScripts();
        service.scriptReply("/api/moved", {.status = c.status, .body = c.body, .contentType = c.body.isEmpty() ? "" : "application/json",
                                           .headers = {{"Location", c.location}}});
        service.scriptReply("/api/target", {.status = 200, .body = "arrived", .contentType = "text/plain"});
        const std::optional<QByteArray> body = c.method == "POST" ? std::optional(sent) : std::nullopt;
        const RequestHeaders headers{.contentType = body ? std::optional<QString>("application/json") : std::nullopt};
        auto send = [&] { return client->send("/api/moved", c.method, body, headers); };
        if (c.followedAs.isEmpty()) {
            const TarvelError error = failureOf(send());
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.errorDescription(),
                      c.refusal.isEmpty() ? QStringLiteral("Request failed (%1). Please retry.").arg(c.status) : c.refusal);
            EXPECT_EQ(service.requests().size(), 1);
            continue;
        }
        EXPECT_EQ(runTask(send()).body, "arrived");
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 2);
        const standin::LoggedRequest &target = requests[1];
        EXPECT_EQ(target.method, c.followedAs);
        EXPECT_EQ(target.target, c.arrivesAt);
        EXPECT_EQ(target.header("Origin"), service.origin().toUtf8());
        EXPECT_EQ(target.header("Cookie"), "pellard_session=held");
        EXPECT_EQ(target.body, c.followedAs == "POST" ? sent : QByteArray());
        EXPECT_EQ(target.hasHeader("Content-Type"), c.followedAs == "POST");
    }

    // A cookie set by a hop that is refused never replaces the session; one
    // set on the reply a followed redirect leads to does.
    for (const QByteArray &location : {QByteArray("/api/..%5cadmin"), QByteArray("https://elsewhere.example/api/x")}) {
        SCOPED_TRACE(location.toStdString());
        service.clearScripts();
        service.scriptReply("/api/moved", {.status = 302, .headers = {{"Location", location},
                                                                      {"Set-Cookie", "pellard_session=forged; Path=/"}}});
        EXPECT_EQ(failureOf(client->send("/api/moved", "GET")).status(), 302);
        EXPECT_EQ(client->cookie(), std::optional<QString>("held"));
        EXPECT_EQ(keychain->items().value(account()), "held");
    }
    service.clearScripts();
    service.scriptReply("/api/moved", {.status = 302, .headers = {{"Location", "/api/target"}}});
    service.scriptReply("/api/target", {.status = 200, .body = "arrived", .contentType = "text/plain",
                                        .headers = {{"Set-Cookie", "pellard_session=renewed; Path=/"}}});
    EXPECT_EQ(runTask(client->send("/api/moved", "GET")).body, "arrived");
    EXPECT_EQ(client->cookie(), std::optional<QString>("renewed"));
    client->clearSession();
    keychain->save("held", account());
    client = makeClient();

    // A chain without end, even within the origin, is a failed transfer.
    service.clearRequests();
    service.scriptReply("/api/moved", {.status = 302, .headers = {{"Location", "/api/moved"}}, .times = ScriptedReply::always});
    EXPECT_EQ(failureOf(client->send("/api/moved", "GET")).errorDescription(), workspaceUnreachable);
    EXPECT_EQ(service.requests().size(), 17);
}

TEST_F(APIClientTest, TransportFailuresAreWordedByPathAndMethod)
{
    struct Case {
        QString path;
        QString method;
        bool dropped; // else the port is closed
        QString text;
    };
    const Case cases[] = {
        {"/api/sync", "GET", true, workspaceUnreachable},
        {"/api/data", "POST", true, changeUnconfirmed},
        {"/api/account", "POST", true, accountUnreachable},
        {"/api/sign-in", "POST", false, accountUnreachable},
        {"/api/access-link", "GET", false, accountUnreachable},
        {"/api/account?step=2", "GET", false, workspaceUnreachable},
        {"/api/data", "PUT", false, changeUnconfirmed},
    };
    auto live = makeClient();
    auto unreachable = makeClient("https://127.0.0.1:" + QString::number(closedPort()));
    for (const Case &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path).toStdString());
        // Qt resends a request whose connection dropped, so the drop applies to every attempt.
        service.clearScripts();
        service.scriptReply("*", {.drop = true, .times = ScriptedReply::always});
        APIClient &client = c.dropped ? *live : *unreachable;
        const std::optional<QByteArray> body = c.method == "GET" ? std::nullopt : std::optional(QByteArray("{}"));
        const TarvelError error = failureOf(client.send(c.path, c.method, body));
        EXPECT_FALSE(error.isHttp());
        EXPECT_EQ(error.errorDescription(), c.text);
    }
}

TEST_F(APIClientTest, TransferLimitsEndSlowReplies)
{
    const TransferLimits limits[] = {{200ms, 10s}, {10s, 300ms}}; // idle, then whole
    auto client = makeClient();
    for (const TransferLimits &limit : limits) {
        SCOPED_TRACE(limit.idle.count());
        client->setTransferLimits(limit);
        // On a loaded machine the limit can end the request before it reaches
        // the stand-in (the TLS handshake alone may outlast it): the hold then
        // was never taken, and must not be left for the next case's request,
        // which would find its gate open and get the service's own answer.
        const auto gate = std::make_shared<standin::ReleaseGate>();
        service.scriptReply("/api/sync", {.gate = gate, .times = ScriptedReply::always});
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(failureOf(client->send("/api/sync", "GET")).errorDescription(), workspaceUnreachable);
        EXPECT_LT(clock.elapsed(), 8000); // well before the other, ten-second limit, even on a loaded machine
        service.clearScripts();
        gate->open();
    }
}

// Sends a GET of the kind and notes when it has ended, however it ended.
static QCoro::Task<void> sendUntilEnded(APIClient *client, Transfer kind, bool *ended)
{
    try {
        co_await client->send("/api/sync", "GET", std::nullopt, {}, kind);
    } catch (...) {
    }
    *ended = true;
}

TEST_F(APIClientTest, EachKindOfRequestIsBoundByItsOwnLimits)
{
    // One kind at a time gets a short limit; a request of that kind ends on a
    // reply that never comes, one of another kind keeps waiting.
    const Transfer kinds[] = {Transfer::Standard, Transfer::Sync, Transfer::SyncBulk};
    for (const Transfer kind : kinds) {
        SCOPED_TRACE(int(kind));
        auto client = makeClient();
        client->setTransferLimits({60s, 60s});
        client->setTransferLimits(kind, {200ms, 60s});
        const Transfer other = kind == Transfer::Sync ? Transfer::SyncBulk : Transfer::Sync;
        const auto gate = std::make_shared<standin::ReleaseGate>();
        service.scriptReply("/api/sync", {.gate = gate, .times = 2});
        bool otherEnded = false;
        QCoro::Task<void> waiting = sendUntilEnded(client.get(), other, &otherEnded);
        ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
        EXPECT_EQ(failureOf(client->send("/api/sync", "GET", std::nullopt, {}, kind)).errorDescription(),
                  workspaceUnreachable);
        EXPECT_FALSE(otherEnded);
        gate->open();
        runTask(std::move(waiting));
        service.clearScripts();
    }
}

// Each kind of request takes a reply up to its byte limit; one beyond it, in
// its announced length or in what arrives, fails as an invalid response and
// leaves nothing behind: no body, no cookie.
TEST_F(APIClientTest, RepliesBeyondTheirKindsByteLimitAreRefused)
{
    const QString invalidResponse = QStringLiteral("The server returned an invalid response.");
    const Transfer kinds[] = {Transfer::Standard, Transfer::Sync, Transfer::SyncBulk};
    constexpr qint64 limit = 256 * 1024;
    for (const Transfer kind : kinds) {
        SCOPED_TRACE(int(kind));
        keychain->save("held", account());
        auto client = makeClient();
        client->setTransferLimits({60s, 60s, 64 * 1024 * 1024});
        client->setTransferLimits(kind, {60s, 60s, limit});
        const Transfer other = kind == Transfer::Sync ? Transfer::SyncBulk : Transfer::Sync;
        const HeaderList cookie{{"Set-Cookie", "pellard_session=s-new; Path=/"}};
        for (const qint64 size : {limit + 1, 4 * limit, 40 * limit}) {
            SCOPED_TRACE(size);
            service.scriptReply("/api/sync", {.status = 200, .body = QByteArray(size, 'x'), .contentType = "text/plain",
                                              .headers = cookie});
            EXPECT_EQ(failureOf(client->send("/api/sync", "GET", std::nullopt, {}, kind)).errorDescription(),
                      invalidResponse);
            EXPECT_EQ(client->cookie(), std::optional<QString>("held"));
        }
        // An error reply is bound the same way.
        service.scriptReply("/api/sync", {.status = 500, .body = QByteArray(2 * limit, ' '), .contentType = "text/plain"});
        EXPECT_EQ(failureOf(client->send("/api/sync", "GET", std::nullopt, {}, kind)).errorDescription(), invalidResponse);
        // At the limit, and for another kind beyond it, the reply arrives whole.
        service.scriptReply("/api/sync", {.status = 200, .body = QByteArray(limit, 'y'), .contentType = "text/plain"});
        EXPECT_EQ(runTask(client->send("/api/sync", "GET", std::nullopt, {}, kind)).body.size(), limit);
        service.scriptReply("/api/sync", {.status = 200, .body = QByteArray(4 * limit, 'z'), .contentType = "text/plain",
                                          .headers = cookie});
        EXPECT_EQ(runTask(client->send("/api/sync", "GET", std::nullopt, {}, other)).body.size(), 4 * limit);
        EXPECT_EQ(client->cookie(), std::optional<QString>("s-new"));
        service.clearScripts();
    }
}

// A reply beyond its limit is cut off where it passes the limit, however
// busy the window's thread is meanwhile: of a reply 64 times the limit, with
// or without its length announced, the service gets little more than the
// limit into the connection (what the connection holds itself is the rest).
// A reply of exactly the limit still arrives whole.
TEST_F(APIClientTest, RepliesStopBeingReadAtTheirLimit)
{
    constexpr qint64 limit = 8 * 1024 * 1024;
    constexpr qint64 connectionHolds = 16 * 1024 * 1024; // socket buffers of both ends, and more
    auto client = makeClient();
    client->setTransferLimits(Transfer::SyncBulk, {60s, 60s, limit});
    const auto bulk = [&] { return client->send("/api/sync", "GET", std::nullopt, {}, Transfer::SyncBulk); };
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "announced" : "chunked");
        auto stream = std::make_shared<standin::StreamedBody>(64 * limit, announced);
        service.scriptReply("/api/sync", {.status = 200, .contentType = "application/json", .stream = stream});
        QCoro::Task<APIReply> task = bulk();
        ASSERT_TRUE(waitUntil([&] { return stream->written > 0 || stream->ended; }));
        // The window's thread busy, as while it draws a large screen: a client
        // that reads on regardless lets the service write on past the bound.
        const QDeadlineTimer busy(2000);
        while (stream->written < limit + connectionHolds && !busy.hasExpired())
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(failureOf(std::move(task)).errorDescription(), QStringLiteral("The server returned an invalid response."));
        ASSERT_TRUE(waitUntil([&] { return stream->ended.load(); }));
        EXPECT_LT(stream->written, limit + connectionHolds);

        stream = std::make_shared<standin::StreamedBody>(limit, announced);
        service.scriptReply("/api/sync", {.status = 200, .contentType = "application/json", .stream = stream});
        EXPECT_EQ(runTask(bulk()).body, QByteArray(limit, 'x'));
    }
}

TEST_F(APIClientTest, AbandonedRequestsThrowCancelled)
{
    const std::function<void(std::unique_ptr<APIClient> &)> abandon[] = {
        [](std::unique_ptr<APIClient> &client) { client->cancelAll(); },
        [](std::unique_ptr<APIClient> &client) { client.reset(); },
    };
    for (const auto &action : abandon) {
        auto client = makeClient();
        const auto gate = std::make_shared<standin::ReleaseGate>();
        service.scriptReply("/api/sync", {.gate = gate});
        QCoro::Task<APIReply> sending = client->send("/api/sync", "GET");
        ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
        action(client);
        EXPECT_THROW(runTask(std::move(sending)), CancelledError);
        gate->open();
    }
}

TEST_F(APIClientTest, SignOutRequestForgetsTheCookieAndEndsTheSession)
{
    // Without a cookie: none, and the unreadable item is deleted all the same.
    keychain->save("\xff", account());
    EXPECT_FALSE(makeClient()->signOutRequest().has_value());
    EXPECT_FALSE(keychain->items().contains(account()));

    // The request always names the company cookie, whatever the client's own.
    const QString token = service.openSession("owner@greenline.example");
    const QString workerAccount = "worker-session:" + service.origin() + "/";
    keychain->save(token.toUtf8(), workerAccount);
    auto client = makeClient(service.origin() + "/", "pellard_worker_session", workerAccount);
    const std::optional<QNetworkRequest> request = client->signOutRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_FALSE(client->hasSession());
    EXPECT_FALSE(keychain->items().contains(workerAccount));
    EXPECT_EQ(request->url().toString(), service.origin() + "/api/auth");
    EXPECT_EQ(request->rawHeaderList(), QList<QByteArray>({"Origin", "Cookie"}));
    EXPECT_EQ(request->rawHeader("Origin"), service.origin().toUtf8());
    EXPECT_EQ(request->rawHeader("Cookie"), "pellard_session=" + token.toUtf8());

    QNetworkReply *reply = client->session()->deleteResource(*request);
    runTask([](QNetworkReply *reply) -> QCoro::Task<> { co_await reply; }(reply));
    const auto sent = lastRequest();
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.target, "/api/auth");
    EXPECT_EQ(sent.header("Cookie"), "pellard_session=" + token.toUtf8());
    EXPECT_FALSE(service.sessionIsOpen(token));
}

TEST_F(APIClientTest, CertificatesAreAlwaysVerified)
{
    QTemporaryFile notPem;
    ASSERT_TRUE(notPem.open());
    notPem.write("not a certificate");
    notPem.close();
    EXPECT_FALSE(trustCertificateFile(notPem.fileName()));

    standin::Service untrusted;
    auto client = makeClient(untrusted.origin());
    EXPECT_EQ(failureOf(client->send("/api/auth", "GET")).errorDescription(), workspaceUnreachable);
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

namespace {

// Collects the messages of one logging category while it lives.
class LogCapture {
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages;

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && context.category && qstrcmp(context.category, s_current->m_category) == 0)
            s_current->messages.append(message);
    }
    static inline LogCapture *s_current = nullptr;
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// The user sees the offline sentence for a refused certificate; the log of the
// "workspace" category names the TLS failure.
TEST_F(APIClientTest, TLSFailuresAreLoggedForSupport)
{
    standin::Service untrusted;
    auto client = makeClient(untrusted.origin());
    LogCapture log("workspace");
    EXPECT_EQ(failureOf(client->send("/api/auth", "GET")).errorDescription(), workspaceUnreachable);
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages.first().startsWith("TLS failure with 127.0.0.1 :")) << log.messages.first().toStdString();

    // A connection that is merely lost logs nothing of the kind.
    log.messages.clear();
    service.scriptReply("*", {.drop = true, .times = ScriptedReply::always});
    EXPECT_EQ(failureOf(makeClient()->send("/api/sync", "GET")).errorDescription(), workspaceUnreachable);
    EXPECT_TRUE(log.messages.isEmpty());
}

// One rule for both workspaces' configured server: nothing configured is the
// built-in server; an address that breaks the server-address rule is refused
// and logged (without what it may hide), never replaced by the built-in one,
// and a client for the refused address sends nothing.
TEST_F(APIClientTest, AConfiguredAddressThatBreaksTheRuleIsRefusedNotReplaced)
{
    const QString ruleText = QStringLiteral("Use an HTTPS server address without a path, password or query.");
    // The configured text is kept as written (what is stored is scoped by it).
    const QString stand = service.origin();
    const std::pair<QVariant, QString> cases[] = { // configured, origin (empty: refused)
        {QVariant(), defaultWorkspaceOrigin},
        {QVariant(443), defaultWorkspaceOrigin},
        {QVariant(stand), stand},
        {QVariant("http://127.0.0.1"), ""},
        {QVariant("https://127.0.0.1:0"), ""},
        {QVariant("https://anna:secret@127.0.0.1"), ""},
        {QVariant(stand + "/app?token=t0ken"), ""},
    };
    LogCapture log("workspace");
    for (const auto &[configured, origin] : cases) {
        SCOPED_TRACE(configured.toString().toStdString());
        log.messages.clear();
        service.clearRequests();
        const ConfiguredServer server = configuredServer(configured);
        EXPECT_EQ(server.text, configured.typeId() == QMetaType::QString ? configured.toString() : defaultWorkspaceOrigin);
        EXPECT_EQ(server.origin, origin.isEmpty() ? QUrl() : APIClient::validateOrigin(origin));
        EXPECT_EQ(server.refusal, origin.isEmpty() ? ruleText : QString());
        if (!origin.isEmpty()) {
            EXPECT_TRUE(log.messages.isEmpty());
            continue;
        }
        ASSERT_EQ(log.messages.size(), 1);
        EXPECT_TRUE(log.messages.first().startsWith("Refused the configured server address"));
        EXPECT_FALSE(log.messages.first().contains("secret") || log.messages.first().contains("t0ken"))
            << log.messages.first().toStdString();

        keychain->save("held", "session:");
        APIClient client(server.origin, std::nullopt, "pellard_session");
        for (const QString &method : {QStringLiteral("GET"), QStringLiteral("POST")}) {
            const TarvelError error = failureOf(client.send("/api/sign-in", method, QByteArray("{}")));
            EXPECT_FALSE(error.isHttp());
            EXPECT_EQ(error.errorDescription(), ruleText);
        }
        EXPECT_FALSE(client.signOutRequest().has_value());
        EXPECT_TRUE(service.requests().isEmpty());
    }
}

// Every error Qt reports fails the transfer unless it stands for an HTTP error
// status that arrived: a status 200 whose body could not be decompressed is
// not a success.
TEST(APIClientErrors, EveryQtErrorButAnHTTPErrorStatusIsATransportFailure)
{
    struct Case {
        QNetworkReply::NetworkError error;
        QVariant status;
        bool transport;
    };
    const Case cases[] = {
        {QNetworkReply::NoError, 200, false},
        {QNetworkReply::NoError, 302, false},
        {QNetworkReply::ConnectionRefusedError, QVariant(), true},
        {QNetworkReply::SslHandshakeFailedError, QVariant(), true},
        {QNetworkReply::ProtocolFailure, 200, true}, // "Decompression failed"
        {QNetworkReply::UnknownContentError, 200, true},
        {QNetworkReply::ProtocolInvalidOperationError, QVariant(), true},
        {QNetworkReply::RemoteHostClosedError, 200, true},
        {QNetworkReply::ContentNotFoundError, 404, false},
        {QNetworkReply::AuthenticationRequiredError, 401, false},
        {QNetworkReply::InternalServerError, 500, false},
        {QNetworkReply::ServiceUnavailableError, 503, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.error));
        EXPECT_EQ(isTransportError(c.error, c.status), c.transport);
    }
}

// Large plans and syncs arrive whole: the client asks for them uncompressed,
// although the stand-in compresses both whenever gzip is accepted.
TEST_F(APIClientTest, LargeRepliesArriveWholeAndUncompressed)
{
    QByteArray features;
    for (int i = 0; features.size() < 16 * 1024 * 1024; ++i)
        features += R"({"type":"Feature","id":")" + QByteArray::number(i) + R"(","geometry":null},)";
    const QByteArray plan = R"({"type":"FeatureCollection","features":[)" + features.chopped(1) + "]}";
    const QByteArray sync = R"({"revision":"r9","data":{"tasks":[)" + features.left(8 * 1024 * 1024 + 7).chopped(1)
        + "]}}";
    struct Case {
        QString path;
        QByteArray contentType;
        QByteArray body;
    };
    const Case cases[] = {
        {"/api/site-maps", "application/geo+json", plan},
        {"/api/sync", "application/json", sync},
    };
    auto client = makeClient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The stand-in does compress this reply for a client that accepts gzip.
        service.scriptReply(c.path, {.status = 200, .body = c.body, .contentType = c.contentType});
        QNetworkRequest request(QUrl(service.origin() + c.path));
        request.setRawHeader("Accept-Encoding", "gzip");
        QNetworkReply *raw = client->session()->get(request);
        const QByteArray encoding = runTask([](QNetworkReply *reply) -> QCoro::Task<QByteArray> {
            co_await reply;
            co_return reply->rawHeader("Content-Encoding");
        }(raw));
        EXPECT_EQ(encoding, "gzip");

        service.scriptReply(c.path, {.status = 200, .body = c.body, .contentType = c.contentType});
        const APIReply reply = runTask(client->send(c.path, "GET"));
        EXPECT_EQ(lastRequest().header("Accept-Encoding"), "identity");
        EXPECT_EQ(reply.body.size(), c.body.size());
        EXPECT_TRUE(reply.body == c.body);
    }

    // A body sent in a content or transfer coding that was not asked for is
    // not taken as it is; Qt undoes only "chunked".
    const HeaderList codings[] = {
        {{"Content-Encoding", "gzip"}},
        {{"Content-Encoding", "br"}},
        {{"Transfer-Encoding", "gzip"}},
        {{"Transfer-Encoding", "Deflate"}},
        {{"Transfer-Encoding", "compress"}},
        {{"Transfer-Encoding", "identity"}},
    };
    for (const HeaderList &headers : codings) {
        SCOPED_TRACE((headers.first().first + ": " + headers.first().second).toStdString());
        service.scriptReply("/api/site-maps", {.status = 200, .body = "\x1f\x8b not really",
                                               .contentType = "application/geo+json", .headers = headers});
        EXPECT_EQ(failureOf(client->send("/api/site-maps", "GET")).errorDescription(),
                  QStringLiteral("The server returned an invalid response."));
    }
    const HeaderList plain[] = {{}, {{"Content-Encoding", "identity"}}};
    for (const HeaderList &headers : plain) {
        service.scriptReply("/api/site-maps", {.status = 200, .body = "{}", .contentType = "application/geo+json",
                                               .headers = headers});
        EXPECT_EQ(runTask(client->send("/api/site-maps", "GET")).body, "{}");
    }
}

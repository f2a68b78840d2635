// The worker request forms as the service receives them over TLS: bodies byte
// for byte, the header matrix of direct and replayed requests, query encoding
// and the worker session cookie.

#include "technician/store/worker_protocol.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "standin_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Turns a JSON object literal into the Record that the request builders take, so a test can write
// its payload in the same form as it travels.
Record record(const char *jsonText)
{
    return json::parseObject(QByteArray(jsonText));
}

// Runs the request to its end and gives the message of the TarvelError it threw. A request that
// succeeds gives a null string, which equals none of the messages expected here, so an unexpected
// success fails the comparison. Exceptions of other types pass through to the test.
QString failureOf(QCoro::Task<APIReply> &&task)
{
    try {
        runTask(std::move(task));
    } catch (const TarvelError &error) {
        return error.errorDescription();
    }
    return QString();
}

// Shared by the first replay and its repeat, so both carry the key cmd-1; the header checks below
// look for these three strings in Idempotency-Key, X-Worker-ID and X-Worker-Company-ID.
const worker::ReplayIdentity ava{QStringLiteral("cmd-1"), QStringLiteral("w-ava"), QStringLiteral("c-greenline")};

// GoogleTest builds a new fixture for each test, so the service, the keychain, the session cookie
// and the request log start afresh and no test depends on another having run.
class WorkerWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The keychain is put in place before the client exists, so that the session is kept where
        // the tests can look it up through items().
        keychain = std::make_shared<MemoryKeychain>();
        setCurrentKeychain(keychain);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no request runs against
        // a service whose certificate was not accepted.
        ASSERT_TRUE(trustCertificateFile(service.certificatePath()));
        // The validated origin, not the raw one, names both the client's target and its keychain
        // account. The tests derive the account from this same value, so the two names agree.
        origin = APIClient::validateOrigin(service.origin());
        client = std::make_unique<APIClient>(origin, worker::sessionAccount(origin), worker::sessionCookieName);
    }

    // A refused request throws out of here and fails the test, which is why expected refusals go
    // through failure() instead.
    APIReply send(const worker::Request &request)
    {
        return runTask(client->send(request.path, request.method, request.body, request.headers));
    }
    QString failure(const worker::Request &request)
    {
        return failureOf(client->send(request.path, request.method, request.body, request.headers));
    }
    // Sends a new request on each call and so adds a GET to the service's log. A test that counts
    // or indexes requests has to copy the log before it calls this.
    JSONValue profile() { return worker::decodeReply(send(worker::profileFetch()).body); }

    // Leaves the client holding the session cookie and the service's log empty, so in the tests
    // below sent[0] is the first request after the sign-in.
    void signIn()
    {
        send(worker::sessionCommand(worker::envelope(
            QStringLiteral("login"), record(R"({"site":"p-kings-park","email":"ava.brooks@greenline.example",
                                                "password":"greenline-worker-24"})"))));
        service.clearRequests();
    }

    // Declared first and therefore destroyed last: the client goes away before the service it
    // talks to.
    standin::Service service;
    std::shared_ptr<MemoryKeychain> keychain;
    QUrl origin;
    std::unique_ptr<APIClient> client;
};

// Follows one client through refused, activated, signed out and signed in again, watching the
// keychain entry and the cookie at each change. The steps build on each other, so their order
// matters.
TEST_F(WorkerWireTest, SessionActionsSetAndClearTheWorkerCookie)
{
    const QString account = worker::sessionAccount(origin);
    // No session has been opened yet, so the client has nothing to present and the profile request
    // is refused.
    EXPECT_EQ(failure(worker::profileFetch()), QStringLiteral("Your worker session has ended. Sign in again."));

    // An invitation opens a session once; its token then no longer works.
    const QByteArray activation = worker::envelope(
        QStringLiteral("activate"), record(R"({"token":"invite-noah-7f3c9a1e5b2d4c6e8a0f1b3d5e7a9c2b4d6f8e0a",
                                               "password":"a new password of mine"})"));
    send(worker::sessionCommand(activation));
    ASSERT_TRUE(keychain->items().contains(account));
    // The worker session must not appear under the plain "session:" name as well, or it would
    // share an entry with another kind of session for the same origin.
    EXPECT_FALSE(keychain->items().contains(QStringLiteral("session:") + origin.toString()));
    EXPECT_EQ(json::text(json::lookup(json::lookup(profile(), QStringLiteral("offline_grant")), QStringLiteral("worker_id"))),
              QStringLiteral("w-noah"));
    EXPECT_EQ(failure(worker::sessionCommand(activation)), QStringLiteral("This invitation has expired or was already used."));

    send(worker::sessionCommand(worker::logoutEnvelope()));
    // This proves something only because the entry was seen after the activation; signing out has
    // to remove both the stored copy and the cookie the client holds.
    EXPECT_FALSE(keychain->items().contains(account));
    EXPECT_FALSE(client->cookie().has_value());
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"action":"logout"})"));

    // The site link's sign-in takes the lower-case address; a site of another crew is refused.
    EXPECT_EQ(failure(worker::sessionCommand(worker::envelope(
                  QStringLiteral("login"), record(R"({"site":"p-hillarys-maintenance","email":"ava.brooks@greenline.example",
                                                      "password":"greenline-worker-24"})")))),
              QStringLiteral("This site link is not for your crew."));
    signIn();
    const JSONValue grant = json::lookup(profile(), QStringLiteral("offline_grant"));
    EXPECT_EQ(json::text(json::lookup(grant, QStringLiteral("writable"))), QStringLiteral("Yes"));
    // The times are in milliseconds: 12 × 3600 × 1000 = 43,200,000, so the grant lasts twelve
    // hours from its issue.
    EXPECT_EQ(fieldNumber(grant.toObject(), QStringLiteral("expires_at"))
                  - fieldNumber(grant.toObject(), QStringLiteral("issued_at")),
              12 * 3600 * 1000.0);
}

// Sends one piece of work three times, once directly and twice as a replay, and compares what the
// service received, what it answered and what it stored.
TEST_F(WorkerWireTest, DirectAndReplayedCommands)
{
    signIn();
    const Record issue = record(R"({"project_id":"p-kings-park","name":"Leaking valve","category":"Irrigation",
                                    "priority":"High","due_date":"2024-05-10","action":"Replace the valve"})");
    // Used for the direct command and as the yardstick for the replays, which get the action and
    // the record and build their own body. The byte comparison below shows that both routes
    // produce the same envelope.
    const QByteArray envelope = worker::envelope(QStringLiteral("report_issue"), issue);

    const APIReply direct = send(worker::directCommand(envelope, QStringLiteral("key-direct")));
    const APIReply replay = send(worker::replayCommand(QStringLiteral("report_issue"), issue, ava));
    // The same key again: the service answers as before and creates nothing new.
    const APIReply repeat = send(worker::replayCommand(QStringLiteral("report_issue"), issue, ava));
    EXPECT_EQ(repeat.body, replay.body);
    // The direct command ran under another key, so it made an issue of its own and its answer
    // differs from the replay's.
    EXPECT_NE(direct.body, replay.body);

    const QList<standin::LoggedRequest> sent = service.requests();
    // Fatal, because the checks below index the list up to sent[2].
    ASSERT_EQ(sent.size(), 3);
    for (const standin::LoggedRequest &request : sent) {
        EXPECT_EQ(request.target, QByteArray("/api/worker"));
        EXPECT_EQ(request.body, envelope);
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_TRUE(request.hasHeader("Cookie"));
        EXPECT_FALSE(request.hasHeader("X-Company-ID"));
    }
    EXPECT_EQ(sent[0].header("Idempotency-Key"), QByteArray("key-direct"));
    EXPECT_FALSE(sent[0].hasHeader("X-Worker-ID"));
    EXPECT_FALSE(sent[0].hasHeader("X-Worker-Company-ID"));
    for (const standin::LoggedRequest &request : {sent[1], sent[2]}) {
        EXPECT_EQ(request.header("Idempotency-Key"), QByteArray("cmd-1"));
        EXPECT_EQ(request.header("X-Worker-ID"), QByteArray("w-ava"));
        EXPECT_EQ(request.header("X-Worker-Company-ID"), QByteArray("c-greenline"));
    }

    // Three commands went out under two keys. key-direct creates one issue, cmd-1 creates one, and
    // the repeat of cmd-1 adds none, so the name is found twice.
    int reported = 0;
    for (const QJsonValue &value : json::lookup(profile(), QStringLiteral("issues")).toArray())
        reported += fieldText(value.toObject(), QStringLiteral("name")) == QLatin1String("Leaking valve");
    EXPECT_EQ(reported, 2);

    // The same key for other work, and a replay naming another worker, are refused.
    Record changed = issue;
    // Changes a copy; issue itself stays as sent, for the check with the other worker below.
    changed.insert(QStringLiteral("priority"), QStringLiteral("Low"));
    EXPECT_EQ(failure(worker::replayCommand(QStringLiteral("report_issue"), changed, ava)),
              QStringLiteral("This idempotency key was already used for different work."));
    // Uses the unused key cmd-2, so the refusal comes from the worker named and not from a key
    // clash: the session is still Ava's.
    const worker::ReplayIdentity stranger{QStringLiteral("cmd-2"), QStringLiteral("w-noah"), QStringLiteral("c-greenline")};
    EXPECT_EQ(failure(worker::replayCommand(QStringLiteral("report_issue"), issue, stranger)),
              QStringLiteral("This saved work belongs to another worker."));
}

// Sends one photo form directly and as a replay, then compares the headers of both and reads the
// picture back.
TEST_F(WorkerWireTest, PhotoUploads)
{
    signIn();
    // The literal holds no zero byte, so its full 13 bytes are taken. The space after \xe0 also
    // ends that escape, which would otherwise swallow any hex digits that followed.
    const QByteArray jpeg("\xff\xd8\xff\xe0 photo \xff\xd9");
    const Record photo = record(R"({"project_id":"p-kings-park","task_id":"t-1","caption":"Western beds mulched"})");
    // Built once and sent twice, because the header check compares the content type of both
    // requests with that of this one object.
    const worker::PhotoForm form = worker::photoForm(worker::photoFields(photo), jpeg);
    const worker::ReplayIdentity replay{QStringLiteral("photo-cmd-1"), QStringLiteral("w-ava"), QStringLiteral("c-greenline")};

    const Record direct = worker::commandResult(worker::decodeReply(send(worker::directPhotoUpload(form, QStringLiteral("photo-key"))).body));
    send(worker::replayPhotoUpload(form, replay));
    EXPECT_EQ(fieldText(direct, QStringLiteral("task_id")), QStringLiteral("t-1"));
    EXPECT_EQ(fieldText(direct, QStringLiteral("caption")), QStringLiteral("Western beds mulched"));

    const QList<standin::LoggedRequest> sent = service.requests();
    ASSERT_EQ(sent.size(), 2);
    for (const standin::LoggedRequest &request : sent) {
        EXPECT_EQ(request.target, QByteArray("/api/worker/photo"));
        // Presence and emptiness are checked apart: a photo upload sends this header without a
        // value, whereas the commands above leave it out altogether.
        EXPECT_TRUE(request.hasHeader("X-Company-ID"));
        EXPECT_TRUE(request.header("X-Company-ID").isEmpty());
        EXPECT_EQ(request.header("Content-Type"), form.contentType().toUtf8());
    }
    EXPECT_EQ(sent[0].header("Idempotency-Key"), QByteArray("photo-key"));
    EXPECT_FALSE(sent[0].hasHeader("X-Worker-ID"));
    EXPECT_EQ(sent[1].header("Idempotency-Key"), QByteArray("photo-cmd-1"));
    EXPECT_EQ(sent[1].header("X-Worker-ID"), QByteArray("w-ava"));
    EXPECT_EQ(sent[1].header("X-Worker-Company-ID"), QByteArray("c-greenline"));

    // The uploaded photograph can be fetched back by its id.
    EXPECT_EQ(send(worker::photoFetch(fieldText(direct, QStringLiteral("id")))).body, jpeg);
}

// Checks that ids with reserved characters come through the query string whole, and that reads
// carry neither a body nor the headers of commands.
TEST_F(WorkerWireTest, QueryValuesArriveIntact)
{
    signIn();
    const JSONValue site = worker::decodeReply(send(worker::siteDetailFetch(QStringLiteral("p-kings-park"))).body);
    EXPECT_EQ(json::text(json::lookup(json::lookup(site, QStringLiteral("site")), QStringLiteral("id"))),
              QStringLiteral("p-kings-park"));
    EXPECT_TRUE(send(worker::fieldFileFetch(QStringLiteral("swms:swv-mulch-2"))).body.startsWith("%PDF"));
    EXPECT_TRUE(send(worker::protectedFileFetch(QStringLiteral("file-kp-sds"))).body.startsWith("%PDF"));
    EXPECT_TRUE(send(worker::sitePlanFetch(QStringLiteral("map-kp-beds"))).body.contains("FeatureCollection"));
    // A value that would add a query member travels as one value.
    EXPECT_EQ(failure(worker::siteDetailFetch(QStringLiteral("x&site=p-kings-park"))),
              QStringLiteral("This site is not assigned to you."));

    const QList<standin::LoggedRequest> sent = service.requests();
    // The sign-in cleared the log and the site detail came first, so the field file is at index 1.
    // Its colon travels as %3A.
    EXPECT_EQ(sent[1].target, QByteArray("/api/worker?field_file=swms%3Aswv-mulch-2"));
    // With & as %26 and = as %3D the service reads one odd site id; left as they are, they would
    // start a second site member naming a site Ava may open.
    EXPECT_EQ(sent.last().target, QByteArray("/api/worker?site=x%26site%3Dp-kings-park"));
    // Covers all five fetches, the refused one included.
    for (const standin::LoggedRequest &request : sent) {
        EXPECT_EQ(request.method, QByteArray("GET"));
        EXPECT_TRUE(request.body.isEmpty());
        for (const char *header : {"Content-Type", "X-Company-ID", "Idempotency-Key", "X-Worker-ID", "X-Worker-Company-ID"})
            EXPECT_FALSE(request.hasHeader(header)) << header;
    }
}

} // namespace

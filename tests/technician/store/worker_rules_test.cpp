// The technician workspace's pure rules: the grant clamp, worker links, how
// failed requests to the stand-in service are treated, photograph limits at
// their edges, and the lists of field files and site plans.

#include "technician/store/worker_rules.h"

#include "foundation/model/link_routing.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "standin_service.h"
#include "support/test_support.h"
#include "technician/store/worker_protocol.h"

#include <gtest/gtest.h>

namespace {

JSONValue parsed(const char *jsonText)
{
    return json::parse(QByteArray(jsonText));
}

QString refusalOf(const QString &link, const QUrl &origin)
{
    try {
        worker::validateLink(link, origin);
    } catch (const TarvelError &error) {
        return error.errorDescription();
    }
    return QString();
}

TEST(WorkerRules, GrantIsClampedAndAnchoredAtTheDeviceClock)
{
    struct Case {
        const char *profile;
        qint64 milliseconds;
    };
    const Case cases[] = {
        {R"({"offline_grant":{"issued_at":1000,"expires_at":90001000}})", 43200000},
        {R"({"offline_grant":{"issued_at":5000,"expires_at":1000}})", 0},
        {R"({"offline_grant":{"issued_at":1,"expires_at":3600001}})", 3600000},
        {R"({"offline_grant":{"issued_at":0,"expires_at":43200000}})", 43200000},
        {R"({"offline_grant":{"issued_at":"1000","expires_at":"3601000"}})", 3600000},
        {R"({"offline_grant":{"issued_at":"soon","expires_at":7200000}})", 7200000},
        {R"({"offline_grant":{"issued_at":"soon","expires_at":"later"}})", 0},
        {R"({"offline_grant":{"issued_at":1000,"expires_at":"1e999"}})", 0},
        {R"({"offline_grant":"none"})", 0},
        {R"({})", 0},
        {R"([])", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(worker::grantMilliseconds(parsed(c.profile)), c.milliseconds) << c.profile;

    // A server clock years behind the device neither shortens nor lengthens the grant.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-05-10T08:00:00Z"), Qt::ISODate);
    const JSONValue old = parsed(R"({"offline_grant":{"issued_at":1000000000000,"expires_at":1000003600000}})");
    EXPECT_EQ(worker::grantEnd(old, now), now.addSecs(3600));
}

TEST(WorkerRules, GrantIdentityReadsTextsLeniently)
{
    struct Case {
        const char *grant;
        const char *worker;
        const char *company;
        bool writable;
        bool complete;
    };
    const Case cases[] = {
        {R"({"worker_id":"w-ava","company_id":"c-1","writable":"Yes"})", "w-ava", "c-1", true, true},
        {R"({"worker_id":12,"company_id":3,"writable":true})", "12", "3", true, true},
        {R"({"worker_id":"w","company_id":"c","writable":"yes"})", "w", "c", false, true},
        {R"({"worker_id":"w","writable":"Yes"})", "w", "", true, false},
        {R"({"worker_id":{},"company_id":"c","writable":1})", "", "c", false, false},
    };
    for (const Case &c : cases) {
        const QByteArray profile = QByteArray(R"({"offline_grant":)") + c.grant + "}";
        const worker::GrantIdentity identity = worker::grantIdentity(json::parse(profile));
        EXPECT_EQ(identity.worker, QString::fromUtf8(c.worker)) << c.grant;
        EXPECT_EQ(identity.company, QString::fromUtf8(c.company)) << c.grant;
        EXPECT_EQ(identity.writable, c.writable) << c.grant;
        EXPECT_EQ(identity.complete(), c.complete) << c.grant;
    }
}

TEST(WorkerRules, WorkerLinksAcceptedAndRefused)
{
    const QUrl origin(QStringLiteral("https://work.example.com"));
    const QUrl explicitPort(QStringLiteral("https://work.example.com:443"));
    struct Case {
        QUrl origin;
        const char *link;
        bool accepted;
    };
    const Case cases[] = {
        {origin, "https://work.example.com/worker?site=p-1", true},
        {origin, "https://WORK.Example.com/worker#invite=abc", true},
        {origin, "  https://work.example.com/worker?site=p-1\n", true},
        {origin, "https://work.example.com/worker", true},
        {origin, "https://work.example.com/worker/", false},
        {origin, "https://work.example.com/Worker", false},
        {origin, "https://work.example.com/", false},
        {origin, "https://other.example.com/worker", false},
        {origin, "http://work.example.com/worker", false},
        {origin, "HTTPS://work.example.com/worker", false},
        {origin, "https://work.example.com:443/worker", false},
        {origin, "https://work.example.com:8443/worker", false},
        {origin, "https://ava@work.example.com/worker", false},
        {origin, "https://ava:secret@work.example.com/worker", false},
        {origin, "/worker?site=p-1", false},
        {origin, "not a link", false},
        {explicitPort, "https://work.example.com/worker", false},
        {explicitPort, "https://work.example.com:443/worker", true},
    };
    for (const Case &c : cases) {
        const QString refusal = refusalOf(QString::fromUtf8(c.link), c.origin);
        EXPECT_EQ(refusal, c.accepted ? QString() : worker::linkRefusedText) << c.link;
    }
    EXPECT_EQ(worker::siteParameter(worker::validateLink(
                  QStringLiteral("https://work.example.com/worker?site=p%20one&site=p-2"), origin)),
              QStringLiteral("p one"));
    EXPECT_EQ(worker::siteParameter(QUrl(QStringLiteral("https://work.example.com/worker?site="))), QString());
}

TEST(WorkerRules, EveryRoutedInvitationCarriesAnActivatableToken)
{
    const QString token = QStringLiteral("invite-noah-7f3c9a1e5b2d4c6e8a0f1b3d5e7a9c2b4d6f8e0a");
    const QString links[] = {
        QStringLiteral("https://work.example.com/worker#invite=") + token,
        QStringLiteral("https://work.example.com/worker?invite=") + token,
        QStringLiteral("https://work.example.com/worker?site=p-1#invite=") + token + QStringLiteral("&x=1"),
    };
    for (const QString &link : links) {
        EXPECT_EQ(routeLink(QUrl(link), QStringLiteral("work.example.com")).kind, LinkRoute::AccountLink) << link.toStdString();
        EXPECT_EQ(worker::invitationToken(link), token) << link.toStdString();
    }
    // 39 characters: the router hands it on as a worker link, and it is too short to activate.
    const QString shortLink = QStringLiteral("https://work.example.com/worker#invite=") + token.left(39);
    EXPECT_EQ(routeLink(QUrl(shortLink), QStringLiteral("work.example.com")).kind, LinkRoute::WorkerLink);
    EXPECT_LT(worker::invitationToken(shortLink).size(), minimumInvitationLength);
}

TEST(WorkerRules, SignInRecords)
{
    EXPECT_EQ(json::sorted(worker::loginRecord(QStringLiteral("p-1"), QStringLiteral("  Ava.Brooks@Example.COM \n"),
                                               QStringLiteral(" pass word "))),
              QByteArray(R"({"email":"ava.brooks@example.com","password":" pass word ","site":"p-1"})"));
    EXPECT_EQ(json::sorted(worker::activationRecord(QStringLiteral("tok"), QStringLiteral(" pw"))),
              QByteArray(R"({"password":" pw","token":"tok"})"));
}

// Failures as the client reports them for the stand-in's replies.
class WorkerFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCurrentKeychain(std::make_shared<MemoryKeychain>());
        ASSERT_TRUE(trustCertificateFile(service.certificatePath()));
        const QUrl origin = APIClient::validateOrigin(service.origin());
        client = std::make_unique<APIClient>(origin, worker::sessionAccount(origin), worker::sessionCookieName);
        client->setTransferLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(4000)});
    }

    std::exception_ptr failureOf(const worker::Request &request)
    {
        try {
            runTask(client->send(request.path, request.method, request.body, request.headers));
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the request succeeded";
        return {};
    }

    standin::Service service;
    std::unique_ptr<APIClient> client;
};

TEST_F(WorkerFailureTest, StatusesDecideReviewWaitingOrTheSession)
{
    using worker::RefreshFailure;
    using worker::ReplayFailure;
    struct Case {
        int status;
        ReplayFailure replay;
        RefreshFailure refresh;
    };
    const Case cases[] = {
        {400, ReplayFailure::Review, RefreshFailure::Failed},
        {401, ReplayFailure::EndSession, RefreshFailure::AccessRefused},
        {403, ReplayFailure::Review, RefreshFailure::AccessRefused},
        {404, ReplayFailure::Review, RefreshFailure::Failed},
        {408, ReplayFailure::Wait, RefreshFailure::Failed},
        {409, ReplayFailure::Review, RefreshFailure::Failed},
        {422, ReplayFailure::Review, RefreshFailure::Failed},
        {425, ReplayFailure::Wait, RefreshFailure::Failed},
        {429, ReplayFailure::Wait, RefreshFailure::Failed},
        {499, ReplayFailure::Review, RefreshFailure::Failed},
        {500, ReplayFailure::Wait, RefreshFailure::Unreachable},
        {503, ReplayFailure::Wait, RefreshFailure::Unreachable},
    };
    const worker::Request command = worker::replayCommand(
        QStringLiteral("start_task"), Record{{QStringLiteral("project_id"), QStringLiteral("p-kings-park")}},
        {QStringLiteral("cmd-1"), QStringLiteral("w-ava"), QStringLiteral("c-greenline")});
    for (const Case &c : cases) {
        standin::ScriptedReply reply;
        reply.status = c.status;
        reply.body = R"({"error":"Scripted refusal."})";
        reply.contentType = "application/json";
        reply.times = 2;
        service.scriptReply(QStringLiteral("/api/worker"), reply);
        EXPECT_EQ(worker::replayFailure(failureOf(command)), c.replay) << c.status;
        EXPECT_EQ(worker::refreshFailure(failureOf(worker::profileFetch())), c.refresh) << c.status;
    }

    // A connection that drops: the command keeps waiting and the profile fetch is unreachable.
    standin::ScriptedReply drop;
    drop.drop = true;
    drop.times = standin::ScriptedReply::always;
    service.scriptReply(QStringLiteral("/api/worker"), drop);
    EXPECT_EQ(worker::replayFailure(failureOf(command)), ReplayFailure::Wait);
    EXPECT_EQ(worker::refreshFailure(failureOf(worker::profileFetch())), RefreshFailure::Unreachable);
    // A reply that is not JSON is neither refused access nor a lost connection.
    EXPECT_EQ(worker::refreshFailure(std::make_exception_ptr(TarvelError::message(QStringLiteral("Bad JSON")))),
              RefreshFailure::Failed);
    EXPECT_EQ(worker::replayFailure(std::make_exception_ptr(CancelledError())), ReplayFailure::Wait);
}

TEST(WorkerRules, PhotoLimitsAtTheirEdges)
{
    const QByteArray largest(worker::maximumPhotoBytes, 'j');
    struct Case {
        const char *kind;
        QByteArray image;
        const char *caption;
        bool accepted;
    };
    const Case cases[] = {
        {"task", largest, "Valve", true},
        {"issue", QByteArray(1, 'j'), " x ", true},
        {"diary", QByteArray(1, 'j'), "x", true},
        {"task", largest + "j", "Valve", false},
        {"task", QByteArray(), "Valve", false},
        {"task", QByteArray(1, 'j'), " \n\t ", false},
        {"site", QByteArray(1, 'j'), "Valve", false},
        {"Task", QByteArray(1, 'j'), "Valve", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(worker::photoAcceptable(QString::fromUtf8(c.kind), c.image, QString::fromUtf8(c.caption)), c.accepted)
            << c.kind << " " << c.image.size() << " '" << c.caption << "'";

    EXPECT_EQ(json::sorted(worker::photoRecord(QStringLiteral("p-1"), QStringLiteral("issue"), QStringLiteral("d-7"),
                                               QStringLiteral("  Cracked pipe\n"), QByteArray("\xff\xd8jpeg"))),
              QByteArray(R"({"caption":"Cracked pipe","defect_id":"d-7","image":"/9hqcGVn","project_id":"p-1"})"));
}

TEST(WorkerRules, DiaryPhotographChecks)
{
    const QString largest = QString::fromLatin1(QByteArray(worker::maximumPhotoBytes, 'j').toBase64());
    const QString tooLarge = QString::fromLatin1(QByteArray(worker::maximumPhotoBytes + 1, 'j').toBase64());
    const QString caption500 = QString(499, QLatin1Char('a')) + QString::fromUtf8("👩‍🔧");
    struct Case {
        QString image;
        QString caption;
        bool accepted;
    };
    const Case cases[] = {
        {largest, QStringLiteral("Edge bed"), true},
        {tooLarge, QStringLiteral("Edge bed"), false},
        {QStringLiteral("/9hqcGVn"), caption500, true},
        {QStringLiteral("/9hqcGVn"), caption500 + QLatin1Char('a'), false},
        {QStringLiteral("/9hqcGVn"), QStringLiteral("   "), false},
        {QString(), QStringLiteral("Edge bed"), false},
        {QStringLiteral("/9hq cGVn"), QStringLiteral("Edge bed"), false},
        {QStringLiteral("/9hqcGVn!"), QStringLiteral("Edge bed"), false},
    };
    for (const Case &c : cases) {
        const Record photo{{QStringLiteral("image"), c.image}, {QStringLiteral("caption"), c.caption}};
        EXPECT_EQ(worker::diaryPhotoAcceptable(photo), c.accepted) << c.image.left(12).toStdString() << " "
                                                                    << c.caption.size();
    }
    EXPECT_FALSE(worker::diaryPhotoAcceptable(Record{{QStringLiteral("image"), 5}, {QStringLiteral("caption"), "x"}}));

    const Record diary = json::parseObject(R"({"id":42,"project_id":"p-1","status":"Submitted"})");
    EXPECT_EQ(json::sorted(worker::diaryPhotoRecord(diary, json::parseObject(R"({"image":"/9hq","caption":" a "})"))),
              QByteArray(R"({"caption":" a ","diary_id":"42","image":"/9hq","project_id":"p-1"})"));
    EXPECT_EQ(json::sorted(worker::diaryPhotoRecord(Record(), Record())),
              QByteArray(R"({"caption":null,"diary_id":"","image":null,"project_id":null})"));
}

TEST(WorkerRules, FieldDocumentKeysAndAccess)
{
    const JSONValue profile = parsed(R"({"field":{
        "documents":[{"ref":"doc-a","filename":"a.pdf","project_id":"p-1"},
                     {"ref":"doc-b","filename":"b.pdf"},
                     {"ref":"doc-c","filename":"c.pdf","project_id":"p-2"},
                     {"ref":"doc-d","project_id":"p-1"},
                     {"ref":"doc-a","filename":"a-copy.pdf","project_id":"p-1"}, 7],
        "swms":[{"project_id":"p-1","versions":[{"id":11},{"id":10}]},
                {"versions":[{"id":"s-any"}]},
                {"project_id":"p-2","versions":[]}]}})");
    EXPECT_EQ(worker::fieldDocumentKeys(profile, QStringLiteral("p-1")),
              QStringList({"doc-a", "doc-b", "swms:11", "source:11"}));
    EXPECT_EQ(worker::fieldDocumentKeys(profile, QString()),
              QStringList({"doc-a", "doc-b", "doc-c", "swms:11", "source:11", "swms:s-any", "source:s-any"}));

    for (const char *key : {"doc-a", "doc-d", "swms:10", "source:10", "swms:s-any"})
        EXPECT_TRUE(worker::fieldFileListed(profile, QString::fromUtf8(key))) << key;
    for (const char *key : {"doc-z", "swms:12", "map:m-1", "10"})
        EXPECT_FALSE(worker::fieldFileListed(profile, QString::fromUtf8(key))) << key;

    QMap<QString, QByteArray> downloads{{QStringLiteral("doc-a"), QByteArray(20000000, 'a')},
                                        {QStringLiteral("map:m-1"), QByteArray(13554432, 'm')}};
    EXPECT_EQ(worker::downloadsSize(downloads), worker::downloadLimitBytes);
    downloads.insert(QStringLiteral("doc-b"), QByteArray(1, 'b'));
    EXPECT_GT(worker::downloadsSize(downloads), worker::downloadLimitBytes);
}

TEST(WorkerRules, SitePlansFollowTheAssignedSites)
{
    const JSONValue profile = parsed(R"({"sites":[{"id":"p-3"}],"field":{
        "sites":[{"id":"p-1"},{"id":2}],
        "site_maps":[{"id":"m-1","project_id":"p-1"},{"id":"m-2","project_id":"p-3"},
                     {"id":"m-3","project_id":2},{"id":"m-4","project_id":"p-1"}, "x"]}})");
    const auto ids = [](const QList<Record> &plans) {
        QStringList list;
        for (const Record &plan : plans)
            list.append(recordID(plan));
        return list;
    };
    EXPECT_EQ(ids(worker::sitePlanRecords(profile, QStringLiteral("p-1"))), QStringList({"m-1", "m-4"}));
    EXPECT_EQ(ids(worker::sitePlanRecords(profile, QStringLiteral("2"))), QStringList({"m-3"}));
    // The top-level "sites" do not count: only the field sites are assigned.
    EXPECT_TRUE(worker::sitePlanRecords(profile, QStringLiteral("p-3")).isEmpty());
    EXPECT_TRUE(worker::listsSite(profile, QStringLiteral("p-3")));
    EXPECT_FALSE(worker::listsSite(profile, QStringLiteral("p-1")));
    EXPECT_TRUE(worker::planListed(profile, QStringLiteral("m-2")));
    EXPECT_FALSE(worker::planListed(profile, QStringLiteral("m-9")));
    EXPECT_EQ(worker::planKey(QStringLiteral("m-1")), QStringLiteral("map:m-1"));
}

// A pending command as the queue helpers read it.
struct Command {
    QString id;
    QString action;
    Record record;
    QString state;
};

TEST(WorkerQueue, FingerprintsCountOnlyTheirFields)
{
    const Record diary = json::parseObject(R"({"id":"d-1","project_id":"p-1","weather":"Fine","status":"Draft"})");
    Record other = diary;
    other.insert(QStringLiteral("status"), QStringLiteral("Submitted"));
    other.insert(QStringLiteral("_quick"), true);
    EXPECT_EQ(worker::fieldFingerprint(QStringLiteral("save_diary"), other),
              worker::fieldFingerprint(QStringLiteral("save_diary"), diary));
    Record rainy = diary;
    rainy.insert(QStringLiteral("weather"), QStringLiteral("Rain"));
    EXPECT_NE(worker::fieldFingerprint(QStringLiteral("save_diary"), rainy),
              worker::fieldFingerprint(QStringLiteral("save_diary"), diary));
    // A missing member reads as null, so an empty text for it is a change.
    Record supervised = diary;
    supervised.insert(QStringLiteral("supervisor"), QString());
    EXPECT_NE(worker::fieldFingerprint(QStringLiteral("save_diary"), supervised),
              worker::fieldFingerprint(QStringLiteral("save_diary"), diary));
    // A SWMS fingerprint ignores the weather but not the title.
    EXPECT_EQ(worker::fieldFingerprint(QStringLiteral("save_swms"), rainy),
              worker::fieldFingerprint(QStringLiteral("save_swms"), diary));
    EXPECT_EQ(worker::fieldFingerprint(QStringLiteral("save_swms"), Record()),
              sha256Hex(QStringLiteral(
                  R"({"confirmed":null,"date":null,"project_id":null,"steps":null,"template_ref":null,"title":null,"work":null})")));
    EXPECT_EQ(worker::jsonFingerprint(json::parseObject(R"({"b":1,"a":"x"})")), sha256Hex(QStringLiteral(R"({"a":"x","b":1})")));
}

TEST(WorkerQueue, DraftsAfterAnAcceptedSubmission)
{
    const Record draftSWMS = json::parseObject(R"({"id":"s-1","title":"Mowing","status":"Draft","steps":[]})");
    const QString submitted = worker::fieldFingerprint(QStringLiteral("save_swms"), draftSWMS);
    Record published = draftSWMS;
    published.insert(QStringLiteral("status"), QStringLiteral("Published"));
    const QMap<QString, Record> drafts{{QStringLiteral("swms:s-1"), draftSWMS},
                                       {QStringLiteral("diary:s-1"), json::parseObject(R"({"id":"s-1"})")}};
    const Record result = json::parseObject(R"({"updated_at":"2024-05-10T01:02:03Z"})");

    // Published and unchanged: the draft goes; the diary of the same id stays.
    QMap<QString, Record> after = worker::reconcileDrafts(drafts, QStringLiteral("save_swms"), published, submitted, result);
    EXPECT_FALSE(after.contains(QStringLiteral("swms:s-1")));
    EXPECT_TRUE(after.contains(QStringLiteral("diary:s-1")));

    // Still a draft: the submitted record with the server's token, or null without one.
    after = worker::reconcileDrafts(drafts, QStringLiteral("save_swms"), draftSWMS, submitted, result);
    EXPECT_EQ(after.value(QStringLiteral("swms:s-1")).value(QStringLiteral("expected_updated_at")),
              JSONValue(QStringLiteral("2024-05-10T01:02:03Z")));
    after = worker::reconcileDrafts(drafts, QStringLiteral("save_swms"), draftSWMS, std::nullopt, Record());
    EXPECT_TRUE(after.value(QStringLiteral("swms:s-1")).value(QStringLiteral("expected_updated_at")).isNull());

    // Edited after submitting: kept with the conflict note, neither removed
    // nor replaced, on the version the submission made (both stood on the
    // same one).
    QMap<QString, Record> edited = drafts;
    edited[QStringLiteral("swms:s-1")].insert(QStringLiteral("title"), QStringLiteral("Mowing and edging"));
    after = worker::reconcileDrafts(edited, QStringLiteral("save_swms"), published, submitted, result);
    Record expected = edited.value(QStringLiteral("swms:s-1"));
    expected.insert(QStringLiteral("_conflict"), worker::conflictNoteText);
    expected.insert(QStringLiteral("expected_updated_at"), QStringLiteral("2024-05-10T01:02:03Z"));
    EXPECT_EQ(after.value(QStringLiteral("swms:s-1")), expected);
    edited[QStringLiteral("swms:s-1")].insert(QStringLiteral("expected_updated_at"), QStringLiteral("v0"));
    after = worker::reconcileDrafts(edited, QStringLiteral("save_swms"), published, submitted, result);
    EXPECT_EQ(after.value(QStringLiteral("swms:s-1")).value(QStringLiteral("expected_updated_at")), JSONValue("v0"))
        << "a draft on another version keeps it";

    // A change outside the fingerprint (the status) is no conflict.
    QMap<QString, Record> restated = drafts;
    restated[QStringLiteral("swms:s-1")].insert(QStringLiteral("status"), QStringLiteral("Published"));
    after = worker::reconcileDrafts(restated, QStringLiteral("save_swms"), published, submitted, result);
    EXPECT_FALSE(after.contains(QStringLiteral("swms:s-1")));

    // Other actions leave the drafts alone.
    EXPECT_EQ(worker::reconcileDrafts(drafts, QStringLiteral("start_task"), published, submitted, result), drafts);
}

// A device record moves along the worker's own confirmed changes of it, in
// queue order, only from the version each replaced; another version stays.
TEST(WorkerQueue, ARecordMovesOntoTheVersionsItsOwnConfirmedChangesMade)
{
    const auto command = [](const char *action, const char *record, const QString &state, const char *result) {
        WorkerPendingCommand c;
        c.action = QLatin1String(action);
        c.record = json::parseObject(record);
        c.state = state;
        if (result)
            c.result = json::parseObject(result);
        return c;
    };
    const QList<WorkerPendingCommand> queue{
        command("save_diary", R"({"id":"d-1","expected_updated_at":"v1"})", worker::stateConfirmed, R"({"updated_at":"v2"})"),
        command("save_diary", R"({"id":"d-1","expected_updated_at":"v2"})", worker::stateConfirmed, R"({"updated_at":"v3"})"),
        command("save_diary", R"({"id":"d-1","expected_updated_at":"v3"})", worker::stateWaiting, nullptr),
        command("save_diary", R"({"id":"d-1","expected_updated_at":"v3"})", worker::stateNeedsReview, R"({"updated_at":"v7"})"),
        command("save_diary", R"({"id":"d-2"})", worker::stateConfirmed, R"({"updated_at":"w1"})"),
        command("save_diary", R"({"id":"d-3","expected_updated_at":"x1"})", worker::stateConfirmed, R"({})"),
        command("save_swms", R"({"id":"d-1","expected_updated_at":"v1"})", worker::stateConfirmed, R"({"updated_at":"s9"})"),
    };
    const struct {
        const char *name;
        const char *key;
        const char *record;
        const char *version; // after the move; null: none
    } cases[] = {
        {"on the first version", "diary:d-1", R"({"id":"d-1","expected_updated_at":"v1"})", "v3"},
        {"on the middle version", "diary:d-1", R"({"id":"d-1","expected_updated_at":"v2"})", "v3"},
        {"on the newest version", "diary:d-1", R"({"id":"d-1","expected_updated_at":"v3"})", "v3"},
        {"on another version", "diary:d-1", R"({"id":"d-1","expected_updated_at":"v0"})", "v0"},
        {"new, as its first change was", "diary:d-2", R"({"id":"d-2"})", "w1"},
        {"a confirmation without a version", "diary:d-3", R"({"id":"d-3","expected_updated_at":"x1"})", "x1"},
        {"the SWMS of the same id", "swms:d-1", R"({"id":"d-1","expected_updated_at":"v1"})", "s9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Record record = json::parseObject(c.record);
        record.insert(QStringLiteral("weather"), QStringLiteral("Fine"));
        Record expected = record;
        expected.insert(QStringLiteral("expected_updated_at"), QLatin1String(c.version));
        EXPECT_EQ(worker::onConfirmedVersions(queue, QLatin1String(c.key), record), expected);
    }
}

TEST(WorkerQueue, DuplicatesDiariesAndPhotoCounts)
{
    const Record issue = json::parseObject(R"({"project_id":"p-1","name":"Valve","priority":"High"})");
    const Record reordered = json::parseObject(R"({"priority":"High","name":"Valve","project_id":"p-1"})");
    const Record diary = json::parseObject(R"({"id":"d-1","project_id":"p-1"})");
    QList<Command> queue{
        {"k-1", "report_issue", issue, worker::stateWaiting},
        {"k-2", "save_diary", diary, worker::stateNeedsReview},
        {"k-3", "upload_photo", Record{{"diary_id", "d-1"}}, worker::stateWaiting},
        {"k-4", "upload_photo", Record{{"task_id", "t-1"}}, worker::stateConfirmed},
    };
    EXPECT_TRUE(worker::queuedUnderAnotherKey(queue, QStringLiteral("report_issue"), reordered, QStringLiteral("k-9")));
    EXPECT_FALSE(worker::queuedUnderAnotherKey(queue, QStringLiteral("report_issue"), issue, QStringLiteral("k-1")));
    EXPECT_FALSE(worker::queuedUnderAnotherKey(queue, QStringLiteral("start_task"), issue, QStringLiteral("k-9")));
    EXPECT_TRUE(worker::diaryUnconfirmed(queue, QStringLiteral("d-1")));
    EXPECT_EQ(worker::unconfirmedPhotoCount(queue), 1);
    EXPECT_EQ(worker::commandIndex(queue, QStringLiteral("k-3")), 2);
    EXPECT_EQ(worker::commandIndex(queue, QStringLiteral("k-5")), -1);

    // Confirmed entries are no duplicates and hold nothing back.
    queue[0].state = worker::stateConfirmed;
    queue[1].state = worker::stateConfirmed;
    EXPECT_FALSE(worker::queuedUnderAnotherKey(queue, QStringLiteral("report_issue"), issue, QStringLiteral("k-9")));
    EXPECT_FALSE(worker::diaryUnconfirmed(queue, QStringLiteral("d-1")));
}

TEST(WorkerQueue, PhotoTargetsComeFromTheDownloadedProfile)
{
    const JSONValue profile = parsed(R"({"sites":[{"id":"p-1"},{"id":"p-2"}],
        "tasks":[{"id":"t-1","project_id":"p-1"},{"id":"t-9","project_id":"p-9"}],
        "issues":[{"id":7,"project_id":"p-2"}],
        "field":{"diaries":[{"id":"d-1","project_id":"p-1"}]}})");
    const QList<Command> queue{{"k-1", "save_diary", json::parseObject(R"({"id":"d-new","project_id":"p-2"})"),
                                worker::stateNeedsReview}};
    struct Case {
        const char *kind;
        const char *target;
        const char *site;
        bool known;
    };
    const Case cases[] = {
        {"task", "t-1", "p-1", true},      {"task", "t-1", "p-2", false}, {"task", "t-2", "p-1", false},
        {"task", "t-9", "p-9", false},     {"issue", "7", "p-2", true},   {"issue", "t-1", "p-1", false},
        {"diary", "d-1", "p-1", true},     {"diary", "d-new", "p-2", true}, {"diary", "t-1", "p-1", false},
        {"site", "t-1", "p-1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(worker::photoTargetKnown(profile, queue, QString::fromUtf8(c.kind), QString::fromUtf8(c.target),
                                           QString::fromUtf8(c.site)),
                  c.known)
            << c.kind << " " << c.target << " " << c.site;
}

} // namespace

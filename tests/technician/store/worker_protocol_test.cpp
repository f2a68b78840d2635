#include "technician/store/worker_protocol.h"

#include "foundation/model/tarvel_error.h"

#include <gtest/gtest.h>

using namespace worker;

namespace {

Record record(const char *jsonText)
{
    return json::parseObject(QByteArray(jsonText));
}

// Present headers as "name=value" lines in the transport's order; absent ones are left out.
QStringList headerLines(const RequestHeaders &h)
{
    QStringList lines;
    const std::pair<const char *, const std::optional<QString> *> all[] = {
        {"Content-Type", &h.contentType},   {"X-Company-ID", &h.companyID},
        {"X-Worker-ID", &h.workerID},       {"X-Worker-Company-ID", &h.workerCompanyID},
        {"Idempotency-Key", &h.idempotencyKey},
    };
    for (const auto &[name, value] : all)
        if (value->has_value())
            lines << QString::fromLatin1(name) + QLatin1Char('=') + **value;
    return lines;
}

} // namespace

TEST(WorkerProtocol, EnvelopesAreSortedAtEveryLevel)
{
    EXPECT_EQ(logoutEnvelope(), QByteArray(R"({"action":"logout"})"));

    // The record's own "action" member has nothing to do with the envelope's.
    const Record issue = record(R"({"project_id":"p1","priority":"High","name":"Leak","due_date":"2024-05-01",
                                    "category":"Irrigation","action":"Replace valve"})");
    EXPECT_EQ(envelope(QStringLiteral("report_issue"), issue),
              QByteArray(R"({"action":"report_issue","record":{"action":"Replace valve","category":"Irrigation",)"
                         R"("due_date":"2024-05-01","name":"Leak","priority":"High","project_id":"p1"}})"));

    const Record swms = record(R"({"steps":[{"z":1,"a":2}],"id":"s1","status":"Draft","break_minutes":30})");
    EXPECT_EQ(envelope(QStringLiteral("save_swms"), swms),
              QByteArray(R"({"action":"save_swms","record":{"break_minutes":30,"id":"s1","status":"Draft",)"
                         R"("steps":[{"a":2,"z":1}]}})"));
}

TEST(WorkerProtocol, QueryFormsEncodeEveryValue)
{
    const struct {
        Request request;
        const char *path;
    } cases[] = {
        {profileFetch(), "/api/worker"},
        {siteDetailFetch(QStringLiteral("site 7")), "/api/worker?site=site%207"},
        {siteDetailFetch(QStringLiteral("a&b=c:d")), "/api/worker?site=a%26b%3Dc%3Ad"},
        {fieldFileFetch(QStringLiteral("swms:v-1")), "/api/worker?field_file=swms%3Av-1"},
        {sitePlanFetch(QStringLiteral("plan_1.~")), "/api/worker?site_map=plan_1.~"},
        {protectedFileFetch(QStringLiteral("Ñ/x?y")), "/api/worker?file=%C3%91%2Fx%3Fy"},
        {photoFetch(QStringLiteral("ph 1")), "/api/worker/photo?id=ph%201"},
        {diaryPhotoFetch(QStringLiteral("d&id=2")), "/api/worker/photo?diary=1&id=d%26id%3D2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.request.path, QString::fromUtf8(c.path));
        EXPECT_EQ(c.request.method, QStringLiteral("GET"));
        EXPECT_FALSE(c.request.body.has_value());
        EXPECT_TRUE(headerLines(c.request.headers).isEmpty());
    }
}

TEST(WorkerProtocol, HeaderMatrix)
{
    const ReplayIdentity replay{QStringLiteral("cmd-1"), QStringLiteral("42"), QStringLiteral("c9")};
    const QByteArray env = envelope(QStringLiteral("start_task"), record(R"({"task_id":"t1"})"));
    const PhotoForm form = photoForm({}, QByteArray("jpeg"), QStringLiteral("Tarvel-b"));
    const QString multipart = QStringLiteral("Content-Type=multipart/form-data; boundary=Tarvel-b");

    const struct {
        const char *name;
        Request request;
        const char *path;
        QStringList headers;
    } cases[] = {
        {"session", sessionCommand(logoutEnvelope()), "/api/worker", {"Content-Type=application/json"}},
        {"direct", directCommand(env, QStringLiteral("k1")), "/api/worker",
         {"Content-Type=application/json", "Idempotency-Key=k1"}},
        {"replay", replayCommand(QStringLiteral("start_task"), record(R"({"task_id":"t1"})"), replay), "/api/worker",
         {"Content-Type=application/json", "X-Worker-ID=42", "X-Worker-Company-ID=c9", "Idempotency-Key=cmd-1"}},
        {"photo direct", directPhotoUpload(form, QStringLiteral("k2")), "/api/worker/photo",
         {multipart, "X-Company-ID=", "Idempotency-Key=k2"}},
        {"photo replay", replayPhotoUpload(form, replay), "/api/worker/photo",
         {multipart, "X-Company-ID=", "X-Worker-ID=42", "X-Worker-Company-ID=c9", "Idempotency-Key=cmd-1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.method, QStringLiteral("POST"));
        EXPECT_EQ(c.request.path, QString::fromUtf8(c.path));
        EXPECT_EQ(headerLines(c.request.headers), c.headers);
    }
    // The transport drops a null text, so the empty company id must be a non-null one.
    EXPECT_FALSE(cases[3].request.headers.companyID->isNull());
    EXPECT_FALSE(cases[4].request.headers.companyID->isNull());
    // A replay carries exactly the bytes of the direct submission of the same envelope.
    EXPECT_EQ(*cases[1].request.body, *cases[2].request.body);
}

TEST(WorkerProtocol, PhotoFormBytes)
{
    const Record issuePhoto = record(R"({"project_id":"p1","defect_id":"d1","caption":"Cracked \"pipe\"\r\nnear gate",
                                         "image":"AAAA","task_id":"","diary_id":null})");
    const PhotoForm form = photoForm(photoFields(issuePhoto), QByteArray("\xff\xd8\x00\xff\xd9", 5),
                                     QStringLiteral("Tarvel-1234"));
    const QByteArray expected = QByteArray("--Tarvel-1234\r\n"
                                           "Content-Disposition: form-data; name=\"caption\"\r\n\r\n"
                                           "Cracked \"pipe\"\r\nnear gate\r\n"
                                           "--Tarvel-1234\r\n"
                                           "Content-Disposition: form-data; name=\"defect_id\"\r\n\r\n"
                                           "d1\r\n"
                                           "--Tarvel-1234\r\n"
                                           "Content-Disposition: form-data; name=\"project_id\"\r\n\r\n"
                                           "p1\r\n"
                                           "--Tarvel-1234\r\n"
                                           "Content-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\n"
                                           "Content-Type: image/jpeg\r\n\r\n")
        + QByteArray("\xff\xd8\x00\xff\xd9", 5) + QByteArray("\r\n--Tarvel-1234--\r\n");
    EXPECT_EQ(form.body, expected);
    EXPECT_EQ(form.contentType(), QStringLiteral("multipart/form-data; boundary=Tarvel-1234"));

    // Replayed records without a caption or project still send both fields, empty.
    EXPECT_EQ(photoFields(record(R"({"diary_id":"x","image":"AA"})")).keys(),
              (QStringList{"caption", "diary_id", "project_id"}));

    for (const char *bad : {"na\"me", "na\rme", "na\nme"})
        EXPECT_THROW(photoForm({{QString::fromLatin1(bad), QStringLiteral("v")}}, QByteArray("j")), TarvelError);

    const QString a = newBoundary(), b = newBoundary();
    EXPECT_TRUE(a.startsWith(QStringLiteral("Tarvel-")));
    EXPECT_EQ(a.size(), 7 + 36);
    EXPECT_NE(a, b);
}

TEST(WorkerProtocol, ReplyDecoding)
{
    EXPECT_EQ(decodeReply(QByteArray()), JSONValue(Record()));
    EXPECT_EQ(decodeReply(QByteArray("[1]")), JSONValue(QJsonArray{1}));
    EXPECT_THROW(decodeReply(QByteArray("<html>")), TarvelError);

    EXPECT_THROW(checkPhotoReply(QByteArray()), TarvelError);
    EXPECT_THROW(checkPhotoReply(QByteArray("ok")), TarvelError);
    EXPECT_NO_THROW(checkPhotoReply(QByteArray("true")));

    EXPECT_EQ(commandResult(decodeReply(R"({"result":{"updated_at":"t"}})")), record(R"({"updated_at":"t"})"));
    EXPECT_EQ(commandResult(decodeReply(R"({"result":[1]})")), Record());
    EXPECT_EQ(commandResult(decodeReply("7")), Record());
}

TEST(WorkerProtocol, ActionListsAndDraftKeys)
{
    const struct {
        const char *action;
        bool queue, preDownload, draft;
        const char *draftKey;
    } cases[] = {
        {"start_task", true, false, false, ""},
        {"submit_timesheet", true, false, false, ""},
        {"report_issue", true, false, false, ""},
        {"save_diary", true, true, true, "diary:12"},
        {"save_swms", true, true, true, "swms:12"},
        {"acknowledge_swms", true, true, false, ""},
        {"acknowledge", true, true, false, ""},
        {"attendance", false, false, false, ""},
        {"acknowledge_alert", false, false, false, ""},
        {"upload_photo", false, false, false, ""},
        {"Save_diary", false, false, false, ""},
    };
    const Record withID = record(R"({"id":12})");
    for (const auto &c : cases) {
        const QString action = QString::fromLatin1(c.action);
        SCOPED_TRACE(c.action);
        EXPECT_EQ(isQueueCapable(action), c.queue);
        EXPECT_EQ(isPreDownload(action), c.preDownload);
        EXPECT_EQ(isDraftTracking(action), c.draft);
        EXPECT_EQ(commandDraftKey(action, withID), QString::fromLatin1(c.draftKey));
    }
    EXPECT_EQ(draftKey(QStringLiteral("diary"), Record()), QStringLiteral("diary:"));
    EXPECT_EQ(draftKey(QStringLiteral("swms"), record(R"({"id":"a b"})")), QStringLiteral("swms:a b"));
}

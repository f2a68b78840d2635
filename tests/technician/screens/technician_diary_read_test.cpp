// The read-only diary: its sections from a diary and the worker profile, its
// photographs loaded on request and its safety documents, on Ava's session
// with the stand-in service.

#include "registers/diary_safety_summary.h"
#include "store/technician_flow_fixture.h"
#include "technician/screens/technician_diary_read.h"
#include "ui/row_columns.h"

#include <QBuffer>
#include <QImage>

using namespace flow;

namespace {

// The crew list mixes a text id, a bare string and the numeric id 12, so the name lookup has to
// step over a non-record and still match a number. The catalogue entry act-mowing is here so that
// a lookup wrongly reaching into it would show "Mowing" in the activities section.
const char *const profileText = R"({"field":{
    "crew":[{"id":"e-5","name":"Ava Brooks"},"not a record",{"id":12,"name":"Sienna Cole"}],
    "tasks":[{"id":"t-1","name":"Mulch the western beds"}],
    "activity_catalogue":[{"id":"act-mowing","name":"Mowing"}]}})";

// Encodes a real 40 by 30 picture in memory, so a scripted reply can carry bytes that decode, in
// contrast to the "<html>" body used in the same test.
QByteArray jpeg()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

TEST(TechnicianDiaryReadLines, PhotoAddressesEncodeTheIdStrictly)
{
    // An unescaped "&" would start another query parameter, "#" would end the query, and "+" is
    // read as a space by form decoders, so all of them must be percent-encoded, as must "=" and
    // "/". An empty id still yields the "id=" parameter with nothing after it.
    const struct {
        const char *id;
        const char *path;
    } cases[] = {
        {"dph-kp-beds", "/api/worker/photo?diary=1&id=dph-kp-beds"},
        {"a&b=c", "/api/worker/photo?diary=1&id=a%26b%3Dc"},
        {"x?y#z /+", "/api/worker/photo?diary=1&id=x%3Fy%23z%20%2F%2B"},
        {"", "/api/worker/photo?diary=1&id="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(technician::diaryPhotoPath(QString::fromUtf8(c.id)), QString::fromUtf8(c.path)) << c.id;
}

class TechnicianDiaryRead : public TechnicianFlowTest {
protected:
    // A controller over the diary, with the workspace's profile as given.
    std::unique_ptr<TechnicianDiaryReadController> reading(TechnicianWorkspace &w, const char *diary)
    {
        // The workspace goes in before the diary, and the caller owns the controller while the
        // workspace stays with the fixture. The controller holds on to a workspace that the caller
        // may change afterwards, which the profile check below relies on.
        auto controller = std::make_unique<TechnicianDiaryReadController>();
        controller->setWorkspace(&w);
        controller->setDiary(flow::record(diary));
        return controller;
    }
};

TEST_F(TechnicianDiaryRead, SectionsShowTheDiaryWithTheProfilesNames)
{
    TechnicianWorkspace &w = create();
    // The profile is put in place directly, without a login, so the names come from profileText
    // and not from the service's sample data.
    TechnicianTestAccess::setProfile(w, json::parseObject(profileText));
    // The rows cover a text id, a numeric id, an id missing from the crew and a non-record. The
    // safety review is JSON held inside a text field, hence the doubled escaping. "delays" is
    // empty and drops out of the notes, while "problems" holds one space and stays.
    const auto diary = reading(w, R"({"project_name":"Kings Park verge renewal","date":"2026-03-02T00:00:00Z",
        "status":"Submitted","author_name":"Ava Brooks",
        "tomorrow":"Finish bed W2","weather":"Fine","supervisor":"Sienna Cole","delays":"","problems":" ",
        "safety_review_json":"{\"prepared_by\":\"Sienna Cole\",\"steps\":[]}",
        "attendance":[{"employee_id":"e-5","start_time":"07:00","finish_time":"15:30","break_minutes":30},
                      {"employee_id":12,"start_time":"07:00","finish_time":"12:00","break_minutes":0},
                      {"employee_id":"e-gone","start_time":"07:00","finish_time":"15:30","break_minutes":30},
                      "not a record"],
        "activities":[{"task_id":"t-1","hours":7.5,"quantity":40,"notes":"Beds done"},
                      {"task_id":"act-mowing","hours":1,"quantity":1}],
        "photos":[{"id":"ph-1","caption":"Beds"},7]})");

    EXPECT_EQ(diary->siteName(), "Kings Park verge renewal");
    // The date arrives with a time part, 2026-03-02T00:00:00Z, and shows as the day alone,
    // followed by the status.
    EXPECT_EQ(diary->dateLine(), "2 Mar 2026 · Submitted");
    EXPECT_EQ(diary->authorLine(), "Recorded by Ava Brooks");
    // Only notes with text, in the fixed order; spaces are text.
    EXPECT_EQ(column(diary->notes(), "title"),
              QStringList({"Supervisor", "Weather", "Problems", "Next visit / handover"}));
    EXPECT_EQ(column(diary->notes(), "text"), QStringList({"Sienna Cole", "Fine", " ", "Finish bed W2"}));
    // Reading a field back proves the text in safety_review_json was parsed into a record and not
    // passed on as a string.
    EXPECT_EQ(diary->safetyReview().value("prepared_by").toString(), "Sienna Cole");
    // Employee 12 is found although both sides hold a number, and "e-gone" falls back to "Crew
    // member". A break of 0 is still spelled out, so zero is not treated as missing.
    EXPECT_EQ(column(diary->attendance(), "line"),
              QStringList({"Ava Brooks · 07:00–15:30 · 30 minute break",
                           "Sienna Cole · 07:00–12:00 · 0 minute break",
                           "Crew member · 07:00–15:30 · 30 minute break",
                           // An empty row matches the crew list's empty record, whose name is empty:
                           // nothing is left to show, not even a separator.
                           ""}));
    // Rows are keyed by their position, so the one built from "not a record" still has a key of
    // its own.
    EXPECT_EQ(column(diary->attendance(), "key"), QStringList({"0", "1", "2", "3"}));
    // The activity catalogue is not consulted; a row without notes still ends with a line break.
    EXPECT_EQ(column(diary->activities(), "line"),
              QStringList({"Mulch the western beds · 7.5 h · 40 units\nBeds done", "Activity · 1 h · 1 units\n"}));
    // The bare 7 in the photo list becomes a row with an empty key and caption; it is not skipped,
    // so the row count matches the diary's list.
    EXPECT_EQ(column(diary->photos(), "key"), QStringList({"ph-1", ""}));
    EXPECT_EQ(column(diary->photos(), "caption"), QStringList({"Beds", ""}));

    // Without an author the heading has two lines; lists that are not arrays are empty.
    const auto bare = reading(w, R"({"date":"","attendance":{"employee_id":"e-5"},"activities":"none","photos":null})");
    EXPECT_EQ(bare->authorLine(), "");
    // An empty date shows as a dash, and with no status there is no trailing separator.
    EXPECT_EQ(bare->dateLine(), "—");
    // A record where a list belongs, a plain text and a null all have to give an empty section;
    // iterating over the attendance record's fields as if they were rows would fail here.
    EXPECT_TRUE(bare->notes()->rows().isEmpty());
    EXPECT_TRUE(bare->attendance()->rows().isEmpty());
    EXPECT_TRUE(bare->activities()->rows().isEmpty());
    EXPECT_TRUE(bare->photos()->rows().isEmpty());
    EXPECT_TRUE(bare->safetyReview().isEmpty());

    // The names follow the profile.
    TechnicianTestAccess::setProfile(w, std::nullopt);
    // The first controller is still alive and its diary was not set again, yet its first row
    // changes from "Ava Brooks" to "Crew member". Names are therefore resolved from the
    // workspace's current profile and not fixed when the diary is set.
    EXPECT_EQ(column(diary->attendance(), "line").first(), "Crew member · 07:00–15:30 · 30 minute break");
}

TEST_F(TechnicianDiaryRead, APhotographLoadsOnlyWhenAskedOnTheWorkersSession)
{
    TechnicianWorkspace &w = logIn();
    Record sent;
    // The sent diary is looked up by id in the profile the service returned, so its position in
    // the sample data does not matter.
    for (const QJsonValue &diary : json::lookup(json::lookup(w.profileValue(), "field"), "diaries").toArray())
        if (recordID(diary.toObject()) == QLatin1String("d-kp-sent"))
            sent = diary.toObject();
    // Without this stop, a missing sample diary would surface as a string of confusing failures on
    // empty rows.
    ASSERT_FALSE(sent.isEmpty());
    TechnicianDiaryReadController diary;
    diary.setWorkspace(&w);
    diary.setDiary(sent);
    EXPECT_EQ(column(diary.photos(), "key"), QStringList({"dph-kp-beds", "dph-kp-valve"}));
    EXPECT_EQ(diary.authorLine(), "Recorded by Ava Brooks");
    EXPECT_EQ(column(diary.attendance(), "line").first(), "Ava Brooks · 07:00–15:30 · 30 minute break");

    FieldDiaryPhotoController photo;
    photo.setWorkspace(&w);
    photo.setPhotoId(QStringLiteral("dph-kp-beds"));
    // The log is emptied so that login traffic does not count, and the event loop then runs once
    // to give a load queued by setPhotoId the chance to show itself.
    service->clearRequests();
    QCoreApplication::processEvents();
    EXPECT_TRUE(service->requests().isEmpty()) << "nothing is fetched before Open photo";

    // Offline: the client's message under the caption.
    dropEverything();
    runTask(photo.load());
    EXPECT_FALSE(photo.hasImage());
    // The message is kept for comparison after the next load, which succeeds but must not clear
    // it.
    const QString offline = photo.error();
    EXPECT_FALSE(offline.isEmpty());
    service->clearScripts();
    service->clearRequests();

    // Connected again: the picture, with the old message kept.
    runTask(photo.load());
    EXPECT_TRUE(photo.hasImage());
    EXPECT_EQ(photo.error(), offline);
    const QList<standin::LoggedRequest> requests = requestsTo("/api/worker/photo");
    // The size is asserted before first() is used, since first() on an empty list is undefined.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().target, "/api/worker/photo?diary=1&id=dph-kp-beds");
    EXPECT_EQ(requests.first().method, "GET");
    // Reading a photograph is a plain GET: it names no company or worker in its headers, and as it
    // changes nothing it needs no idempotency key.
    for (const char *header : {"X-Company-ID", "Idempotency-Key", "X-Worker-ID", "X-Worker-Company-ID", "Content-Type"})
        EXPECT_FALSE(requests.first().hasHeader(header)) << header;

    // A refusal leaves the picture; a reply that is not a picture changes nothing.
    service->scriptReply(QStringLiteral("/api/worker/photo"),
                         {.status = 404, .body = R"({"error":"This photo is not available to you."})",
                          .contentType = "application/json"});
    // The service's own error text replaces the offline message, while the picture from the
    // previous load stays on show.
    runTask(photo.load());
    EXPECT_TRUE(photo.hasImage());
    EXPECT_EQ(photo.error(), "This photo is not available to you.");
    // Changing the id has to drop both the picture and the message; otherwise the valve photograph
    // would appear with the beds' image or its refusal.
    photo.setPhotoId(QStringLiteral("dph-kp-valve"));
    EXPECT_FALSE(photo.hasImage()) << "another photograph starts afresh";
    EXPECT_EQ(photo.error(), "");
    service->scriptReply(QStringLiteral("/api/worker/photo"), {.status = 200, .body = "<html>", .contentType = "text/html"});
    runTask(photo.load());
    // The reply succeeds with status 200 but its body does not decode as an image, so no picture
    // is set and no error is reported either.
    EXPECT_FALSE(photo.hasImage());
    EXPECT_EQ(photo.error(), "");

    // An id with "&" and "=" travels as one value.
    service->clearRequests();
    service->scriptReply(QStringLiteral("/api/worker/photo"), {.status = 200, .body = jpeg(), .contentType = "image/jpeg"});
    // Sent unescaped, this id would read as two parameters, id=a and id=b, and could fetch a
    // different photograph.
    photo.setPhotoId(QStringLiteral("a&id=b"));
    runTask(photo.load());
    EXPECT_TRUE(photo.hasImage());
    ASSERT_EQ(requestsTo("/api/worker/photo").size(), 1);
    EXPECT_EQ(requestsTo("/api/worker/photo").first().target, "/api/worker/photo?diary=1&id=a%26id%3Db");
    // The raw target shows how the id was escaped; decoding it shows that the receiver gets back
    // exactly the id that was set.
    EXPECT_EQ(requestsTo("/api/worker/photo").first().query().queryItemValue("id", QUrl::FullyDecoded), "a&id=b");
}

TEST_F(TechnicianDiaryRead, SafetyDocumentsAndPhotographsAreServedOnlyForTheWorkersDiaries)
{
    TechnicianWorkspace &w = logIn();
    // No diary is set here: the safety reader works from the workspace alone, and the kind and id
    // are passed with each read.
    TechnicianDiaryReadController diary;
    diary.setWorkspace(&w);
    service->clearRequests();
    // The first argument becomes the name of the query parameter and the second its value, as the
    // two targets checked below show.
    const QByteArray swms = runTask(diary.safetyReader()->read(QStringLiteral("ref"), QStringLiteral("swv-mulch-2")));
    EXPECT_TRUE(swms.startsWith("%PDF-"));
    const QByteArray jsa = runTask(diary.safetyReader()->read(QStringLiteral("attachment"), QStringLiteral("jsa-kp-mulch")));
    EXPECT_TRUE(jsa.startsWith("%PDF-"));
    const QList<standin::LoggedRequest> reads = requestsTo("/api/diary-safety");
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads.at(0).target, "/api/diary-safety?ref=swv-mulch-2&worker=1");
    EXPECT_EQ(reads.at(1).target, "/api/diary-safety?attachment=jsa-kp-mulch&worker=1");
    // An unknown attachment makes the read fail with a message, where a successful read returns
    // the document's bytes.
    EXPECT_EQ(failureOf(diary.safetyReader()->read(QStringLiteral("attachment"), QStringLiteral("jsa-elsewhere"))),
              "This safety document is not available.");

    // Another company's worker reaches neither the documents nor the photographs.
    workspace.reset();
    TechnicianWorkspace &other = logIn(liam, liamPassword, QStringLiteral("p-fremantle-port"));
    // The same diary controller moves to the new worker's workspace before it reads again, so its
    // reader must follow the change and not keep the first session.
    diary.setWorkspace(&other);
    // This is the attachment Ava read successfully above, so the refusal comes from who is asking
    // and not from a wrong id.
    EXPECT_EQ(failureOf(diary.safetyReader()->read(QStringLiteral("attachment"), QStringLiteral("jsa-kp-mulch"))),
              "This safety document is not available.");
    FieldDiaryPhotoController photo;
    photo.setWorkspace(&other);
    photo.setPhotoId(QStringLiteral("dph-kp-beds"));
    // Unlike the safety reader, a refused photo load still completes; the refusal is found in
    // error() and in the absent image.
    runTask(photo.load());
    EXPECT_FALSE(photo.hasImage());
    EXPECT_EQ(photo.error(), "This photo is not available to you.");
}

// The diary's photographs, their posting after the diary, the previous visit's
// notes and the review, against the stand-in service.

#include "editor/diary_activities.h"
#include "editor/diary_photo_queue.h"
#include "editor/diary_review.h"
#include "editor/diary_safety_stage.h"
#include "editor/diary_status.h"
#include "editor_fixture.h"
#include "foundation/model/dates.h"
#include "registers/photos/photo_preparation.h"
#include "ui/row_model.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

using fixture::object;
using Access = WorkspaceTestAccess;

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString kingsPark = QStringLiteral("p-kings-park");
const QString swanForeshore = QStringLiteral("p-swan-foreshore");
const QString waitingText
    = QStringLiteral("Saved on this device · waiting to sync. Check diary and photo confirmation in Sync Centre.");

// The picture is encoded in memory, so the tests need no image files beside them, and a different
// colour gives each photograph different bytes.
QByteArray jpeg(const QColor &colour, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage starts with uninitialised pixels; the fill gives it defined content.
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes through a pointer to bytes, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The image travels as Base64 text because a JSON record cannot hold raw bytes. The caller picks
// the request_id, so that a test can later look for that same id among the submissions and the
// request keys.
Record photoRow(const QString &id, const QString &caption, const QByteArray &image)
{
    return Record{{"request_id", id}, {"image", QString::fromLatin1(image.toBase64())}, {"caption", caption}};
}

class DiaryPhotoTest : public EditorTest {
protected:
    // A new diary with one crew member and one work activity, ready to submit.
    std::unique_ptr<RecordEditor> diaryWithCrew(Workspace &w, const QString &site = kingsPark)
    {
        auto diary = open(w, EditorDestination::newRecord("diaries", site));
        // 07:00 to 15:30 is 8.5 hours, less the 30 minute break 8 hours. The 6 hours of the
        // activity below stay within that, as a submission requires; raising them above 8 would
        // make the posting tests fail before anything is sent.
        diary->setAttendance({object(R"({"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":30})")});
        diary->setActivities({object(R"({"task_id":"t-1","quantity":"12","hours":"6","notes":"Western beds"})")});
        return diary;
    }
    // Gives one entry per request, repeats included. Comparing the whole list with the expected
    // keys therefore catches a second sending and a wrong order, not just a missing key.
    QStringList keysTo(const QByteArray &path) const
    {
        QStringList keys;
        for (const standin::LoggedRequest &request : requestsTo(path))
            keys.append(QString::fromLatin1(request.header("Idempotency-Key")));
        return keys;
    }
    QList<QJsonObject> diaryCommands() const
    {
        QList<QJsonObject> diaries;
        // The commands path is not reserved for diaries, so the body's entity decides. A body
        // without an entity yields an undefined value, which does not equal "diaries" and is left
        // out.
        for (const QJsonObject &body : bodiesTo("/api/offline/commands"))
            if (body.value("entity") == QJsonValue("diaries"))
                diaries.append(body);
        return diaries;
    }
    QList<QJsonObject> onService(const QString &module, const QString &key, const QString &value) const
    {
        QList<QJsonObject> found;
        // The field is compared as text, and the company is fixed to the one these tests work in.
        for (const QJsonValue &record : service->records(QStringLiteral("c-greenline"), module))
            if (json::text(record.toObject().value(key)) == value)
                found.append(record.toObject());
        return found;
    }
    // Null means that the workspace holds no submission of that id. Tests use this both ways: to
    // prove that a row was not handed over, and as a check before reading the submission's fields.
    static const LocalSubmission *submission(const Workspace &w, const QString &id)
    {
        for (const LocalSubmission &s : w.submissions())
            if (s.id == id)
                return &s;
        return nullptr;
    }
};

} // namespace

TEST_F(DiaryPhotoTest, AFailedPhotoStopsThePostingAndTheRetryHandsOverEveryRowWithoutSavingTheDiaryTwice)
{
    Workspace &w = signIn(manager);
    auto diary = diaryWithCrew(w);
    const QStringList ids{"A1000000-0000-4000-8000-000000000001", "A1000000-0000-4000-8000-000000000002",
                          "A1000000-0000-4000-8000-000000000003"};
    diary->setPhotoRows({photoRow(ids[0], "Before", jpeg(Qt::darkGreen)), photoRow(ids[1], "During", jpeg(Qt::darkYellow)),
                         photoRow(ids[2], "After", jpeg(Qt::darkCyan))});
    // Requests made by signing in and opening the editor are dropped here. The log is not cleared
    // again, so the counts at the end cover the failed attempt and the retry together.
    service->clearRequests();

    // The first photograph's upload is held; meanwhile the site check of the
    // second is set to be refused.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/photo", {.gate = gate});
    QCoro::Task<void> posting = diary->submitRecord(true);
    // One request waiting at the gate proves that the diary and the first photograph's site check
    // are already past. Only from this point does a refused site check fall on the second
    // photograph.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    // Scripted before the diary was posted, this reply would refuse the diary's own site check
    // instead, which is the case of the next test.
    service->scriptReply("/api/offline/bootstrap", {.status = 409, .body = R"({"error":"This site is being moved. Try again shortly."})",
                                                    .contentType = "application/json"});
    gate->open();
    // The task is moved because a coroutine task cannot be copied; it then runs on to the refusal.
    runTask(std::move(posting));

    EXPECT_EQ(diary->error(), "This site is being moved. Try again shortly.");
    EXPECT_EQ(closings, 0);
    EXPECT_EQ(diary->saveLabel(), "Retry remaining photos");
    EXPECT_EQ(diary->review()->submitLabel(), "Retry remaining photos");
    const QString diaryID = fieldText(diary->values(), "_diary_post_id");
    // A stored id is what lets the retry go straight to the photographs. The label "Retry
    // remaining photos" goes with this state, where the next test, whose diary was not saved,
    // shows "Retry save".
    ASSERT_FALSE(diaryID.isEmpty());
    EXPECT_FALSE(diaryID.startsWith("local:")) << "confirmed online";
    // The first upload was only held, not refused, so its submission exists although the posting
    // as a whole failed.
    ASSERT_TRUE(submission(w, ids[0]));
    EXPECT_FALSE(submission(w, ids[1])) << "the rows after the failure were not handed over";
    EXPECT_FALSE(submission(w, ids[2]));
    // The written-ahead diary id is in the device draft too.
    const std::optional<DraftEnvelope> draft = storedDraft(*w.user(), "diaries", diary->draftRecordKey());
    ASSERT_TRUE(draft);
    EXPECT_EQ(fieldText(draft->values, "_diary_post_id"), diaryID);

    // The retry posts the rest; the diary is not sent again, the first photograph not twice.
    runTask(diary->submitRecord(true));
    EXPECT_EQ(diary->error(), "");
    EXPECT_EQ(closings, 1);
    // One diary command over both attempts: the retry found the stored id and did not send the
    // diary again.
    EXPECT_EQ(diaryCommands().size(), 1);
    // Three uploads over both attempts, in row order, each keyed by its row's request_id.
    EXPECT_EQ(keysTo("/api/photo"), ids);
    const QList<QJsonObject> photos = onService("photos", "diary_id", diaryID);
    // Fatal on a wrong count, because the lines below index into the list.
    ASSERT_EQ(photos.size(), 3);
    EXPECT_EQ(photos[0].value("caption"), QJsonValue("Before"));
    EXPECT_EQ(photos[2].value("project_id"), QJsonValue(kingsPark));
    EXPECT_EQ(w.message(), "Diary and photographs saved to server.");
    EXPECT_FALSE(storedDraft(*w.user(), "diaries", diary->draftRecordKey())) << "the device draft is removed";
}

TEST_F(DiaryPhotoTest, AFailedDiarySaveIsRetriedWithTheSameKey)
{
    Workspace &w = signIn(manager);
    auto diary = diaryWithCrew(w);
    diary->setPhotoRows({photoRow("B1000000-0000-4000-8000-000000000001", "Gate", jpeg(Qt::gray))});
    service->clearRequests();
    // The script answers one request only: the second attempt below passes its site check without
    // any further set-up.
    service->scriptReply("/api/offline/bootstrap", {.status = 409, .body = R"({"error":"Site access is being renewed."})",
                                                    .contentType = "application/json"});
    // False saves the diary with the status "Draft", as the last check of this test shows; true is
    // used where it is submitted.
    runTask(diary->submitRecord(false));
    EXPECT_EQ(diary->error(), "Site access is being renewed.");
    EXPECT_EQ(diary->saveLabel(), "Retry save");
    EXPECT_EQ(diary->review()->submitLabel(), "Retry save");
    EXPECT_EQ(diary->status()->saveStatusText(), "Waiting for confirmation · retry save");
    // The key is in the diary's values although the save failed, so the retry can send the same
    // one and the service can recognise a repeat.
    const QString key = fieldText(diary->values(), "_diary_post_key");
    ASSERT_FALSE(key.isEmpty());
    // The refusal came at the site check, before the diary was handed over, so nothing is left on
    // the device to be sent.
    EXPECT_TRUE(w.submissions().isEmpty());

    runTask(diary->submitRecord(false));
    EXPECT_EQ(diary->error(), "") << "a success clears the earlier error";
    EXPECT_EQ(closings, 1);
    // A list of exactly one key shows two things: the first attempt sent no command, and the
    // second used the key stored before it.
    EXPECT_EQ(keysTo("/api/offline/commands"), QStringList{key});
    EXPECT_EQ(diaryCommands().value(0).value("record").toObject().value("status"), QJsonValue("Draft"));
}

TEST_F(DiaryPhotoTest, ASaveReplyWithoutAnIdIsAFailedSave)
{
    const QString refused = QStringLiteral("The workspace did not confirm this diary, so its photographs were not sent. Retry save.");
    struct Case {
        const char *reply;
        const char *id; // null: refused
    };
    // An id may be text, a local id from a queued save, or a number, which is taken as its text:
    // 42 becomes "42". An absent, empty or null id, and a reply that is not an object, are
    // refused.
    const Case cases[] = {
        {R"({"ok":true,"result":{"id":"d-90"}})", "d-90"},
        {R"({"queued":true,"result":{"id":"local:k-1"}})", "local:k-1"},
        {R"({"result":{"id":42}})", "42"},
        {R"({"ok":true})", nullptr},
        {R"({"ok":true,"result":{"id":""}})", nullptr},
        {R"({"ok":true,"result":{"id":null}})", nullptr},
        {R"([])", nullptr},
    };
    for (const Case &c : cases) {
        const JSONValue reply = json::parse(c.reply);
        if (c.id) {
            EXPECT_EQ(DiaryPhotoQueue::savedDiaryID(reply), c.id) << c.reply;
            continue;
        }
        // Caught by hand rather than with EXPECT_THROW, because the sentence shown to the user is
        // checked as well as the throw.
        try {
            DiaryPhotoQueue::savedDiaryID(reply);
            ADD_FAILURE() << c.reply << " was taken";
        } catch (const std::exception &error) {
            EXPECT_EQ(errorText(error), refused) << c.reply;
        }
    }
}

TEST_F(DiaryPhotoTest, OfflinePhotographsAreLinkedToTheQueuedDiary)
{
    Workspace &w = signIn(manager);
    // Downloading and selecting the site, and filling in the diary, happen while the workspace is
    // online; it is switched offline just before the submission.
    runTask(w.downloadSite(kingsPark));
    w.selectSite(kingsPark);
    auto diary = diaryWithCrew(w);
    const QStringList ids{"C1000000-0000-4000-8000-000000000001", "C1000000-0000-4000-8000-000000000002"};
    diary->setPhotoRows({photoRow(ids[0], "Mulch", jpeg(Qt::darkRed)), photoRow(ids[1], "Edging", jpeg(Qt::darkBlue))});
    Access::setOnline(w, false);
    // Cleared after going offline, so the empty log at the end means that the submission itself
    // sent nothing.
    service->clearRequests();

    runTask(diary->submitRecord(true));
    EXPECT_EQ(diary->error(), "");
    EXPECT_EQ(closings, 1);
    // Offline, the diary's id is made from its own post key: a key K gives "local:K". The
    // photographs carry this id as their diary_id, which links them to a diary the service has not
    // yet numbered.
    const QString diaryID = "local:" + fieldText(diary->values(), "_diary_post_key");
    EXPECT_EQ(fieldText(diary->values(), "_diary_post_id"), diaryID);
    for (const QString &id : ids) {
        const LocalSubmission *photo = submission(w, id);
        ASSERT_TRUE(photo) << id.toStdString();
        EXPECT_EQ(photo->entity, "photos");
        EXPECT_EQ(fieldText(photo->record, "diary_id"), diaryID);
        EXPECT_EQ(photo->record.value("project_id"), QJsonValue(kingsPark));
        EXPECT_EQ(photo->state, SubmissionState::saved);
    }
    EXPECT_EQ(fieldText(submission(w, ids[1])->record, "caption"), "Edging");
    EXPECT_EQ(w.message(), waitingText);
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(DiaryPhotoTest, ClosingMessageAndPhotoFields)
{
    // Only the id and the state are set; these cases vary nothing else about a submission.
    auto at = [](const QString &id, const QString &state) {
        LocalSubmission s;
        s.id = id;
        s.state = state;
        return s;
    };
    const QList<Record> rows{object(R"({"request_id":"R1"})"), object(R"({"request_id":"R2"})")};
    struct Case {
        QString diaryID;
        QList<LocalSubmission> submissions;
        bool waiting;
    };
    // One waiting photograph is enough for the waiting message. A local diary id gives it too,
    // even with both photographs confirmed. In the last case a row without any submission does not
    // count as waiting.
    const Case cases[] = {
        {"d-1", {at("R1", SubmissionState::confirmed), at("R2", SubmissionState::confirmed)}, false},
        {"d-1", {at("R1", SubmissionState::confirmed), at("R2", SubmissionState::waiting)}, true},
        {"local:k", {at("R1", SubmissionState::confirmed), at("R2", SubmissionState::confirmed)}, true},
        {"d-1", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DiaryPhotoQueue::closingMessage(c.diaryID, rows, c.submissions),
                  c.waiting ? waitingText : "Diary and photographs saved to server.")
            << c.diaryID.toStdString();
    EXPECT_EQ(DiaryPhotoQueue::closingMessage("d-1", {}, {}), "Diary and photographs saved to server.");

    // The project_id passes through with its type kept, so the number 7 stays a number. In the
    // second check, fields that the records lack are written as null rather than left out.
    EXPECT_EQ(json::sorted(DiaryPhotoQueue::photoFields(object(R"({"project_id":7})"), "d-1", object(R"({"caption":"Gate"})"))),
              R"({"caption":"Gate","diary_id":"d-1","project_id":7})");
    EXPECT_EQ(json::sorted(DiaryPhotoQueue::photoFields(Record(), "local:k", Record())),
              R"({"caption":null,"diary_id":"local:k","project_id":null})");
}

TEST_F(DiaryPhotoTest, AnUnreadableRetainedPhotographStopsThePosting)
{
    Workspace &w = signIn(manager);
    auto diary = diaryWithCrew(w);
    const QString good = "D1000000-0000-4000-8000-000000000001";
    // The readable row comes first, so it is handed over before the second stops the posting. The
    // asterisk in the second image is outside the Base64 alphabet.
    diary->setPhotoRows({photoRow(good, "Kept", jpeg(Qt::darkGreen)),
                         object(R"({"request_id":"D1000000-0000-4000-8000-000000000002","image":"not*base64","caption":"Lost"})")});
    runTask(diary->submitRecord(false));
    EXPECT_EQ(diary->error(), "A retained photograph could not be read.");
    EXPECT_TRUE(submission(w, good));
    EXPECT_EQ(closings, 0);
    // The diary itself was saved, and the status separates that from the photographs still to
    // come.
    EXPECT_EQ(diary->status()->saveStatusText(), "Diary recorded · photographs pending");
}

TEST_F(DiaryPhotoTest, LibraryAndCameraRows)
{
    Workspace &w = signIn(manager);
    auto diary = open(w, EditorDestination::newRecord("diaries", kingsPark));
    DiaryPhotoQueue *photos = diary->photos();
    QTemporaryDir folder;
    // The file is closed when the helper returns, so its bytes are written out before an import
    // opens it. The folder deletes its files when the test ends.
    const auto file = [&](const QString &name, const QByteArray &bytes) {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    const QUrl green = file("green.jpg", jpeg(Qt::green));
    // JPEG bytes under a .png name, and below it plain text under a .jpg name: the content decides
    // what is imported, not the file name.
    const QUrl red = file("red.png", jpeg(Qt::red));
    const QUrl text = file("notes.jpg", "not a picture");
    const QUrl missing = QUrl::fromLocalFile(folder.filePath("gone.jpg"));

    // A file that is no picture is skipped without a word.
    runTask(photos->importFiles({green, text, red}));
    ASSERT_EQ(diary->photoRows().size(), 2);
    EXPECT_EQ(diary->error(), "");
    EXPECT_FALSE(photos->selecting());
    const QString id = fieldText(diary->photoRows()[0], "request_id");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(diary->photoRows()[0].value("caption"), QJsonValue(""));

    // A file that cannot be read stops the import there.
    runTask(photos->importFiles({green, missing, red}));
    // From 2 rows to 3: green is added, the missing file ends the import, and red is not reached.
    EXPECT_EQ(diary->photoRows().size(), 3);
    EXPECT_FALSE(diary->error().isEmpty());
    EXPECT_FALSE(photos->selecting());

    // So does a file longer than a photograph may be, refused by its size, unread.
    const QUrl huge = file("huge.jpg", {});
    // One byte over the limit is the smallest size that must be refused. Resizing an empty file
    // reaches it without building the bytes in memory.
    ASSERT_TRUE(QFile::resize(huge.toLocalFile(), photos::sourceByteLimit + 1));
    // Clears the message of the unreadable file, so that the error checked next belongs to this
    // import.
    diary->clearError();
    // The large file goes first; the count staying at 3 shows that green after it was not
    // imported.
    runTask(photos->importFiles({huge, green}));
    EXPECT_EQ(diary->photoRows().size(), 3);
    EXPECT_EQ(diary->error(), "This image is too large. Choose a smaller photograph.");
    EXPECT_FALSE(photos->selecting());

    // The camera, up to six rows; later picks are skipped.
    photos->addCameraPhoto(QVariant::fromValue(QImage()));
    EXPECT_EQ(diary->error(), "This image is too large. Choose a smaller photograph.");
    EXPECT_EQ(diary->photoRows().size(), 3);
    // Six rows at most, less the 3 present, leaves 3 to pick.
    EXPECT_EQ(photos->selectionLimit(), 3);
    QImage shot(80, 60, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    photos->addCameraPhoto(QVariant::fromValue(shot));
    EXPECT_EQ(diary->photoRows().size(), 4);
    // With 4 rows present, the first two files fill the places and the third is skipped.
    runTask(photos->importFiles({green, red, green}));
    EXPECT_EQ(diary->photoRows().size(), 6);
    EXPECT_FALSE(photos->canAdd());
    // The limit does not drop to 0 when the rows are full; canAdd is what says that nothing more
    // fits.
    EXPECT_EQ(photos->selectionLimit(), 1);

    // Rows as shown: numbered labels, captions, states.
    photos->setCaption(2, "North gate");
    photos->removePhotoRow(1);
    RowModel *rows = photos->rows();
    ASSERT_EQ(rows->count(), 5);
    EXPECT_EQ(rows->value(1, "caption"), "North gate");
    EXPECT_EQ(rows->value(1, "removeLabel"), "Remove photograph 2");
    EXPECT_EQ(rows->value(1, "pictureLabel"), "Selected diary photograph 2");
    EXPECT_EQ(rows->value(1, "state"), "On this device");
    EXPECT_TRUE(rows->value(1, "hasImage").toBool());
    EXPECT_TRUE(photos->canAdd());
    EXPECT_TRUE(diary->siteLocked());
}

TEST_F(DiaryPhotoTest, PreviousVisitNotesAreCarriedForward)
{
    struct Case {
        const char *current;
        const char *previous;
        const char *carried;
    };
    // The current notes stay first and the previous ones follow on a new line. When either side is
    // empty no line break is added.
    const Case cases[] = {{"", "A", "A"}, {"B", "A", "B\nA"}, {"B", "", "B"}, {"", "", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(DiaryReview::carriedNotes(c.current, c.previous), c.carried) << c.current << "|" << c.previous;

    Workspace &w = signIn(manager);
    auto diary = open(w, EditorDestination::newRecord("diaries", swanForeshore));
    DiaryReview *review = diary->review();
    ASSERT_TRUE(review->showsPreviousVisit());
    EXPECT_EQ(review->previousVisitTitle(), "Previous visit · 2 May 2024");
    const QString notes = "Water in the tube stock along zone B and check the tree guards.";
    EXPECT_EQ(review->previousTomorrow(), notes);
    EXPECT_TRUE(review->previousProblems().startsWith("The council officer"));
    review->carryForwardNotes();
    EXPECT_EQ(diary->values().value("tomorrow"), QJsonValue(notes));
    review->carryForwardNotes();
    EXPECT_EQ(diary->values().value("tomorrow"), QJsonValue(notes + "\n" + notes)) << "pressed again, appended again";
    EXPECT_EQ(fieldText(diary->values(), "problems"), "") << "problems are shown, never copied";

    auto elsewhere = open(w, EditorDestination::newRecord("diaries", kingsPark));
    EXPECT_FALSE(elsewhere->review()->showsPreviousVisit()) << "no earlier submitted visit of this site";
}

TEST_F(DiaryPhotoTest, ReviewSummarisesTheDiaryAndSubmitsIt)
{
    Workspace &w = signIn(manager);
    auto diary = open(w, EditorDestination::newRecord("diaries", kingsPark));
    DiaryReview *review = diary->review();
    EXPECT_EQ(review->submitLabel(), "Submit diary");
    EXPECT_FALSE(review->showsSubmittedWarning());
    // 07:00 to 15:00 is 8 hours, less the 30 minute break 7.5 hours, the attendance expected
    // below.
    diary->setAttendance({object(R"({"employee_id":"e1","start_time":"07:00","finish_time":"15:00","break_minutes":30})")});
    // Hours are given once as text, "6", and once as a number, 3; both count, for 9 hours
    // allocated.
    diary->setActivities({object(R"({"task_id":"t-1","quantity":"12","hours":"6","notes":"Western beds"})"),
                          object(R"({"task_id":"act-mowing","quantity":"450","hours":3})")});
    diary->setPhotoRows({photoRow("E1000000-0000-4000-8000-000000000001", "Beds", jpeg(Qt::darkGreen))});
    diary->safety()->setReview(object(R"({"swms_refs":["swms-kp-3","swms-kp-5"],"steps":[{}],"attachment":{"filename":"jsa.pdf"}})"));

    QStringList summary;
    for (const QVariantMap &row : review->summaryRows())
        summary.append(row.value("title").toString() + "=" + row.value("value").toString());
    const QString site = w.displayValue("project_id", kingsPark);
    // Allocated labour exceeds attendance here, 7.5 − 9 = −1.5, and the unallocated row shows 0
    // rather than a negative figure. The order matters beyond this check: rows 8 and 9, the JSA
    // PDF and the photographs, are read by index later in these tests.
    EXPECT_EQ(summary, (QStringList{"Site=" + site, "Work date=" + displayDate(fieldText(diary->values(), "date")),
                                    "Crew members=1", "Attendance=7.5 h", "Allocated labour=9 h", "Activities=2",
                                    "SWMS linked=2", "JSA steps=1", "JSA PDF=jsa.pdf", "Photographs=1",
                                    "Unallocated labour=0 h"}));
    const QList<QVariantMap> activities = review->activityRows();
    ASSERT_EQ(activities.size(), 2);
    EXPECT_EQ(activities[0].value("line").toString(), "Mulch the western beds · 12 · 6 h") << "a task without a unit: no stray space";
    EXPECT_EQ(activities[0].value("notes").toString(), "Western beds");
    EXPECT_EQ(activities[1].value("line").toString(), "Mowing · 450 m² · 3 h") << "a catalogue activity, as the work stage names it";
    EXPECT_EQ(diary->work()->activityUnit(diary->activities()[1]), "m²");
    ASSERT_EQ(review->crewLines().size(), 1);
    // Only the end of the line is compared, since the crew member's name comes before it.
    EXPECT_TRUE(review->crewLines()[0].endsWith(" · 07:00–15:00 · 30 min break"));

    // Without an attachment, and with its file name missing.
    diary->safety()->setReview(object(R"({"attachment":{}})"));
    // An attachment without a file name shows an empty value, while no attachment at all shows
    // "None attached".
    EXPECT_EQ(review->summaryRows()[8].value("value"), "");
    diary->safety()->setReview(Record());
    EXPECT_EQ(review->summaryRows()[8].value("value"), "None attached");

    // The review's button submits: the diary goes as submitted with its photograph.
    diary->setActivities({object(R"({"task_id":"t-1","quantity":"12","hours":"6","notes":"Western beds"})")});
    service->clearRequests();
    diary->submit();
    // submit() hands back no task to run, so the test waits for its outcome. Waiting for an error
    // as well lets a refused submission end the wait at once, with its message reported on the
    // next line.
    ASSERT_TRUE(waitUntil([&] { return closings == 1 || !diary->error().isEmpty(); }));
    EXPECT_EQ(diary->error(), "");
    ASSERT_EQ(diaryCommands().size(), 1);
    EXPECT_EQ(diaryCommands()[0].value("record").toObject().value("status"), QJsonValue("Submitted"));
    EXPECT_EQ(onService("photos", "caption", "Beds").size(), 1);
}

TEST_F(DiaryPhotoTest, ASubmittedDiaryWarnsAndCountsItsSavedPhotographs)
{
    Workspace &w = signIn(manager);
    const std::optional<Record> submitted = w.record("diaries", "d-2");
    ASSERT_TRUE(submitted);
    auto diary = open(w, EditorDestination::edit("diaries", *submitted));
    EXPECT_TRUE(diary->review()->showsSubmittedWarning());
    EXPECT_EQ(diary->review()->submitLabel(), "Save changes");

    // Photographs already saved for a diary count with the new ones.
    const std::optional<Record> draft = w.record("diaries", "d-3");
    ASSERT_TRUE(draft);
    Record data = w.data();
    QJsonArray photos = data.value("photos").toArray();
    for (const char *id : {"ph-d3-1", "ph-d3-2", "ph-d3-3"})
        photos.append(Record{{"id", id}, {"project_id", kingsPark}, {"diary_id", "d-3"}, {"caption", id}});
    // toArray() returned a copy, so the extended array has to be put back into the record, and the
    // record back into the workspace, before the editor is opened.
    data.insert("photos", photos);
    Access::setData(w, data);
    auto existing = open(w, EditorDestination::edit("diaries", *draft));
    existing->setPhotoRows({photoRow("F1000000-0000-4000-8000-000000000001", "New", jpeg(Qt::gray))});
    // Three photographs already saved for d-3 plus the one new row make 4, while the saved list
    // below holds the 3 alone.
    EXPECT_EQ(existing->review()->summaryRows()[9].value("value"), "4");
    EXPECT_EQ(existing->photos()->saved()->count(), 3);
    EXPECT_FALSE(existing->review()->showsSubmittedWarning());
    EXPECT_EQ(existing->review()->submitLabel(), "Submit diary");
}

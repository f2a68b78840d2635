// Wire forms of queued submissions and the classification of upload failures.

#include "foundation/model/tarvel_error.h"
#include "workspace/submission_upload.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Sample for the wire form and failure tests. The nested object has its keys out of order on
// purpose, and the record links to one of the two dependencies.
LocalSubmission submission()
{
    LocalSubmission s;
    s.id = "k1";
    s.entity = "diaries";
    s.project = "p-1";
    s.lease = "lease-1";
    s.dependencies = {"a", "b"};
    s.record = json::parseObject(R"({"task_id":"local:b","notes":"Bed 3","zeta":{"y":1,"x":2}})");
    return s;
}

TEST(SubmissionUpload, CommandBodyHasSortedKeysAndTheRecordUnchanged)
{
    // Sorting reaches into nested objects: zeta goes in as y, x and comes out as x, y. The local
    // link stays as written, since the command leaves resolving it to the service.
    EXPECT_EQ(upload::commandBody(submission()),
              R"({"dependencies":["a","b"],"entity":"diaries","id":"k1","lease_id":"lease-1","project_id":"p-1",)"
              R"("record":{"notes":"Bed 3","task_id":"local:b","zeta":{"x":2,"y":1}},"version":1})");
}

TEST(SubmissionUpload, ServerIDsFromReplies)
{
    EXPECT_EQ(upload::commandServerID(R"({"result":{"id":42}})"), "42");
    // A reply without an id, or an empty one, gives an empty string, while text that is not JSON
    // throws. The photograph reader is stricter and throws on an empty reply too.
    EXPECT_EQ(upload::commandServerID(R"({"result":{}})"), "");
    EXPECT_EQ(upload::commandServerID(""), "");
    EXPECT_THROW(upload::commandServerID("<html>"), TarvelError);
    EXPECT_EQ(upload::photoServerID(R"({"id":"ph-9"})"), "ph-9");
    EXPECT_THROW(upload::photoServerID(""), TarvelError);
}

TEST(SubmissionUpload, VersionsFromCommandReplies)
{
    EXPECT_EQ(upload::commandVersion(R"({"result":{"id":"t-1","updated_at":"2025-03-05T02:00:00.000Z"}})"),
              JSONValue("2025-03-05T02:00:00.000Z"));
    // A null version and a missing one are different answers: null is returned as a value, and a
    // reply without the field gives nullopt. Callers must not treat them alike.
    EXPECT_EQ(upload::commandVersion(R"({"result":{"updated_at":null}})"), JSONValue());
    EXPECT_EQ(upload::commandVersion(R"({"result":{"id":"t-1"}})"), std::nullopt);
    EXPECT_EQ(upload::commandVersion(""), std::nullopt);
}

// A later change of a record takes the version a confirmed change of it made
// only when both changed that record from the same version.
TEST(SubmissionUpload, ALaterChangeMovesOntoTheVersionItsConfirmedPredecessorMade)
{
    const auto change = [](const char *entity, const char *record) {
        LocalSubmission s;
        s.entity = entity;
        s.record = json::parseObject(record);
        return s;
    };
    // The change that was confirmed. It was made from v1 and, in the calls below, produced v2.
    const LocalSubmission confirmed = change("tasks", R"({"id":"t-1","name":"A","expected_updated_at":"v1"})");
    const struct {
        const char *entity;
        const char *record;
        bool moves;
    } cases[] = {
        {"tasks", R"({"id":"t-1","status":"Done","expected_updated_at":"v1"})", true},
        {"tasks", R"({"id":"t-1","expected_updated_at":"v0"})", false}, // made from another version
        {"tasks", R"({"id":"t-1"})", false}, // names no version
        {"tasks", R"({"id":"t-1","expected_updated_at":"v2"})", false}, // already on it
        {"tasks", R"({"id":"t-2","expected_updated_at":"v1"})", false},
        {"defects", R"({"id":"t-1","expected_updated_at":"v1"})", false},
        {"tasks", R"({"expected_updated_at":"v1"})", false}, // a new record
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        const LocalSubmission later = change(c.entity, c.record);
        // A change moves when its entity, id and expected version all equal those of the confirmed
        // one. The first row does, so its v1 becomes v2; a change made from v0 stays and can still
        // be refused as a conflict.
        const std::optional<Record> moved = upload::rebasedChange(later, confirmed, JSONValue("v2"));
        ASSERT_EQ(moved.has_value(), c.moves);
        if (moved) {
            // The version is the one field that may differ. The user's own edits must come through
            // untouched.
            Record expected = later.record;
            expected.insert("expected_updated_at", "v2");
            EXPECT_EQ(*moved, expected);
        }
    }
    EXPECT_FALSE(upload::rebasedChange(change("tasks", R"({"expected_updated_at":"v1"})"),
                                       change("tasks", R"({"expected_updated_at":"v1"})"), JSONValue("v2")))
        << "new records are no change of one record";
}

TEST(SubmissionUpload, PhotoFieldsRewriteOnlyLinkFields)
{
    const Record record = json::parseObject(
        R"({"caption":"local:not-a-link","hazard":true,"area_id":"local:A","count":3,"extra":null})");
    // Stands for the lookup of confirmed submissions: A has the server id 981, and no other id is
    // confirmed yet.
    const auto confirmed = [](const QString &id) -> std::optional<QString> {
        return id == "A" ? std::optional<QString>("981") : std::nullopt;
    };
    // Fields come out in key order with their values as text: true becomes "Yes", 3 becomes "3"
    // and null becomes empty. The caption keeps its "local:" text because it is not a link field.
    const QList<QPair<QString, QString>> expected = {
        {"area_id", "981"}, {"caption", "local:not-a-link"}, {"count", "3"}, {"extra", ""}, {"hazard", "Yes"}};
    EXPECT_EQ(upload::photoFields(record, confirmed), expected);

    // An unconfirmed link must throw. Sending "local:B" as plain text would hand the service an id
    // it did not assign.
    try {
        upload::photoFields(json::parseObject(R"({"diary_id":"local:B"})"), confirmed);
        FAIL() << "an unconfirmed link was sent";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), "Waiting for a linked record.");
    }
}

TEST(SubmissionUpload, MultipartBodyKeepsHeadersClean)
{
    // Quotes and line breaks are removed from the field name, which would otherwise end the header
    // early, so the name becomes "caption". The value is part of the body and keeps both.
    const QByteArray body = upload::multipartBody("Tarvel-B", {{"cap\"tion\r\n", "Bed \"3\"\r\nrow"}}, "JPEG");
    EXPECT_EQ(body, "--Tarvel-B\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\nBed \"3\"\r\nrow\r\n"
                    "--Tarvel-B\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"site-photo.jpg\"\r\n"
                    "Content-Type: image/jpeg\r\n\r\nJPEG\r\n--Tarvel-B--\r\n");
    const QString boundary = upload::newBoundary();
    EXPECT_TRUE(boundary.startsWith("Tarvel-"));
    // Seven characters of "Tarvel-" and 36 generated ones.
    EXPECT_EQ(boundary.size(), 7 + 36);
    // Upper-casing everything and then restoring the prefix gives the same text only if the
    // generated part was upper-case already.
    EXPECT_EQ(boundary, boundary.toUpper().replace("TARVEL-", "Tarvel-"));
}

TEST(SubmissionUpload, BackOffDoublesUpTo256Seconds)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    // The wait is 2 to the power of the attempts, in seconds, up to attempt 8 with 256. Attempt 9
    // would give 512 and is held at 256.
    const qint64 expected[] = {2, 4, 8, 16, 32, 64, 128, 256, 256, 256};
    for (qint64 attempts = 1; attempts <= 10; ++attempts) {
        EXPECT_EQ(upload::nextAttemptAfter(now, attempts, 0.0), now.addSecs(expected[attempts - 1])) << attempts;
        EXPECT_EQ(upload::nextAttemptAfter(now, attempts, 2.0), now.addSecs(expected[attempts - 1] + 2)) << attempts;
        // Without the third argument the extra delay is drawn at random between 0 and 2 seconds,
        // so the test can check only the range.
        const QDateTime drawn = upload::nextAttemptAfter(now, attempts);
        EXPECT_GE(drawn, now.addSecs(expected[attempts - 1]));
        EXPECT_LE(drawn, now.addSecs(expected[attempts - 1] + 2));
    }
}

TEST(SubmissionUpload, FailuresAreClassifiedByKind)
{
    // The failure is held as an exception_ptr so that HTTP errors, errors without a status and
    // cancellation fit in one table.
    struct Case {
        std::exception_ptr failure;
        QString state;
        bool unknown, ends, offline, removesSite;
    };
    const QString review = SubmissionState::needsReview, waiting = SubmissionState::waiting;
    // The outcome is unknown for 408, 503, an unreachable service and cancellation, where the
    // change may have been applied without its answer arriving. A 401 ends the run, while a 403
    // removes the site but lets the run go on.
    const Case cases[] = {
        {std::make_exception_ptr(TarvelError::http(422, "Fix it")), review, false, false, false, false},
        {std::make_exception_ptr(TarvelError::http(401, "Ended")), review, false, true, true, true},
        {std::make_exception_ptr(TarvelError::http(403, "No")), review, false, false, false, true},
        {std::make_exception_ptr(TarvelError::http(408, "Slow")), waiting, true, false, false, false},
        {std::make_exception_ptr(TarvelError::http(424, "Later")), waiting, false, false, false, false},
        {std::make_exception_ptr(TarvelError::http(429, "Busy")), waiting, false, false, false, false},
        {std::make_exception_ptr(TarvelError::http(503, "Down")), waiting, true, false, false, false},
        {std::make_exception_ptr(TarvelError::message("Cannot reach")), waiting, true, true, true, false},
        {std::make_exception_ptr(CancelledError()), waiting, true, true, true, false},
    };
    for (const Case &c : cases) {
        const upload::FailureOutcome outcome = upload::classifyFailure(c.failure);
        SCOPED_TRACE(outcome.error.toStdString());
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.setsOutcomeUnknown, c.unknown);
        EXPECT_EQ(outcome.endsRun, c.ends);
        EXPECT_EQ(outcome.marksOffline, c.offline);
        EXPECT_EQ(outcome.removesSite, c.removesSite);
    }
}

TEST(SubmissionUpload, ApplyFailureCountsAndKeepsAKnownOutcome)
{
    LocalSubmission s = submission();
    // The attempt is counted before the delay is worked out: 7 becomes 8, which gives 256 seconds,
    // and the extra 1.0 makes the 257 expected below.
    s.attempts = 7;
    s.outcomeUnknown = false;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    upload::applyFailure(s, upload::classifyFailure(std::make_exception_ptr(TarvelError::http(429, "Busy"))), now, 1.0);
    EXPECT_EQ(s.attempts, 8);
    EXPECT_EQ(s.outcomeUnknown, false);
    EXPECT_EQ(s.state, SubmissionState::waiting);
    EXPECT_EQ(s.error, "Busy");
    EXPECT_EQ(s.nextAttempt, now.addSecs(257));
}

TEST(SubmissionUpload, NewSubmissionListsItsLinksOnceSorted)
{
    // Link b appears twice, once inside a nested list, and is listed once. The text in notes is
    // not a link, so c is left out. The numeric project_id is turned into the text "7".
    const Record record = json::parseObject(
        R"({"project_id":7,"task_id":"local:b","diary_id":"local:a","items":[{"task_id":"local:b"}],"notes":"local:c"})");
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const LocalSubmission s = upload::newSubmission("k", "u", "c", "supervisor", "tasks", record, "L", now);
    EXPECT_EQ(s.dependencies, QStringList({"a", "b"}));
    EXPECT_EQ(s.project, "7");
    EXPECT_EQ(s.state, SubmissionState::saved);
    EXPECT_EQ(s.createdAt, now);
    // The first attempt is dated before the creation time, so a new submission is due at once.
    EXPECT_LT(s.nextAttempt, now);
    EXPECT_EQ(s.outcomeUnknown, false);
    EXPECT_FALSE(s.attachment.has_value());
}

} // namespace

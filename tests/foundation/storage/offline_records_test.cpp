/*
 * These tests pin down the rules of the records kept for offline work: how long a site packet
 * stays usable, how packets and submissions survive a trip through JSON, which local ids a record
 * refers to, and in what order submissions are taken. They work on plain values without files or a
 * keychain. Times are counted from one fixed moment of receipt, so no result depends on the clock.
 * The readers are strict about missing keys, and the tests show this by removing one key at a
 * time.
 */
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/offline_records.h"
#include "foundation/storage/stored_json.h"

#include <gtest/gtest.h>

namespace {

const QDateTime received = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Builds the smallest packet that expiry and id can be read from: a lease and nothing else, with
// no map ids.
OfflineSite siteWithLease(const Record &lease)
{
    return OfflineSite{Record{{QStringLiteral("lease"), lease}}, received, {}};
}

TEST(OfflineSite, ExpiryIsReceiptPlusLeaseLengthCappedAtOneDay)
{
    struct Case {
        const char *name;
        Record lease;
        qint64 expectedMSecs;
    };
    // Only the length of the lease counts, not its absolute times: 7,200,000 less 1,000 gives
    // 7,199,000 ms after receipt. Three days are cut to 86,400,000 ms and a negative length
    // becomes 0. A missing or unreadable time counts as 0, so an end of 60,000 alone gives 60,000
    // ms, while "soon" gives none. Booleans count as 0 and 1.
    const Case cases[] = {
        {"ms lease", {{"issued_at", 1000}, {"expires_at", 7200000}}, 7'199'000},
        {"numeric texts", {{"issued_at", "1000"}, {"expires_at", "7200000"}}, 7'199'000},
        {"three days", {{"issued_at", 0}, {"expires_at", 3 * 86'400'000.0}}, 86'400'000},
        {"ends before it starts", {{"issued_at", 5000}, {"expires_at", 1000}}, 0},
        {"both missing", {}, 0},
        {"issued missing", {{"expires_at", 60000}}, 60'000},
        {"text that does not parse", {{"issued_at", 0}, {"expires_at", "soon"}}, 0},
        {"booleans", {{"issued_at", false}, {"expires_at", true}}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(received.msecsTo(siteWithLease(c.lease).expiry()), c.expectedMSecs) << c.name;
}

TEST(OfflineSite, IsUsableFromAMinuteBeforeReceiptUntilExpiry)
{
    const OfflineSite site = siteWithLease({{"issued_at", 0}, {"expires_at", 3'600'000}});
    const QDateTime expiry = site.expiry();
    // The start is inclusive and the end exclusive: exactly 60 seconds before receipt is still
    // usable, and the moment of expiry no longer is. The minute ahead leaves room for a clock that
    // is slightly behind.
    EXPECT_FALSE(site.isUsable(received.addSecs(-61)));
    EXPECT_TRUE(site.isUsable(received.addSecs(-60)));
    EXPECT_TRUE(site.isUsable(expiry.addMSecs(-1)));
    EXPECT_FALSE(site.isUsable(expiry));
}

TEST(OfflineSite, IdIsTheTextOfTheLeaseProject)
{
    EXPECT_EQ(siteWithLease({{"project_id", 42}}).id(), QStringLiteral("42"));
    EXPECT_EQ(siteWithLease({{"project_id", "42"}}).id(), QStringLiteral("42"));
    EXPECT_EQ(siteWithLease({{"project_id", 4.5}}).id(), QStringLiteral("4.5"));
    EXPECT_EQ(siteWithLease({}).id(), QString());
    // A packet that is not an object at all gives an empty id too, just like a lease without a
    // project.
    EXPECT_EQ((OfflineSite{JSONValue(), received, {}}.id()), QString());
}

TEST(OfflineSite, JSONRoundTripKeepsThePacketWhole)
{
    const OfflineSite site{Record{{"lease", Record{{"project_id", "p1"}}}, {"data", QJsonArray{1, "x", QJsonValue()}}},
                           received.addMSecs(250), {QStringLiteral("m1"), QStringLiteral("m2")}};
    const Record json = site.toJSON();
    // The stored number counts seconds from a point 978,307,200 s after the Unix epoch, here
    // 721,692,800.25. The quarter second shows that milliseconds are kept as a fraction.
    EXPECT_DOUBLE_EQ(json.value("receivedAt").toDouble(), 1'700'000'000 - 978'307'200 + 0.25);
    EXPECT_EQ(OfflineSite::fromJSON(json), site);
    for (const char *key : {"packet", "receivedAt", "mapIDs"}) {
        Record without = json;
        without.remove(QLatin1String(key));
        EXPECT_THROW(OfflineSite::fromJSON(without), TarvelError) << key;
    }
}

// Sets just the fields a caller has to provide. State, attempts, next attempt and the outcome flag
// keep their defaults, which the next test examines.
LocalSubmission sampleSubmission()
{
    LocalSubmission submission;
    submission.id = QStringLiteral("S1");
    submission.user = QStringLiteral("u1");
    submission.company = QStringLiteral("c1");
    submission.role = QStringLiteral("manager");
    submission.project = QStringLiteral("p1");
    submission.entity = QStringLiteral("diaries");
    submission.record = Record{{"date", "2026-03-01"}, {"project_id", "p1"}};
    submission.lease = QStringLiteral("L1");
    submission.dependencies = {QStringLiteral("a")};
    submission.createdAt = received;
    return submission;
}

TEST(LocalSubmission, NewSubmissionIsDueAtOnceAndRoundTrips)
{
    const LocalSubmission fresh = sampleSubmission();
    EXPECT_EQ(fresh.state, QStringLiteral("Saved on this device"));
    // The bound lies more than 1,900 years before 1970. A default this early is in the past for
    // any real clock, so a new submission does not wait for its first attempt.
    EXPECT_LT(fresh.nextAttempt, QDateTime::fromSecsSinceEpoch(-62'000'000'000LL, Qt::UTC));
    EXPECT_EQ(fresh.outcomeUnknown, false);
    // Goes through the written text and not just the JSON object, so the very early default time
    // has to survive being printed and parsed.
    EXPECT_EQ(LocalSubmission::fromJSON(json::parseObject(stored::write(fresh.toJSON()))), fresh);

    LocalSubmission photo = fresh;
    photo.attachment = QStringLiteral("photo:S1");
    photo.outcomeUnknown = true;
    EXPECT_EQ(LocalSubmission::fromJSON(photo.toJSON()), photo);

    LocalSubmission held = fresh;
    held.correctionHold = CorrectionHold{QStringLiteral("Needs review"), QStringLiteral("Describe the day."),
                                         {QStringLiteral("C1"), QStringLiteral("C2")}};
    EXPECT_EQ(LocalSubmission::fromJSON(json::parseObject(stored::write(held.toJSON()))), held);
}

TEST(LocalSubmission, OptionalKeysAreLeftOutAndEveryOtherKeyIsRequired)
{
    LocalSubmission submission = sampleSubmission();
    // A new submission holds false here, which is a value and would be written. Clearing it leaves
    // all three optional fields unset.
    submission.outcomeUnknown.reset();
    const Record json = submission.toJSON();
    EXPECT_FALSE(json.contains("attachment"));
    EXPECT_FALSE(json.contains("outcomeUnknown"));
    EXPECT_FALSE(json.contains("correctionHold"));
    const LocalSubmission read = LocalSubmission::fromJSON(json);
    EXPECT_EQ(read.attachment, std::nullopt);
    EXPECT_EQ(read.outcomeUnknown, std::nullopt);
    EXPECT_EQ(read.correctionHold, std::nullopt);

    // With the optional fields unset, the keys present are exactly the required ones, so a
    // required field added later is covered without touching this loop.
    for (const QString &key : json.keys()) {
        Record without = json;
        without.remove(key);
        EXPECT_THROW(LocalSubmission::fromJSON(without), TarvelError) << key.toStdString();
    }
    Record wrongKind = json;
    // A number given as text is refused here, unlike the lease times above, which accept numeric
    // texts.
    wrongKind.insert("attempts", "3");
    EXPECT_THROW(LocalSubmission::fromJSON(wrongKind), TarvelError);

    // A hold, when there is one, has every key.
    submission.correctionHold = CorrectionHold{QStringLiteral("Saved on this device"), QString(), {QStringLiteral("C1")}};
    const Record held = submission.toJSON();
    // The keys are removed inside the nested hold while the submission around it stays complete,
    // so the error can only come from the hold.
    for (const QString &key : held.value("correctionHold").toObject().keys()) {
        Record hold = held.value("correctionHold").toObject();
        hold.remove(key);
        Record without = held;
        without.insert("correctionHold", hold);
        EXPECT_THROW(LocalSubmission::fromJSON(without), TarvelError) << key.toStdString();
    }
}

TEST(CollectLocalIDs, FollowsIdKeysThroughObjectsAndArrays)
{
    // The key decides, not the text alone: "local:c" under notes and "local:d" under attendance
    // are passed over. Texts in an array count when the array's own key is an id key, which gives
    // "e", while "server-9" and "s1" lack the prefix.
    const Record record{
        {"id", "local:a"},
        {"items", QJsonArray{Record{{"task_id", "local:b"}}, Record{{"notes", "local:c"}}}},
        {"attendance", QJsonArray{"local:d"}},
        {"crew_id", QJsonArray{"local:e", "server-9"}},
        {"site_id", "s1"},
    };
    EXPECT_EQ(collectLocalIDs(record), (QSet<QString>{"a", "b", "e"}));
    // The prefix with nothing after it yields an empty id, which is kept rather than dropped.
    EXPECT_EQ(collectLocalIDs(Record{{"project_id", "local:"}}), QSet<QString>{QString()});
    EXPECT_TRUE(collectLocalIDs(JSONValue("local:x")).isEmpty());
}

// A record nested as deep as JSON can be read is walked; a deeper one, which
// only code can build, is refused with an error instead of exhausting the stack.
TEST(CollectLocalIDs, StopsAtTheNestingLimit)
{
    const auto nested = [](int levels) {
        JSONValue value = Record{{"task_id", "local:deep"}};
        // The inner object is level 1, and each pass wraps it once more, in an array on odd passes
        // and an object on even ones. So nested(3) is an object holding an array holding the id,
        // and both kinds of container count towards the limit.
        for (int i = 1; i < levels; ++i)
            value = (i % 2) ? JSONValue(QJsonArray{value}) : JSONValue(Record{{"items", value}});
        return value;
    };
    // The limit itself is still allowed; one level more is refused.
    EXPECT_EQ(collectLocalIDs(nested(json::maximumNesting)), QSet<QString>{"deep"});
    try {
        collectLocalIDs(nested(json::maximumNesting + 1));
        ADD_FAILURE() << "walked past the limit";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(),
                  QStringLiteral("The data couldn’t be written because it isn’t in the correct format."));
    }
}

TEST(SortSubmissions, IsStableByCreationTime)
{
    QList<LocalSubmission> list;
    // Ids 1 and 3 share minute 1, and ids 0 and 2 share minute 5. Within each pair the order of
    // insertion must hold, giving 1, 3, 0, 2; a sort that is not stable could swap them.
    const int minutes[] = {5, 1, 5, 1};
    for (int i = 0; i < 4; ++i) {
        LocalSubmission submission = sampleSubmission();
        submission.id = QString::number(i);
        submission.createdAt = received.addSecs(60 * minutes[i]);
        list.append(submission);
    }
    sortSubmissions(list);
    QStringList order;
    for (const auto &submission : list)
        order.append(submission.id);
    EXPECT_EQ(order, (QStringList{"1", "3", "0", "2"}));
}

} // namespace

// The diary's own rules: hours, checks before saving, the record handed to the
// workspace, the previous visit and the comparison with the server's copy.

#include "technician/field/diary_rules.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Lets a case be written as JSON text, so the text "0" and the number 0 reach the rules as
// different values.
Record object(const char *text)
{
    return json::parseObject(QByteArray(text));
}

QList<Record> rows(const char *text)
{
    return diary::records(json::parse(QByteArray(text)));
}

} // namespace

// A reading has three possible results: minutes since midnight, 0 for text that does not read as
// hours and minutes, and none for numbers outside a day. So 07:30 gives 7 × 60 + 30 = 450, while
// 24:00 is already refused. Stray colons do no harm, since ::07::30 is still 450, but a third
// number does: 07:30:00 gives 0.
TEST(DiaryRules, MinutesOfTime)
{
    const struct {
        const char *text;
        std::optional<double> minutes; // none: refused, not a time of a day
    } cases[] = {
        {"07:30", 450}, {"7:5", 425}, {"07:30:00", 0}, {"", 0}, {"7", 0}, {"ab:10", 0}, {"::07::30", 450}, {"7:x", 0},
        {"00:00", 0}, {"23:59", 1439},
        {"24:00", std::nullopt}, {"99:99", std::nullopt}, {"07:60", std::nullopt}, {"-1:00", std::nullopt},
        {"1e5:00", std::nullopt}, {"1e308:00", std::nullopt}, {"07:-5", std::nullopt},
    };
    // Comparing optionals keeps 0 and none apart, so a refused time that came back as 0 would fail
    // here.
    for (const auto &c : cases)
        EXPECT_EQ(crewTimeMinutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

// In the first case 07:00 to 15:30 is 510 minutes, less a break of 30 is 480, or 8.00 h; taking
// off 7.25 h of activity leaves 0.75 h. Unallocated time goes below zero when more activity than
// crew time is entered.
TEST(DiaryRules, TotalsLine)
{
    // In the case with mixed breaks the three one-hour rows give 60, 60 - 15 = 45 and 60 - 1 = 59
    // minutes, 164 in all or 2.73 h. In the last case the accepted break of 1440 minutes outlasts
    // the hour worked, so its row adds nothing rather than a negative amount.
    const struct {
        const char *attendance;
        const char *activities;
        const char *line;
    } cases[] = {
        {R"([{"start_time":"07:00","finish_time":"15:30","break_minutes":30}])", R"([{"hours":7.25}])",
         "Crew 8.00 h · Activity 7.25 h · Unallocated 0.75 h"},
        // A start without a leading zero reads the same; a finish before the start counts nothing.
        {R"([{"start_time":"7:0","finish_time":"15:30","break_minutes":30},{"start_time":"16:00","finish_time":"08:00"}])",
         "[]", "Crew 8.00 h · Activity 0.00 h · Unallocated 8.00 h"},
        // Breaks that are not numbers count 0; numeric text and true count.
        {R"([{"start_time":"07:00","finish_time":"08:00","break_minutes":"lunch"},{"start_time":"07:00","finish_time":"08:00","break_minutes":"15"},{"start_time":"07:00","finish_time":"08:00","break_minutes":true}])",
         R"([{"hours":"3.5"},{"hours":"lots"}])", "Crew 2.73 h · Activity 3.50 h · Unallocated -0.77 h"},
        // Times with seconds or no colon read as 0 minutes.
        {R"([{"start_time":"07:30:00","finish_time":"9"},[1]])", "[]", "Crew 0.00 h · Activity 0.00 h · Unallocated 0.00 h"},
        {"[]", "[]", "Crew 0.00 h · Activity 0.00 h · Unallocated 0.00 h"},
        // Times outside a day and negative breaks count nothing: totals stay finite.
        {R"([{"start_time":"07:00","finish_time":"1e5:00","break_minutes":30},{"start_time":"07:00","finish_time":"1e308:00"},{"start_time":"07:00","finish_time":"99:99","break_minutes":-30},{"start_time":"07:00","finish_time":"08:00","break_minutes":-30},{"start_time":"07:00","finish_time":"08:00"}])",
         R"([{"hours":0.5}])", "Crew 1.00 h · Activity 0.50 h · Unallocated 0.50 h"},
        // Hours and breaks the save refuses count nothing either: huge,
        // negative or too large for a double.
        {R"([{"start_time":"07:00","finish_time":"15:30","break_minutes":1e308},{"start_time":"07:00","finish_time":"08:00","break_minutes":"1e999"},{"start_time":"07:00","finish_time":"08:00","break_minutes":1441},{"start_time":"07:00","finish_time":"08:00","break_minutes":1440}])",
         R"([{"hours":1e308},{"hours":1e308},{"hours":-2},{"hours":"1e999"},{"hours":1000},{"hours":1000.5}])",
         "Crew 0.00 h · Activity 1000.00 h · Unallocated -1000.00 h"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(diary::totalsLine(rows(c.attendance), rows(c.activities)), QString::fromUtf8(c.line)) << c.attendance;
}

// The result maps a field's name to its sentence and is empty when nothing is wrong. Any field
// error brings a general submission entry with it. The last argument tells a submission from a
// draft save.
TEST(DiaryRules, FieldErrorsOfSaveAndSubmit)
{
    // An e followed by a combining acute accent: two code units in a QString, yet one character to
    // a reader.
    const QString combining = QStringLiteral("e\u0301");
    const auto photo = [](const QString &caption) { return Record{{QStringLiteral("image"), QStringLiteral("/9j/")}, {QStringLiteral("caption"), caption}}; };
    // This supervisor, crew row and activity raise no errors, so a case below can spoil one input
    // and know where the error comes from. Leaving a crew row's times and break out is not an
    // error.
    const Record supervised = object(R"({"supervisor":"Sienna Cole"})");
    const QList<Record> crew = rows(R"([{"employee_id":"e-3"}])");
    const QList<Record> work = rows(R"([{"task_id":"t-1","hours":8}])");

    // Draft saves need only the supervisor and captions; submissions also need crew and work.
    EXPECT_TRUE(diary::fieldErrors(supervised, {}, {}, {}, false).isEmpty());
    EXPECT_EQ(diary::fieldErrors(supervised, {}, {}, {}, true),
              (QMap<QString, QString>{{QStringLiteral("crew"), diary::crewMissingText},
                                      {QStringLiteral("activities"), diary::activitiesMissingText},
                                      {QStringLiteral("submission"), diary::checkFieldsText}}));
    // A supervisor made of spaces and line breaks counts as missing. QMap keeps its keys sorted,
    // hence submission before supervisor.
    EXPECT_EQ(diary::fieldErrors(object(R"({"supervisor":" \n "})"), crew, work, {}, true).keys(),
              (QStringList{QStringLiteral("submission"), QStringLiteral("supervisor")}));

    // A crew row whose times are outside a day or whose break is negative is
    // refused on every save with its sentence.
    const struct {
        const char *row;
        QString error; // "" for none
    } crewRows[] = {
        {R"({"employee_id":"e-3","start_time":"07:00","finish_time":"15:30","break_minutes":30})", ""},
        {R"({"employee_id":"e-3","start_time":"07:00","finish_time":"1e5:00","break_minutes":30})", crewTimeText},
        {R"({"employee_id":"e-3","start_time":"99:99","finish_time":"15:30"})", crewTimeText},
        {R"({"employee_id":"e-3","start_time":"07:00","finish_time":"15:30","break_minutes":-30})", crewBreakText},
        {R"({"employee_id":"e-3","start_time":"07:00","finish_time":"15:30","break_minutes":"-1"})", crewBreakText},
        {R"({"employee_id":"e-3","start_time":"07:00","finish_time":"15:30","break_minutes":1e308})", crewBreakText},
        {R"({"employee_id":"e-3","start_time":"07:00","finish_time":"15:30","break_minutes":"1e999"})", crewBreakText},
        {R"({"employee_id":"e-3","start_time":"07:00","finish_time":"15:30","break_minutes":1440})", ""},
    };
    // Numeric text is held to the same range as a number: "-1" is refused like -30. A break of
    // 1440 minutes, a whole day, still passes.
    for (const auto &c : crewRows) {
        for (const bool submit : {false, true}) {
            const QMap<QString, QString> found = diary::fieldErrors(supervised, {object(c.row)}, work, {}, submit);
            // value() gives an empty string for an absent key, which is what lets an empty error
            // stand for none.
            EXPECT_EQ(found.value(QStringLiteral("crew")), c.error) << c.row;
            EXPECT_EQ(found.contains(QStringLiteral("submission")), !c.error.isEmpty()) << c.row;
        }
    }

    // Activity hours follow the same rule: what the totals would not count is refused on every save.
    const struct {
        const char *activities;
        QString error; // "" for none
    } workRows[] = {
        {R"([{"task_id":"t-1","hours":8},{"task_id":"t-2","hours":"0"}])", ""},
        {R"([{"task_id":"t-1","hours":1000}])", ""},
        {R"([{"task_id":"t-1","hours":1e308},{"task_id":"t-2","hours":1e308}])", activityHoursText},
        {R"([{"task_id":"t-1","hours":-0.5}])", activityHoursText},
        {R"([{"task_id":"t-1","hours":"1e999"}])", activityHoursText},
        {R"([{"task_id":"t-1","hours":1000.5}])", activityHoursText},
        // Typed hours that read as no number are kept as typed, and refused.
        {R"([{"task_id":"t-1","hours":"ten"}])", activityHoursText},
        {R"([{"task_id":"t-1","hours":""}])", activityHoursText},
        {R"([{"task_id":"t-1","hours":"2.5"},{"task_id":"t-2"}])", ""},
    };
    // Hours pass from 0 to 1000, both ends included. A row without hours passes, as t-2 does in
    // the last case, but hours present as empty text are refused.
    for (const auto &c : workRows) {
        for (const bool submit : {false, true}) {
            const QMap<QString, QString> found = diary::fieldErrors(supervised, crew, rows(c.activities), {}, submit);
            EXPECT_EQ(found.value(QStringLiteral("activities")), c.error) << c.activities;
            EXPECT_EQ(found.contains(QStringLiteral("submission")), !c.error.isEmpty()) << c.activities;
        }
    }

    // Captions count user-perceived characters: 500 accented letters of two code points each pass.
    const QList<Record> photos{photo(combining.repeated(500)), photo(combining.repeated(501)), photo(QStringLiteral("\n\n")),
                               photo(QStringLiteral("x").repeated(500)), photo(QStringLiteral("   "))};
    // Photo keys carry the position in the list, counted from 0. Captions of 500 characters at 0
    // and 3 pass; 501 characters, bare line breaks and bare spaces fail at 1, 2 and 4. This is a
    // draft save, so captions are not left until submission.
    const QMap<QString, QString> errors = diary::fieldErrors(supervised, crew, work, photos, false);
    EXPECT_EQ(errors.keys(), (QStringList{QStringLiteral("photo-1"), QStringLiteral("photo-2"), QStringLiteral("photo-4"),
                                          QStringLiteral("submission")}));
    EXPECT_EQ(errors.value(QStringLiteral("photo-1")), QStringLiteral("Add a caption of 1–500 characters."));
    // The 500 repeats hold 1000 code units, so counting with size() would refuse a caption that is
    // allowed.
    EXPECT_EQ(diary::captionLength(combining.repeated(500)), 500);
}

TEST(DiaryRules, SubmittedRecordDropsDeviceMarks)
{
    const Record draft = diary::built(object(R"({"id":"D1","status":"Draft","supervisor":"S"})"),
                                      rows(R"([{"employee_id":"e-3"}])"), {}, rows(R"([{"image":"x","caption":"c"}])"), true);
    // The draft must hold both marks to begin with, otherwise their absence from the sent record
    // would prove nothing.
    EXPECT_TRUE(draft.contains(QStringLiteral("_photos")));
    EXPECT_EQ(draft.value(QStringLiteral("_quick")), QJsonValue(true));
    // Perth is eight hours ahead of UTC, so 10:15 there must be stored as 02:15:00Z. Naming the
    // zone keeps the result independent of the machine running the test.
    const Record sent = diary::submitted(draft, true, QDateTime(QDate(2026, 3, 1), QTime(10, 15, 0), QTimeZone("Australia/Perth")));
    EXPECT_FALSE(sent.contains(QStringLiteral("_photos")));
    EXPECT_FALSE(sent.contains(QStringLiteral("_quick")));
    EXPECT_EQ(sent.value(QStringLiteral("status")).toString(), QStringLiteral("Submitted"));
    EXPECT_EQ(sent.value(QStringLiteral("captured_at")).toString(), QStringLiteral("2026-03-01T02:15:00Z"));
    // With false the status stays Draft. The current time will do because the stamp is not looked
    // at here.
    EXPECT_EQ(diary::submitted(draft, false, QDateTime::currentDateTimeUtc()).value(QStringLiteral("status")).toString(),
              QStringLiteral("Draft"));
}

TEST(DiaryRules, PreviousVisitAndHandover)
{
    // The diary asked about is dated 2026-03-02. A visit on that same date qualifies, so same-day
    // is found, while later, dated 2026-03-05, comes after it. The other rows are a draft, another
    // project's diary and the diary itself.
    const QList<Record> diaries = rows(R"([
        {"id":"later","project_id":"p1","status":"Submitted","date":"2026-03-05","tomorrow":"no"},
        {"id":"draft","project_id":"p1","status":"Draft","date":"2026-03-01"},
        {"id":"other","project_id":"p2","status":"Submitted","date":"2026-03-01"},
        {"id":"self","project_id":"p1","status":"Submitted","date":"2026-03-01"},
        {"id":"same-day","project_id":"p1","status":"Submitted","date":"2026-03-02","tomorrow":"Check the drip line"}])");
    const auto previous = diary::previousVisit(diaries, object(R"({"id":"self","project_id":"p1","date":"2026-03-02"})"));
    ASSERT_TRUE(previous);
    EXPECT_EQ(recordID(*previous), QStringLiteral("same-day"));
    // Every listed diary is dated after 2026-02-01, so there is no previous visit to return.
    EXPECT_FALSE(diary::previousVisit(diaries, object(R"({"id":"x","project_id":"p1","date":"2026-02-01"})")));

    EXPECT_EQ(diary::notesWithHandover(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("A\nB"));
    EXPECT_EQ(diary::notesWithHandover(QString(), QStringLiteral("B")), QStringLiteral("B"));

    // Rows taken over from the previous visit get the new diary's project and the given date,
    // while the employee and start time stay as they were.
    const QList<Record> crew = diary::previousCrewRows(
        object(R"({"attendance":[{"employee_id":"e-3","project_id":"old","date":"2026-03-02","start_time":"06:00"}]})"),
        object(R"({"project_id":"p1"})"), QStringLiteral("2026-03-09"));
    EXPECT_EQ(crew, rows(R"([{"employee_id":"e-3","project_id":"p1","date":"2026-03-09","start_time":"06:00"}])"));
}

TEST(DiaryRules, ComparisonWithServerCopy)
{
    // A device record shows the comparison if it is marked _conflict or if its expected stamp is
    // not empty and differs from v2. Either way a server copy with the same id is needed, so
    // never-sent shows nothing despite its mark.
    const QList<Record> server = rows(R"([{"id":"D1","status":"Draft","updated_at":"v2","conditions":"Server"}])");
    const struct {
        const char *record;
        bool shows;
    } cases[] = {
        {R"({"id":"D1","expected_updated_at":"v1"})", true},
        {R"({"id":"D1","expected_updated_at":"v2"})", false},
        {R"({"id":"D1","expected_updated_at":""})", false},
        {R"({"id":"D1","_conflict":"x","expected_updated_at":"v2"})", true},
        {R"({"id":"never-sent","_conflict":"x"})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(diary::showsComparison(server, object(c.record)), c.shows) << c.record;

    // Applying the review keeps the device's own content and moves the expected stamp from v1 to
    // the server's v2, so the record now builds on the copy the user has seen.
    const Record mine = object(R"({"id":"D1","_conflict":"x","expected_updated_at":"v1","conditions":"Mine","attendance":[{"employee_id":"e-3"}]})");
    const Record applied = diary::applyReviewed(mine, server.first());
    EXPECT_EQ(applied.value(QStringLiteral("expected_updated_at")).toString(), QStringLiteral("v2"));
    EXPECT_FALSE(applied.contains(QStringLiteral("_conflict")));
    EXPECT_EQ(applied.value(QStringLiteral("resolution_note")).toString(),
              QStringLiteral("User compared the device and server records and explicitly applied reviewed changes."));
    EXPECT_EQ(applied.value(QStringLiteral("conditions")), mine.value(QStringLiteral("conditions")));
    EXPECT_EQ(applied.value(QStringLiteral("attendance")), mine.value(QStringLiteral("attendance")));
    // With the mark gone and v2 equal to v2, neither reason to show the comparison is left.
    EXPECT_FALSE(diary::showsComparison(server, applied));
    // Without a server stamp the applied stamp is null, and the section goes.
    const Record unstamped = diary::applyReviewed(mine, object(R"({"id":"D1"})"));
    // isNull() is true for a JSON null and false for an absent key, so this also requires the key
    // to be written.
    EXPECT_TRUE(unstamped.value(QStringLiteral("expected_updated_at")).isNull());
    EXPECT_FALSE(diary::showsComparison(rows(R"([{"id":"D1"}])"), unstamped));
}

// The sentence follows the diary's least settled command: Needs review outranks Waiting to sync,
// which outranks Confirmed, and having no command at all reads as confirmed. A command belongs to
// a diary through either id or diary_id in its record.
TEST(DiaryRules, OutcomeOfQueuedCommands)
{
    const auto command = [](const char *record, const char *state) {
        WorkerPendingCommand c;
        c.record = object(record);
        c.state = QString::fromUtf8(state);
        return c;
    };
    const QString id = QStringLiteral("D1");
    EXPECT_EQ(diary::outcomeText({}, id), QStringLiteral("Confirmed by server"));
    EXPECT_EQ(diary::outcomeText({command(R"({"id":"D1"})", "Confirmed"), command(R"({"diary_id":"D1"})", "Waiting to sync")}, id),
              QStringLiteral("Saved on this device · Waiting to sync"));
    EXPECT_EQ(diary::outcomeText({command(R"({"id":"D1"})", "Waiting to sync"), command(R"({"diary_id":"D1"})", "Needs review")}, id),
              QStringLiteral("Needs review"));
    EXPECT_EQ(diary::outcomeText({command(R"({"id":"D2"})", "Needs review")}, id), QStringLiteral("Confirmed by server"));
    EXPECT_TRUE(diary::hasUnconfirmedSubmission({command(R"({"id":"D1"})", "Needs review")}, object(R"({"id":"D1"})")));
    // An empty id and a missing id must not match each other, or a diary without an id would seem
    // to have a submission pending.
    EXPECT_FALSE(diary::hasUnconfirmedSubmission({command(R"({"id":""})", "Waiting to sync")}, object(R"({})")));
}

// The SWMS rules on their own: the record the editor opens from a source,
// the work steps, the template choices and the record a save sends.

#include "technician/field/swms_rules.h"
#include "technician/store/technician_flow_fixture.h"

#include <gtest/gtest.h>

using flow::record;

namespace {

// Builds a queued save for one SWMS. The command has an id of its own with the prefix "cmd-",
// while the record inside carries the bare SWMS id. So command("S-3", …) has the id "cmd-S-3" but
// is about the SWMS "S-3".
WorkerPendingCommand command(const char *id, const char *state)
{
    WorkerPendingCommand entry;
    entry.id = QStringLiteral("cmd-") + QString::fromLatin1(id);
    entry.action = QStringLiteral("save_swms");
    entry.record = Record{{QStringLiteral("id"), QString::fromLatin1(id)}};
    entry.state = QString::fromLatin1(state);
    return entry;
}

// Fixes the site, the date and the fresh id, so each expected record below can be written out in
// full. A source without an id shows up in the results as "NEW-ID".
Record opened(const Record &source, bool technician = true, const QMap<QString, Record> &drafts = {},
              const QList<WorkerPendingCommand> &pending = {})
{
    return swms::opened(source, QStringLiteral("p-kings-park"), QStringLiteral("2025-03-05"), QStringLiteral("NEW-ID"),
                        technician, drafts, pending);
}

} // namespace

TEST(SwmsRules, OpeningFromEachKindOfSource)
{
    // The draft differs from the server's copy in title, stamp and confirmation. A result that
    // mixed the two, such as this title with the server's stamp "new", would fail the comparison
    // of whole records.
    const QMap<QString, Record> drafts{
        {QStringLiteral("swms:S-1"), record(R"({"id":"S-1","title":"Device copy","expected_updated_at":"old","confirmed":true})")}};
    struct Case {
        const char *name;
        Record source;
        bool technician;
        Record expected;
    };
    // Records are compared whole, so a key that should not have been added fails a case just as a
    // wrong value does. The numeric id 7 is expected back as the text "7", and updated_at comes
    // back as expected_updated_at.
    const Case cases[] = {
        {"empty source: a new SWMS", {}, true,
         record(R"({"id":"NEW-ID","project_id":"p-kings-park","date":"2025-03-05","title":"Site SWMS","work":"",
                    "template_ref":"","status":"Draft","confirmed":false})")},
        {"id and an empty body keep only the id and the stamp", record(R"({"id":7,"body":{},"updated_at":"U1"})"), true,
         record(R"({"id":"7","expected_updated_at":"U1"})")},
        {"a body that is text counts as empty", record(R"({"id":"S-9","body":"text"})"), true, record(R"({"id":"S-9"})")},
        {"a flat record without id gets its own", record(R"({"title":"Unsaved","project_id":"p-kings-park"})"), true,
         record(R"({"id":"NEW-ID","title":"Unsaved","project_id":"p-kings-park"})")},
        {"a body without id gets its own", record(R"({"body":{"title":"Body only"}})"), false,
         record(R"({"id":"NEW-ID","title":"Body only"})")},
        {"the device draft replaces the server body", record(R"({"id":"S-1","body":{"title":"Server"},"updated_at":"new"})"),
         true, drafts.value(QStringLiteral("swms:S-1"))},
        {"a manager reads no device draft", record(R"({"id":"S-1","body":{"title":"Server"},"updated_at":"new"})"), false,
         record(R"({"id":"S-1","title":"Server","expected_updated_at":"new"})")},
        {"opening a published SWMS resets the confirmation",
         record(R"({"id":"S-2","status":"Published","body":{"title":"P","confirmed":true}})"), true,
         record(R"({"id":"S-2","title":"P","confirmed":false})")},
    };
    // The device draft is offered to each case. The manager's case has the same source as the one
    // before it, so the technician flag alone decides whether the draft is used.
    for (const Case &c : cases)
        EXPECT_EQ(opened(c.source, c.technician, drafts), c.expected) << c.name;

    // A waiting command keeps the confirmation; one that needs review does not.
    const Record published = record(R"({"id":"S-3","status":"Published","body":{"confirmed":true}})");
    // The command's record id has to match as well as its state. The same waiting state on S-4
    // leaves S-3 with its confirmation reset.
    EXPECT_EQ(opened(published, true, {}, {command("S-3", "Waiting to sync")}).value("confirmed"), QJsonValue(true));
    EXPECT_EQ(opened(published, true, {}, {command("S-3", "Needs review")}).value("confirmed"), QJsonValue(false));
    EXPECT_EQ(opened(published, true, {}, {command("S-4", "Waiting to sync")}).value("confirmed"), QJsonValue(false));
}

TEST(SwmsRules, StepsAndTheSentRecord)
{
    // A missing list and a wrong one differ: without "steps" the editor gets one blank row to type
    // in, while text in its place gives no rows. An entry that is no object, like the 3 below,
    // becomes an empty record, so the steps after it keep their positions.
    EXPECT_EQ(swms::stepsOf(record(R"({"id":"A"})")), QList<Record>{swms::emptyStep()});
    EXPECT_TRUE(swms::stepsOf(record(R"({"steps":"text"})")).isEmpty());
    EXPECT_EQ(swms::stepsOf(record(R"({"steps":[{"step":"Dig"},3]})")),
              (QList<Record>{record(R"({"step":"Dig"})"), Record()}));
    EXPECT_EQ(swms::emptyStep(), record(R"({"step":"","hazards":"","controls":"","responsible":""})"));

    // The new list replaces the old one whole. An empty list is stored as an empty array and the
    // key stays, so reading the steps back gives none and not the blank row of a record without
    // the key.
    const Record held = swms::withSteps(record(R"({"id":"A","status":"Draft","steps":[1]})"), {});
    EXPECT_EQ(held, record(R"({"id":"A","status":"Draft","steps":[]})"));
    // Publishing changes the status and adds the time of capture. With false the status stays as
    // the record had it.
    EXPECT_EQ(swms::sent(held, true, QStringLiteral("2025-03-05T02:00:00Z")),
              record(R"({"id":"A","status":"Published","steps":[],"captured_at":"2025-03-05T02:00:00Z"})"));
    EXPECT_EQ(swms::sent(held, false, QStringLiteral("T")).value("status"), QJsonValue("Draft"));
    EXPECT_EQ(swms::draftKey(record(R"({"id":12})")), QStringLiteral("swms:12"));
}

TEST(SwmsRules, TemplateChoicesOfferPublishedTemplatesOfTheSite)
{
    // One document for each rule: no site, a flag that is text, a flag that is a number, another
    // site, this site, and an entry that is no object. The flag counts as a template when it is
    // the JSON value true, so "true" and 1 are both left out.
    const Record field = record(R"({"documents":[
        {"ref":"t-company","title":"Company","version":2,"template":true,"project_id":""},
        {"ref":"t-text","title":"Text flag","version":1,"template":"true"},
        {"ref":"t-number","title":"Number flag","version":1,"template":1},
        {"ref":"t-other","title":"Other site","version":1,"template":true,"project_id":"p-swan-foreshore"},
        {"ref":"t-site","title":"This site","version":"3b","template":true,"project_id":"p-kings-park"},
        "not an object"]})");
    // Flattens each choice to "id=title", which lets one list comparison check order, ids and
    // labels together. The first choice has an empty id and so starts with "=".
    const auto titles = [&](const Record &swmsRecord) {
        QStringList shown;
        for (const QVariant &entry : swms::templateChoices(field, swmsRecord))
            shown.append(entry.toMap().value("id").toString() + QLatin1Char('=') + entry.toMap().value("title").toString());
        return shown;
    };
    // The template with an empty project_id is offered to both sites asked for here. A version may
    // be a number or text: 2 and "3b" are both shown as they stand.
    EXPECT_EQ(titles(record(R"({"project_id":"p-kings-park"})")),
              (QStringList{"=Choose a published template", "t-company=Company · version 2", "t-site=This site · version 3b"}));
    // A stored reference no template offers any longer stays shown.
    EXPECT_EQ(titles(record(R"({"project_id":"p-swan-foreshore","template_ref":"t-site"})")),
              (QStringList{"=Choose a published template", "t-company=Company · version 2", "t-other=Other site · version 1",
                           "t-site=t-site · no longer offered"}));
    // Documents that are no list leave the prompt to choose a template as the one entry.
    EXPECT_EQ(swms::templateChoices(record(R"({"documents":"none"})"), {}).size(), 1);
}

TEST(SwmsRules, ComparisonWithTheServerItem)
{
    // The stored item keeps its stamp outside the body. The stray 5 shows that an entry which is
    // no object does not disturb the search for S-1.
    const Record field = record(R"({"swms":[{"id":"S-1","updated_at":"U2","body":{"work":"Server"}}, 5]})");
    // A stamp other than the server's U2 brings up the comparison, and a record without a stamp
    // has nothing to differ from. A _conflict mark brings it up even when the stamps agree, but
    // there still has to be a server item to compare with.
    EXPECT_TRUE(swms::showsComparison(field, record(R"({"id":"S-1","expected_updated_at":"U1"})"), {}));
    EXPECT_FALSE(swms::showsComparison(field, record(R"({"id":"S-1","expected_updated_at":"U2"})"), {}));
    EXPECT_FALSE(swms::showsComparison(field, record(R"({"id":"S-1"})"), {}));
    EXPECT_TRUE(swms::showsComparison(field, record(R"({"id":"S-1","expected_updated_at":"U2","_conflict":1})"), {}));
    EXPECT_FALSE(swms::showsComparison(field, record(R"({"id":"S-2","_conflict":"x"})"), {})) << "no server item";

    // The worker's own change confirmed on the item's version: its result,
    // flat, is the server's copy of a field data read before it, as an item.
    const auto change = [](const char *sent, const char *result, const char *state = "Confirmed") {
        // The first record is what the worker sent, with the version it was made on. The second is
        // what the server answered, with the version it made.
        WorkerPendingCommand confirmed;
        confirmed.action = QStringLiteral("save_swms");
        confirmed.record = record(sent);
        confirmed.state = QString::fromLatin1(state);
        confirmed.result = record(result);
        return confirmed;
    };
    const QList<WorkerPendingCommand> own{
        change(R"({"id":"S-1","expected_updated_at":"U2","work":"Mine"})",
               R"({"id":"S-1","work":"Mine","updated_at":"U3"})")};
    // The stamp moves from the flat result to the outside of the item, and the rest becomes the
    // body. The id stands in both places.
    EXPECT_EQ(swms::serverCopy(field, record(R"({"id":"S-1"})"), own),
              record(R"({"id":"S-1","updated_at":"U3","body":{"id":"S-1","work":"Mine"}})"));
    // With the worker's change counted, the server stands at U3. A form on U3 is up to date, while
    // one still on U2, which matched before, now differs.
    EXPECT_FALSE(swms::showsComparison(field, record(R"({"id":"S-1","expected_updated_at":"U3"})"), own));
    EXPECT_TRUE(swms::showsComparison(field, record(R"({"id":"S-1","expected_updated_at":"U2"})"), own));
    // Made on another version, not confirmed, or of another SWMS: the item as read.
    for (const WorkerPendingCommand &other :
         {change(R"({"id":"S-1","expected_updated_at":"U1"})", R"({"id":"S-1","updated_at":"U3"})"),
          change(R"({"id":"S-1","expected_updated_at":"U2"})", R"({"id":"S-1","updated_at":"U3"})", "Needs review"),
          change(R"({"id":"S-2","expected_updated_at":"U2"})", R"({"id":"S-2","updated_at":"U3"})")})
        EXPECT_EQ(swms::serverCopy(field, record(R"({"id":"S-1"})"), {other}),
                  swms::serverItem(field, record(R"({"id":"S-1"})")));

    // Applying takes the server's stamp and none of its text: "Mine" stays although the server has
    // "Server". The conflict mark goes, and the confirmation has to be given again.
    const Record applied = swms::appliedServerVersion(record(R"({"id":"S-1","work":"Mine","_conflict":1,"confirmed":true})"),
                                                      swms::serverItem(field, record(R"({"id":"S-1"})")).value());
    EXPECT_EQ(applied, record(R"({"id":"S-1","work":"Mine","expected_updated_at":"U2","confirmed":false})"));
    // A server item without a stamp gives an explicit null under the key. Reading a missing key
    // would give undefined, which is not equal to null.
    EXPECT_EQ(swms::appliedServerVersion({}, record(R"({"id":"S-1"})")).value("expected_updated_at"), QJsonValue(QJsonValue::Null));
}

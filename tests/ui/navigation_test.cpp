/*
 * Google Test cases that pin down how editor destinations are identified and compared, how
 * navigation calls turn into push and pop signals, and how the editor and the sheet are held as
 * state. Each Navigation test builds its own object and attaches its signal spies before the first
 * call, because a spy records only what is emitted after it is attached. The test then makes its
 * calls and checks the state and the recorded arguments. Tests share no objects, but within one
 * the order of calls matters, since the spies' counts and indexes build up from call to call.
 */
#include "ui/navigation.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// An undefined id leaves the key out altogether, so the "tasks" case below gets a row with a name
// and no id.
Record row(const JSONValue &id)
{
    Record record{{QStringLiteral("name"), QStringLiteral("Site diary")}};
    if (!id.isUndefined())
        record.insert(QStringLiteral("id"), id);
    return record;
}

TEST(EditorDestination, Identity)
{
    // The identity is the entity followed by "new" or the row's id: 42 gives "diaries42" with no
    // decimals, 2.5 keeps its fraction, and a row without an id leaves the bare entity. The preset
    // project takes no part, so both new diaries share "diariesnew".
    const struct {
        EditorDestination destination;
        const char *identity;
    } cases[] = {
        {EditorDestination::newRecord(QStringLiteral("diaries")), "diariesnew"},
        {EditorDestination::newRecord(QStringLiteral("diaries"), QStringLiteral("p1")), "diariesnew"},
        {EditorDestination::edit(QStringLiteral("diaries"), row(42)), "diaries42"},
        {EditorDestination::edit(QStringLiteral("diaries"), row(QStringLiteral("local:9"))), "diarieslocal:9"},
        {EditorDestination::edit(QStringLiteral("defects"), row(2.5)), "defects2.5"},
        {EditorDestination::edit(QStringLiteral("tasks"), row(JSONValue(JSONValue::Undefined))), "tasks"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.destination.identity(), QString::fromUtf8(c.identity));
}

TEST(EditorDestination, ReadsAsAValueWithPlainDefaults)
{
    const EditorDestination fresh = EditorDestination::newRecord(QStringLiteral("projects"));
    EXPECT_TRUE(fresh.isNew());
    EXPECT_FALSE(fresh.hasProject());
    EXPECT_EQ(fresh.projectText(), QString());
    // With no activity given the index reads -1, not 0.
    EXPECT_EQ(fresh.diaryActivityIndex(), -1);
    EXPECT_TRUE(fresh.rowObject().isEmpty());

    // An empty project is still a preset ("all sites"), unlike none.
    EXPECT_NE(EditorDestination::newRecord(QStringLiteral("diaries"), QString()), EditorDestination::newRecord(QStringLiteral("diaries")));
    // Rows compare as JSON values.
    EXPECT_EQ(EditorDestination::edit(QStringLiteral("diaries"), row(42)),
              EditorDestination::edit(QStringLiteral("diaries"), row(42.0)));
}

TEST(Navigation, RequestsAreTypedAndCarryTheirScreensProperties)
{
    Navigation navigation;
    QSignalSpy pushes(&navigation, &Navigation::pushRequested);
    QSignalSpy pops(&navigation, &Navigation::popRequested);

    navigation.openRecord(QStringLiteral("diaries"), QStringLiteral("42"));
    navigation.openRegister(QStringLiteral("tasks"));
    navigation.openReport(QStringLiteral("daily"));
    navigation.open(Destination::AppSupport);
    navigation.open(Destination::SyncCentre, {{QStringLiteral("focus"), QStringLiteral("local:1")}});
    navigation.pop();
    navigation.popToRoot();

    // Stops the test on a wrong count, since the lambda below reads the recorded signals by index,
    // 0 to 4 in the order of the calls above.
    ASSERT_EQ(pushes.count(), 5);
    const auto request = [&](int index) { return pushes.at(index).at(0).value<NavigationRequest>(); };
    EXPECT_EQ(request(0), NavigationRequest::record(QStringLiteral("diaries"), QStringLiteral("42")));
    EXPECT_EQ(request(0).properties(),
              (QVariantMap{{QStringLiteral("entity"), QStringLiteral("diaries")}, {QStringLiteral("recordId"), QStringLiteral("42")}}));
    EXPECT_EQ(request(0).title(), QStringLiteral("Record detail"));
    EXPECT_EQ(request(1).destination, Destination::Register);
    EXPECT_EQ(request(1).properties(), (QVariantMap{{QStringLiteral("entity"), QStringLiteral("tasks")}}));
    EXPECT_EQ(request(2).properties(), (QVariantMap{{QStringLiteral("report"), QStringLiteral("daily")}}));
    EXPECT_EQ(request(2).title(), QStringLiteral("Reports"));
    EXPECT_EQ(request(3).title(), QStringLiteral("App & support"));
    EXPECT_TRUE(request(3).properties().isEmpty());
    // Properties handed to open() arrive unchanged.
    EXPECT_EQ(request(4).properties(), (QVariantMap{{QStringLiteral("focus"), QStringLiteral("local:1")}}));

    // Both calls emit the same signal, and its argument tells them apart: false for pop(), true
    // for popToRoot().
    ASSERT_EQ(pops.count(), 2);
    EXPECT_FALSE(pops.at(0).at(0).toBool());
    EXPECT_TRUE(pops.at(1).at(0).toBool());
}

TEST(Navigation, EditorSheetIsViewStateClearedOnDismissal)
{
    Navigation navigation;
    QSignalSpy changes(&navigation, &Navigation::editorChanged);
    EXPECT_FALSE(navigation.editorShown());

    navigation.presentNewRecord(QStringLiteral("diaries"), QStringLiteral("p1"));
    ASSERT_TRUE(navigation.editor());
    EXPECT_EQ(*navigation.editor(), EditorDestination::newRecord(QStringLiteral("diaries"), QStringLiteral("p1")));

    // An invalid QVariant presets no project, and the "p1" of the editor it replaces must not
    // linger.
    navigation.presentNewRecord(QStringLiteral("defects"), QVariant());
    EXPECT_FALSE(navigation.editor()->project.has_value());

    navigation.presentRecordEditor(QStringLiteral("diaries"), row(42), 1);
    EXPECT_EQ(navigation.editor()->identity(), QStringLiteral("diaries42"));
    EXPECT_EQ(navigation.editor()->diaryActivity, 1);
    // The same row presented without an activity must drop the 1 set by the call before.
    navigation.presentRecordEditor(QStringLiteral("diaries"), row(42));
    EXPECT_FALSE(navigation.editor()->diaryActivity.has_value());

    navigation.dismissEditor();
    EXPECT_FALSE(navigation.editorShown());
    navigation.dismissEditor(); // nothing to clear: no change
    // Two new records, two record editors and the first dismissal make 5; replacing an open editor
    // counts once, with no extra change for clearing the old one.
    EXPECT_EQ(changes.count(), 5);
}

TEST(Navigation, OneSheetAtATimeAndItsDismissalNamesIt)
{
    Navigation navigation;
    QSignalSpy dismissed(&navigation, &Navigation::sheetDismissed);
    navigation.presentSheet(Destination::AccountFlow, {{QStringLiteral("mode"), 1}});
    navigation.presentSheet(Destination::TechnicianLogin); // replaces the account sheet
    // Stops here when no sheet is held, as the next line dereferences it.
    ASSERT_TRUE(navigation.sheetShown());
    EXPECT_EQ(navigation.sheet()->destination, Destination::TechnicianLogin);
    EXPECT_EQ(dismissed.count(), 0); // a replaced sheet was not dismissed by the member

    navigation.dismissSheet();
    EXPECT_FALSE(navigation.sheetShown());
    ASSERT_EQ(dismissed.count(), 1);
    // The signal carries the request of the sheet that was showing, not of the account sheet it
    // replaced.
    EXPECT_EQ(dismissed.at(0).at(0).value<NavigationRequest>().destination, Destination::TechnicianLogin);
    // With no sheet left, a second dismissal emits nothing and the count stays at 1.
    navigation.dismissSheet();
    EXPECT_EQ(dismissed.count(), 1);
}

TEST(Navigation, DestinationsWithoutScreenNameThemselves)
{
    const struct {
        Destination::Kind destination;
        const char *title;
    } cases[] = {
        {Destination::RecordDetail, "Record detail"},   {Destination::RecordEditor, "Record editor"},
        {Destination::Register, "Register"},            {Destination::Report, "Reports"},
        {Destination::SyncCentre, "Sync Centre"},       {Destination::AppSupport, "App & support"},
        {Destination::AccountSettings, "Account & settings"}, {Destination::TechnicianLogin, "Technician access"},
        {Destination::AccountFlow, "Account"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong title.
    for (const auto &c : cases)
        EXPECT_EQ(Destination::title(c.destination), QString::fromUtf8(c.title));
}

} // namespace

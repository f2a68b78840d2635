// The diary's "Work completed" stage and an inspection's items, drawn in the
// record editor sheet over the sample company in every style.

#include "editor_screen_fixture.h"

#include <QQuickItem>
#include <algorithm>
#include <functional>

// Opens record editors over the sample company and reads back what the work stage and the
// inspection items show. A test gets its editor from show(), then scrolls to a control and reads
// that item's properties, with many of the checks placed inside the drawEveryStyle callbacks.
// Edits go through the editor object or through clicks on the drawn buttons, and settle() has to
// run before the changed rows are read. The editor's own lists are compared with the drawn rows,
// because a drawn row need not exist in the record yet.
class DiaryWorkScreen : public EditorScreenTest {};

TEST_F(DiaryWorkScreen, ADiaryOpenedForItsThirdActivity)
{
    Workspace &w = manager();
    const std::optional<Record> diary = w.record("diaries", "d-3");
    ASSERT_TRUE(diary);
    EditorDestination destination = EditorDestination::edit("diaries", *diary);
    // The index counts from 0, so 2 means the third activity. Setting it is what makes the editor
    // open on stage 1 with the focus in activityNotes2.
    destination.diaryActivity = 2;
    RecordEditor *editor = show(w, destination);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->stage(), 1);
    EXPECT_TRUE(shown("workStage"));
    EXPECT_FALSE(shown("crewStage"));
    EXPECT_EQ(textOf("diaryTotals"), "12.5 crew h · 12 allocated h · 0 photos");
    QQuickItem *notes = ui->find("activityNotes2");
    ASSERT_TRUE(notes);
    // The keyboard focus sits on the inner item held in the "area" property, not on the named
    // notes item, so it has to be unwrapped before hasActiveFocus() is asked.
    QQuickItem *area = notes->property("area").value<QQuickItem *>();
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->hasActiveFocus()) << "the third activity's work notes";

    drawEveryStyle("editor-diary-work", [&] {
        scrollTo("attendanceAllocation");
        EXPECT_EQ(shown("attendanceHours")->property("value").toString(), "12.5 h");
        EXPECT_EQ(shown("allocatedHours")->property("value").toString(), "12 h");
        // 12 allocated hours stay below the 12.5 hours of attendance, so no warning is drawn.
        EXPECT_FALSE(shown("overAllocated"));
        EXPECT_EQ(shown("workActivity0")->property("title").toString(), "Work activity 1");
        EXPECT_EQ(shown("activityQuantityRow0")->property("label").toString(), "Installed quantity · zones · optional");
        EXPECT_EQ(shown("activityTask0")->property("selectedTitle").toString(), "Flush the drip lines · zones");
        EXPECT_TRUE(shown("removeWorkActivity0"));
        // One label column: the fields of every activity start at the same x,
        // whatever their labels (zones, m³, hours).
        const auto left = [&](const char *name) {
            QQuickItem *field = ui->find(QString::fromLatin1(name));
            // Scene coordinates make fields in different rows comparable. A field that is not
            // found gives -1.
            return field ? field->mapToScene({0, 0}).x() : -1.0;
        };
        const qreal quantity = left("activityQuantity0");
        // Without this check, fields that are all missing would agree with each other at -1 and
        // the loop below would pass.
        EXPECT_GT(quantity, 0);
        for (const char *field : {"activityHours0", "activityQuantity1", "activityHours1", "activityQuantity2"})
            EXPECT_EQ(left(field), quantity) << field;
    });
    drawEveryStyle("editor-diary-work-last", [&] {
        scrollTo("workActivity2");
        // Only the label matters here: the scroll goes to the third activity, while this row
        // belongs to the second.
        EXPECT_EQ(ui->find("activityQuantityRow1")->property("label").toString(), "Installed quantity · m³ · optional");
        EXPECT_EQ(shown("activityTask2")->property("selectedTitle").toString(), "Mulch the western beds");
        EXPECT_TRUE(shown("addWorkActivity"));
    });
}

TEST_F(DiaryWorkScreen, ANewDiaryStartsWithOneEmptyActivity)
{
    RecordEditor *editor = show(manager(), EditorDestination::newRecord("diaries", QString("p-kings-park")));
    ASSERT_TRUE(editor);
    ui->click(shown("stageChip1"));
    ui->settle();
    ASSERT_TRUE(shown("workActivity0"));
    EXPECT_FALSE(shown("workActivity1"));
    EXPECT_FALSE(shown("removeWorkActivity0")) << "the row does not exist yet";
    EXPECT_EQ(shown("activityQuantityRow0")->property("label").toString(), "Installed quantity · units · optional");
    // The one row on screen is a placeholder. Opening the stage must not add an activity to the
    // record.
    EXPECT_TRUE(editor->activities().isEmpty());

    // Typing hours into the empty section creates the activity; with no crew it is over-allocated.
    editor->setRowFieldText("activities", 0, "task_id", "act-mulching");
    editor->setRowFieldText("activities", 0, "hours", "3.5");
    ui->settle();
    // Both calls wrote to row 0: the first created the activity and the second changed it, so
    // there is one activity and not two.
    ASSERT_EQ(editor->activities().size(), 1);
    EXPECT_TRUE(shown("removeWorkActivity0"));
    drawEveryStyle("editor-diary-work-over-allocated", [&] {
        scrollTo("attendanceAllocation");
        // The next line dereferences this item, so a missing warning has to stop here. In a
        // lambda, ASSERT leaves only the lambda and the test goes on after it.
        ASSERT_TRUE(shown("overAllocated"));
        EXPECT_EQ(shown("overAllocated")->property("text").toString(),
                  "Allocated hours exceed attendance. Adjust the activities or crew attendance.");
        EXPECT_EQ(textOf("diaryTotals"), "0 crew h · 3.5 allocated h · 0 photos");
    });

    scrollTo("addWorkActivity");
    ui->click(shown("addWorkActivity"));
    ui->settle();
    EXPECT_EQ(editor->activities().size(), 2);
    scrollTo("removeWorkActivity0");
    ui->click(shown("removeWorkActivity0"));
    ui->settle();
    ASSERT_EQ(editor->activities().size(), 1);
    // An empty task shows that the right row went: row 0 held act-mulching, and the row just added
    // moved up into its place.
    EXPECT_EQ(editor->activities()[0].value("task_id"), QJsonValue(""));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(DiaryWorkScreen, InspectionItems)
{
    Workspace &w = manager();
    const std::optional<Record> audit = w.record("inspections", "in-1");
    ASSERT_TRUE(audit);
    RecordEditor *editor = show(w, EditorDestination::edit("inspections", *audit));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(shown("inspectionItems"));
    drawEveryStyle("editor-inspection-items", [&] {
        scrollTo("inspectionItem0");
        EXPECT_EQ(shown("inspectionItem0")->property("title").toString(), "Inspection item 1");
        EXPECT_EQ(shown("itemResult0")->property("selectedTitle").toString(), "Pass");
        EXPECT_EQ(shown("itemCheck0")->property("text").toString(), "Zones 1 to 3 cover the beds without dry patches");
    });
    drawEveryStyle("editor-inspection-items-end", [&] {
        scrollTo("inspectionItem2");
        // The second item is the one with a failed result, the case in which the failed item note
        // below is expected.
        EXPECT_EQ(ui->find("itemResult1")->property("selectedTitle").toString(), "Fail");
        EXPECT_TRUE(shown("addInspectionItem"));
        EXPECT_TRUE(shown("failedItemNote"));
    });

    // Adding and removing is repeated at the large text size, where the buttons must still be
    // reachable by scrolling. The new size has to settle before the scroll position is worked out.
    ui->theme()->setTextSize(Theme::Large);
    ui->settle();
    scrollTo("addInspectionItem");
    ui->click(shown("addInspectionItem"));
    ui->settle();
    ASSERT_EQ(editor->items().size(), 4);
    // The three stored items have the indexes 0 to 2, so the added one is 3 and removing it leaves
    // the stored ones alone.
    scrollTo("removeInspectionItem3");
    ui->click(shown("removeInspectionItem3"));
    ui->settle();
    EXPECT_EQ(editor->items().size(), 3);
    EXPECT_EQ(ui->warningText(), "");
}

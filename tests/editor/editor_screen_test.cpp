/*
 * Drives the record editor through its drawn sheet: clicks buttons by object name, then compares
 * the items on screen with the state of the RecordEditor behind them. A typical test signs in,
 * opens the sheet for a destination, brings it to the state of interest and has it drawn in every
 * look with checks run in each. Expectations that depend on the look, such as colours and scroll
 * positions, are worked out inside those checks.
 */
#include "editor/repeat_visit.h"
#include "editor_screen_fixture.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QScopeGuard>
#include <algorithm>
#include <functional>

// The record editor sheet: a new task, diaries and their crew preview.

class EditorScreen : public EditorScreenTest {};

TEST_F(EditorScreen, NewTask)
{
    Workspace &w = member("manager@greenline.example");
    RecordEditor *editor = show(w, EditorDestination::newRecord("tasks", QString("p-kings-park")));
    ASSERT_TRUE(editor);
    editor->setText("name", "Edge the western beds");
    drawEveryStyle("editor-new-task", [&] {
        EXPECT_EQ(textOf("saveRecord"), "Save");
        EXPECT_TRUE(shown("field_project_id"));
        EXPECT_TRUE(shown("confirmationNote"));
        EXPECT_FALSE(shown("versionSection"));
        EXPECT_TRUE(shown("cancelRecord"));
        // In every look both stay in the bar above the form, on screen however far it scrolls.
        for (const char *button : {"cancelRecord", "saveRecord"})
            EXPECT_LT(shown(button)->mapToScene({}).y(), shown("editorForm")->mapToScene({}).y()) << button;
    });

    // The last look drawn leaves the largest accessibility size set, as drawEveryStyle puts back
    // only the window size. The dialog is pictured at the ordinary size.
    ui->theme()->setTextSize(Theme::Large);
    ui->settle();
    ui->click(shown("cancelRecord"));
    ui->settle();
    // The name typed above is what makes Cancel ask; an untouched form would close at once.
    ASSERT_TRUE(shown("keepDraftAndClose"));
    EXPECT_TRUE(shown("discardDeviceDraft"));
    ui->saveScreenshot("editor-leave-dialog");
    ui->click(shown("continueEditing"));
    ui->settle();
    EXPECT_FALSE(shown("keepDraftAndClose"));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(EditorScreen, ExistingDiary)
{
    Workspace &w = member("manager@greenline.example");
    // Taken from the workspace and asserted before use, since the edit destination needs an actual
    // record.
    const std::optional<Record> diary = w.record("diaries", "d-3");
    ASSERT_TRUE(diary);
    RecordEditor *editor = show(w, EditorDestination::edit("diaries", *diary));
    ASSERT_TRUE(editor);
    drawEveryStyle("editor-existing-diary", [&] {
        EXPECT_EQ(textOf("saveRecord"), "Save draft");
        EXPECT_TRUE(textOf("diarySaveStatus").startsWith("Draft · Server version · "));
        EXPECT_FALSE(shown("diaryNotes")) << "the notes belong to the third stage";
        EXPECT_FALSE(shown("field_status"));
        EXPECT_TRUE(shown("versionSection"));
        EXPECT_FALSE(shown("confirmationNote"));
    });
    // Stages count from 0, so this chip opens the third stage, where the notes missing from the
    // first one appear.
    ui->click(shown("stageChip2"));
    ui->settle();
    EXPECT_EQ(editor->stage(), 2);
    EXPECT_TRUE(shown("diaryNotes"));
    EXPECT_TRUE(shown("entry_conditions"));
    EXPECT_FALSE(shown("recordFields"));
}

TEST_F(EditorScreen, DiaryWizardCrewAndSafetyStages)
{
    // Kings Park with no earlier submitted visit: its submitted diaries are
    // drafts on the service while this test runs.
    QList<QJsonObject> submitted;
    for (const QJsonValue &value : service->records("c-greenline", "diaries")) {
        QJsonObject diary = value.toObject();
        if (diary.value("project_id") != QJsonValue("p-kings-park") || diary.value("status") != QJsonValue("Submitted"))
            continue;
        // The untouched object is kept before its status is changed, so that the guard below can
        // write back exactly what was there.
        submitted.append(diary);
        diary.insert("status", "Draft");
        service->upsertRecord("c-greenline", "diaries", diary);
    }
    // A failed ASSERT returns from the test at once. The guard still runs then, so the diaries do
    // not stay drafts on the service.
    const auto restore = qScopeGuard([&] {
        for (const QJsonObject &diary : submitted)
            service->upsertRecord("c-greenline", "diaries", diary);
    });
    // Signed in only after the diaries were changed, so the workspace loads them as drafts and
    // finds no earlier visit to reuse.
    Workspace &w = member("manager@greenline.example");
    RecordEditor *editor = show(w, EditorDestination::newRecord("diaries", QString("p-kings-park")));
    ASSERT_TRUE(editor);
    QQuickItem *form = shown("editorForm");
    ASSERT_TRUE(form);
    // Hides the fixture's scrollTo inside this test. It uses the form already found and looks the
    // item up with shown().
    const auto scrollTo = [&](const char *name) {
        QQuickItem *item = shown(name);
        ASSERT_TRUE(item) << name;
        const QPointF at = item->mapToItem(form->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        form->setProperty("contentY", std::clamp(at.y() - 8, 0.0, std::max(0.0, form->property("contentHeight").toDouble() - form->height())));
        ui->settle();
    };

    // The first stage: no way back, the planned crew previewed.
    EXPECT_EQ(textOf("diarySaveStatus"), "Draft · New diary");
    EXPECT_EQ(textOf("diaryTotals"), "0 crew h · 0 allocated h · 0 photos");
    EXPECT_FALSE(shown("previousStage"));
    EXPECT_TRUE(shown("nextStage"));
    EXPECT_FALSE(shown("reusePreviousCrew")) << "the site has no earlier submitted diary";
    ui->click(shown("importScheduledCrew"));
    ui->settle();
    EXPECT_EQ(textOf("crewPreviewCounts"), "2 people to add · 0 existing people kept");
    drawEveryStyle("editor-diary-crew-preview", [&] {
        scrollTo("crewImport");
        EXPECT_TRUE(shown("addScheduledPeople"));
        EXPECT_TRUE(shown("stageChips"));
    });

    ui->click(shown("addScheduledPeople"));
    ui->settle();
    scrollTo("addCrewMember");
    ui->click(shown("addCrewMember"));
    ui->settle();
    // Two people from the planned crew and one row added by hand make three. The allocated hours
    // stay at 0 because no activity has been entered.
    ASSERT_EQ(editor->attendance().size(), 3);
    EXPECT_EQ(textOf("diaryTotals"), "24 crew h · 0 allocated h · 0 photos");
    EXPECT_FALSE(shown("crewPreview"));
    drawEveryStyle("editor-diary-crew-rows", [&] {
        scrollTo("crewMember2");
        EXPECT_TRUE(shown("crewMember1"));
    });

    // Any stage can be chosen at once; the bar steps through the rest.
    form->setProperty("contentY", 0);
    ui->click(shown("stageChip3"));
    ui->settle();
    EXPECT_EQ(editor->stage(), 3);
    // The stage is also kept among the form's values, which is how a device draft brings the
    // member back to the same stage.
    EXPECT_EQ(editor->values().value("_diary_stage"), QJsonValue(3));
    EXPECT_FALSE(shown("crewStage"));
    EXPECT_FALSE(shown("recordFields"));
    drawEveryStyle("editor-diary-safety", [&] {
        EXPECT_TRUE(shown("diarySafety"));
        EXPECT_TRUE(shown("previousStage"));
    });
    ui->click(shown("nextStage"));
    ui->settle();
    EXPECT_EQ(editor->stage(), 4);
    // Stage 4 is the last, so there is nothing to step on to. The two steps back below go from 4
    // to 3 to 2.
    EXPECT_FALSE(shown("nextStage"));
    ui->click(shown("previousStage"));
    ui->click(shown("previousStage"));
    ui->settle();
    EXPECT_EQ(editor->stage(), 2);
}

TEST_F(EditorScreen, PlannedVisitWithRepeat)
{
    Workspace &w = member("manager@greenline.example");
    RecordEditor *editor = show(w, EditorDestination::newRecord("assignments", QString("p-kings-park")));
    ASSERT_TRUE(editor);
    // Set on the editor's repeat object and not by clicks; the drawn block has to follow it, so an
    // interval of 2 reads "Every 2".
    editor->repeat()->setRepeatOn(true);
    editor->repeat()->setRepeatInterval(2);
    drawEveryStyle("editor-visit-repeat", [&] {
        // The repeat block closes the form: scrolled into view.
        QQuickItem *form = shown("editorForm");
        ASSERT_TRUE(form);
        // The end of the scroll range is worked out anew in each look, because text size and
        // window size change both heights. The max covers a form that fits without scrolling.
        form->setProperty("contentY", std::max(0.0, form->property("contentHeight").toDouble() - form->height()));
        ui->settle();
        ASSERT_TRUE(shown("repeatEvery"));
        EXPECT_EQ(shown("repeatEvery")->property("label").toString(), "Every 2");
        EXPECT_TRUE(shown("repeatInterval"));
        EXPECT_TRUE(shown("repeatUnit"));
    });
}

// A refused save: the editor's sentence, and every field it names drawn in
// error (label and frame in the danger colour) with its message under it, in
// every look; a task, and a site diary's first stage.
TEST_F(EditorScreen, RefusedSaveShowsTheErrorAndFieldMessages)
{
    Workspace &w = member("manager@greenline.example");
    // Colours are compared as text with their alpha, so a mismatch prints both values in readable
    // form.
    const auto hex = [](const QColor &colour) { return colour.name(QColor::HexArgb).toStdString(); };
    // The task's name is never typed, so it is refused together with the overflowing quantity. The
    // diary's supervisor has to be emptied on purpose, because a new diary comes with one filled
    // in.
    const struct {
        const char *name;
        const char *entity;
        const char *key;   // a field left wrong
        const char *value; // and what it holds
        QStringList fields; // the fields in error
    } cases[] = {
        {"editor-refused-save", "tasks", "quantity", "1e999", {"name", "quantity"}},
        {"editor-refused-diary", "diaries", "supervisor", "", {"supervisor"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordEditor *editor = show(w, EditorDestination::newRecord(c.entity, QString("p-kings-park")));
        ASSERT_TRUE(editor);
        editor->setText(c.key, c.value);
        ui->click(shown("saveRecord"));
        // The click only starts the save; the refusal arrives later.
        ASSERT_TRUE(waitUntil([&] { return !editor->error().isEmpty(); }));
        EXPECT_EQ(editor->error(), "Check the highlighted fields.");
        drawEveryStyle(c.name, [&] {
            // Read again in each look, as the danger colour belongs to the current colour scheme.
            const std::string danger = hex(ui->theme()->dangerColor());
            EXPECT_TRUE(shown("editorError"));
            for (const QString &key : c.fields) {
                SCOPED_TRACE(key.toStdString());
                EXPECT_TRUE(shown("fieldError_" + key));
                QQuickItem *entry = shown("entry_" + key);
                ASSERT_TRUE(entry);
                QQuickItem *label = entry->findChild<QQuickItem *>("fieldLabel");
                QQuickItem *frame = entry->findChild<QQuickItem *>("fieldFrame");
                ASSERT_TRUE(label && frame);
                EXPECT_EQ(hex(label->property("color").value<QColor>()), danger);
                EXPECT_EQ(hex(QQmlProperty::read(frame, "border.color").value<QColor>()), danger);
            }
        });
    }
}

TEST_F(EditorScreen, RestorePromptOverTheForm)
{
    Workspace &w = member("manager@greenline.example");
    const WorkspaceUser &user = *w.user();
    // Stored before the sheet opens, under the same user, company, role, module and key the form
    // will look for. A new record has no id yet, so its key is "new:" and the project's id.
    runTask(DraftVault::shared()->save(DraftEnvelope{user.id, user.company_id, user.role, "milestones", "new:p-kings-park",
                                                     fixture::object(R"({"name":"Beds planted","project_id":"p-kings-park"})"),
                                                     {}, {}, {}, clock, std::nullopt}));
    RecordEditor *editor = show(w, EditorDestination::newRecord("milestones", QString("p-kings-park")));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return shown("restoreDraft") != nullptr; }));
    EXPECT_TRUE(shown("discardRestoredDraft"));
    ASSERT_TRUE(shown("saveRecord"));
    EXPECT_FALSE(shown("saveRecord")->isEnabled()) << "the form waits for the answer";
    ui->saveScreenshot("editor-restore-prompt");
    ui->click(shown("restoreDraft"));
    // The prompt leaves the screen once the draft is taken over; only then are the values compared
    // and the save button expected to work.
    ASSERT_TRUE(waitUntil([&] { return !shown("restoreDraft"); }));
    EXPECT_EQ(editor->values().value("name"), QJsonValue("Beds planted"));
    EXPECT_TRUE(shown("saveRecord")->isEnabled());
    EXPECT_EQ(ui->warningText(), "");
}

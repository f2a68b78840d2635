// The diary editor's photo and review stages drawn over the sample company.

#include "editor/diary_photo_queue.h"
#include "editor/diary_review.h"
#include "editor_screen_fixture.h"

#include <QBuffer>
#include <QPainter>
#include <QQmlProperty>
#include <QQuickItem>
#include <algorithm>
#include <functional>

namespace {

// A picture of a bed with a path: something to see in the screenshots.
QString picture(const QColor &ground)
{
    QImage image(640, 420, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 300, 640, 120), QColor(0xA0, 0x80, 0x50));
    painter.setBrush(QColor(0x2E, 0x6B, 0x30));
    painter.drawEllipse(QPoint(180, 200), 90, 70);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class DiaryStageScreen : public EditorScreenTest {
protected:
    // A new diary of Kings Park that passes every check of a submission but
    // the ones a test breaks: its crew, work and a captioned photograph.
    RecordEditor *newDiary(Workspace &w)
    {
        RecordEditor *editor = show(w, EditorDestination::newRecord("diaries", QString("p-kings-park")));
        if (!editor)
            return nullptr;
        editor->setText("supervisor", "Sienna Cole");
        editor->setAttendance({Record{{"employee_id", "e-1"}, {"start_time", "07:00"}, {"finish_time", "15:30"}, {"break_minutes", 30}}});
        editor->setActivities({Record{{"task_id", "t-5"}, {"quantity", "1"}, {"hours", "6"}}});
        editor->setPhotoRows({Record{{"request_id", "A3000000-0000-4000-8000-000000000001"}, {"image", picture(QColor(0x7C, 0xA9, 0x5B))},
                                     {"caption", "Zone B before planting"}}});
        ui->settle();
        return editor;
    }

    // Whether the item lies wholly inside the visible part of the editor's form.
    bool inSight(QQuickItem *item) const
    {
        QQuickItem *form = shown("editorForm");
        if (!form || !item || !item->isVisible())
            return false;
        const QRectF sight = form->mapRectToScene(QRectF(QPointF(), form->size())) & QRectF(QPointF(), ui->view()->size());
        return sight.contains(item->mapRectToScene(QRectF(QPointF(), item->size())));
    }

    // The colours a field is drawn with: its label's and its frame's.
    static std::pair<QRgb, QRgb> fieldColours(QQuickItem *field)
    {
        QQuickItem *label = field ? field->findChild<QQuickItem *>("fieldLabel") : nullptr;
        QQuickItem *frame = field ? field->findChild<QQuickItem *>("fieldFrame") : nullptr;
        if (!label || !frame)
            return {};
        return {label->property("color").value<QColor>().rgba(),
                QQmlProperty::read(frame, "border.color").value<QColor>().rgba()};
    }
};

TEST_F(DiaryStageScreen, PhotosAndNotes)
{
    Workspace &w = signIn("manager@greenline.example");
    RecordEditor *editor = show(w, EditorDestination::newRecord("diaries", QString("p-swan-foreshore")));
    ASSERT_TRUE(editor);
    editor->setPhotoRows({Record{{"request_id", "A1000000-0000-4000-8000-000000000001"}, {"image", picture(QColor(0x7C, 0xA9, 0x5B))},
                                 {"caption", "Zone B before planting"}},
                          Record{{"request_id", "A1000000-0000-4000-8000-000000000002"}, {"image", "not a picture"}, {"caption", ""}}});
    ui->click(shown("stageChip2"));
    ui->settle();
    ASSERT_EQ(editor->stage(), 2);
    drawEveryStyle("editor-diary-photos", [&] {
        scrollTo("photoEvidence");
        EXPECT_TRUE(shown("chooseDiaryPhotographs"));
        EXPECT_TRUE(shown("diaryPhotoNote"));
        EXPECT_EQ(textOf("photoState0"), "On this device");
        EXPECT_EQ(textOf("removePhoto1"), "Remove photograph 2");
        EXPECT_TRUE(shown("photoCaption1")) << "a row whose picture does not decode keeps its caption";
    });
    drawEveryStyle("editor-diary-previous-visit", [&] {
        scrollTo("diaryNotes");
        EXPECT_TRUE(shown("previousVisit"));
        EXPECT_EQ(textOf("previousTomorrow"), "Water in the tube stock along zone B and check the tree guards.");
        EXPECT_TRUE(shown("carryForwardNotes"));
    });
    ui->theme()->setTextSize(Theme::Large);
    ui->settle();
    scrollTo("diaryNotes");
    ui->click(shown("carryForwardNotes"));
    ui->settle();
    EXPECT_EQ(editor->values().value("tomorrow"), QJsonValue("Water in the tube stock along zone B and check the tree guards."));

    // Six rows: no more can be added.
    QList<Record> rows = editor->photoRows();
    while (rows.size() < 6)
        rows.append(DiaryPhotoQueue::newRow(QByteArray()));
    editor->setPhotoRows(rows);
    scrollTo("photoEvidence");
    ASSERT_TRUE(shown("chooseDiaryPhotographs"));
    EXPECT_FALSE(shown("chooseDiaryPhotographs")->isEnabled());
    scrollTo("removePhoto5");
    ui->click(shown("removePhoto5"));
    ui->settle();
    EXPECT_EQ(editor->photoRows().size(), 5);
    scrollTo("photoEvidence");
    EXPECT_TRUE(shown("chooseDiaryPhotographs")->isEnabled());
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(DiaryStageScreen, ReviewAndSubmit)
{
    Workspace &w = signIn("manager@greenline.example");
    RecordEditor *editor = show(w, EditorDestination::newRecord("diaries", QString("p-kings-park")));
    ASSERT_TRUE(editor);
    editor->setAttendance({Record{{"employee_id", "e-1"}, {"start_time", "07:00"}, {"finish_time", "15:30"}, {"break_minutes", 30}},
                           Record{{"employee_id", "e-2"}, {"start_time", "07:30"}, {"finish_time", "12:00"}, {"break_minutes", 0}}});
    editor->setActivities({Record{{"task_id", "t-5"}, {"quantity", "1"}, {"hours", "9.5"}, {"notes", "Canopy lifted clear of the path."}}});
    editor->setPhotoRows({Record{{"request_id", "A2000000-0000-4000-8000-000000000001"}, {"image", picture(QColor(0x9C, 0xB9, 0x6B))},
                                 {"caption", "Western beds after mulching"}}});
    ui->settle(); // the crew rows are laid out at the first stage, where they are added
    ui->click(shown("stageChip4"));
    ui->settle();
    ASSERT_EQ(editor->stage(), 4);
    drawEveryStyle("editor-diary-review", [&] {
        scrollTo("diaryReview");
        EXPECT_TRUE(shown("diaryReview"));
        EXPECT_FALSE(shown("submittedDiaryWarning"));
    });
    drawEveryStyle("editor-diary-review-submit", [&] {
        scrollTo("submitDiary");
        EXPECT_EQ(textOf("submitDiary"), "Submit diary");
    });

    // A diary saved whose photograph is still to post: the review retries it.
    Record values = editor->values();
    editor->setValue("_diary_post_record", Record{{"status", "Submitted"}, {"project_id", "p-kings-park"}});
    editor->setValue("_diary_post_key", QString("k-review"));
    editor->setValue("_diary_post_id", QString("d-91"));
    ui->theme()->setTextSize(Theme::Large);
    ui->settle();
    scrollTo("submitDiary");
    EXPECT_EQ(textOf("submitDiary"), "Retry remaining photos");
    EXPECT_TRUE(shown("submitDiary")->isEnabled());
    EXPECT_EQ(textOf("diarySaveStatus"), "Submitted · Diary recorded · photographs pending");
    ui->saveScreenshot("editor-diary-review-retry");
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(DiaryStageScreen, SubmittedDiaryReviewWarns)
{
    Workspace &w = signIn("manager@greenline.example");
    const std::optional<Record> diary = w.record("diaries", "d-2");
    ASSERT_TRUE(diary);
    RecordEditor *editor = show(w, EditorDestination::edit("diaries", *diary));
    ASSERT_TRUE(editor);
    ui->click(shown("stageChip4"));
    ui->settle();
    drawEveryStyle("editor-diary-review-submitted", [&] {
        scrollTo("submittedDiaryWarning");
        EXPECT_TRUE(shown("submittedDiaryWarning"));
        EXPECT_EQ(textOf("submitDiary"), "Save changes");
    });
}

TEST_F(DiaryStageScreen, DoneAboveTheKeyboardOfTheSafetyStage)
{
    Workspace &w = signIn("manager@greenline.example");
    RecordEditor *editor = show(w, EditorDestination::newRecord("diaries", QString("p-kings-park")));
    ASSERT_TRUE(editor);
    ui->click(shown("stageChip3"));
    ui->settle();
    ASSERT_EQ(editor->stage(), 3);
    EXPECT_FALSE(shown("diarySafetyKeyboardDone")) << "nothing is being typed";
    scrollTo("jsaPreparedBy");
    QQuickItem *field = shown("jsaPreparedBy");
    ASSERT_TRUE(field);
    QMetaObject::invokeMethod(field, "forceActiveFocus");
    ui->settle();
    ASSERT_TRUE(field->hasActiveFocus());
    drawEveryStyle("editor-diary-safety-typing", [&] { EXPECT_TRUE(shown("diarySafetyKeyboardDone")); });
    ui->click(shown("diarySafetyKeyboardDone"));
    ui->settle();
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_FALSE(shown("diarySafetyKeyboardDone"));

    // Only the safety stage offers it.
    QMetaObject::invokeMethod(field, "forceActiveFocus");
    editor->setStage(4);
    ui->settle();
    EXPECT_FALSE(shown("diarySafetyKeyboardDone"));
    EXPECT_EQ(ui->warningText(), "");
}

// Submit diary with a photograph without a caption: the editor goes to the
// photographs, and that caption is drawn in error with the sentence under
// it, in sight, however small the window and large the text.
TEST_F(DiaryStageScreen, ACaptionMissingAtSubmitIsDrawnInErrorInSight)
{
    Workspace &w = manager();
    RecordEditor *editor = newDiary(w);
    ASSERT_TRUE(editor);
    QList<Record> rows = editor->photoRows();
    for (int i = 0; i < 2; ++i)
        rows.append(Record{{"request_id", QString("A3000000-0000-4000-8000-00000000001%1").arg(i)},
                           {"image", picture(QColor(0x9C, 0xB9, 0x6B))}, {"caption", i == 0 ? " " : ""}});
    editor->setPhotoRows(rows);
    for (const ScreenLook &look : editorLooks) {
        SCOPED_TRACE(look.suffix);
        ui->theme()->setColorScheme(look.scheme);
        ui->theme()->setTextSize(look.size);
        const QRgb danger = ui->theme()->dangerColor().rgba();
        ui->view()->resize(look.windowOr({1024, 768}));
        ui->settle();
        ui->click(shown("stageChip4"));
        ui->settle();
        ui->click(shown("submitDiary"));
        ASSERT_TRUE(waitUntil([&] { return !editor->busy() && editor->stage() == 2; }));
        EXPECT_EQ(editor->error(), "Add a caption to every photograph.");
        // The two photographs without a caption (one of a space only), not the captioned one.
        for (const char *name : {"photoCaption1", "photoCaption2"}) {
            SCOPED_TRACE(name);
            QQuickItem *caption = shown(name);
            ASSERT_TRUE(caption);
            QQuickItem *line = caption->findChild<QQuickItem *>("errorMessage");
            ASSERT_TRUE(line);
            EXPECT_TRUE(line->isVisible());
            EXPECT_EQ(line->property("text").toString(), "Add a caption to every photograph.");
            EXPECT_EQ(fieldColours(caption), std::make_pair(danger, danger));
        }
        EXPECT_NE(fieldColours(shown("photoCaption0")).second, danger);
        // The first of them, with its sentence, is brought into sight.
        EXPECT_TRUE(waitUntil([&] { return inSight(shown("photoCaption1")); }));
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("editor-diary-caption-refused") + look.suffix).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
    }
    // A caption typed takes its field out of error; the other stays in error.
    const QRgb danger = ui->theme()->dangerColor().rgba();
    editor->photos()->setCaption(1, "Mulched edge");
    ui->settle();
    EXPECT_NE(fieldColours(shown("photoCaption1")).second, danger);
    EXPECT_EQ(fieldColours(shown("photoCaption2")).second, danger);
    EXPECT_EQ(ui->warningText(), "");
}

// Submit diary without valid attendance: the editor goes back to the crew
// stage with the sentence that says why in sight above that stage's button.
TEST_F(DiaryStageScreen, AttendanceMissingAtSubmitIsSaidInSight)
{
    Workspace &w = manager();
    RecordEditor *editor = newDiary(w);
    ASSERT_TRUE(editor);
    editor->setAttendance({});
    for (const ScreenLook &look : editorLooks) {
        SCOPED_TRACE(look.suffix);
        ui->theme()->setColorScheme(look.scheme);
        ui->theme()->setTextSize(look.size);
        ui->view()->resize(look.windowOr({1024, 768}));
        ui->settle();
        ui->click(shown("stageChip4"));
        ui->settle();
        ui->click(shown("submitDiary"));
        ASSERT_TRUE(waitUntil([&] { return !editor->busy() && editor->stage() == 0; }));
        EXPECT_EQ(editor->error(),
                  "Add valid attendance and keep allocated activity hours within attendance hours before submitting.");
        EXPECT_TRUE(waitUntil([&] { return inSight(shown("editorError")) && inSight(shown("stageChip0")); }));
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("editor-diary-attendance-refused") + look.suffix).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
    }
    EXPECT_EQ(ui->warningText(), "");
}

// A work date typed that does not read: the date field says why and keeps
// its last date, but the review shows no date rather than that one, and
// Submit diary goes back to the field, drawn in error, in sight.
TEST_F(DiaryStageScreen, AWorkDateThatDoesNotReadIsNoDateInTheReview)
{
    Workspace &w = manager();
    RecordEditor *editor = newDiary(w);
    ASSERT_TRUE(editor);
    const QString date = editor->values().value("date").toString();
    ASSERT_FALSE(date.isEmpty());
    QQuickItem *picker = shown("date_date");
    ASSERT_TRUE(picker);
    QQuickItem *typed = picker->findChild<QQuickItem *>("dateText");
    ASSERT_TRUE(typed);
    typed->setProperty("text", "99 Foo 2026");
    QMetaObject::invokeMethod(typed, "editingFinished");
    EXPECT_EQ(picker->property("error").toString(), "Enter a date such as 5 Mar 2025.");
    EXPECT_EQ(editor->values().value("date").toString(), date) << "the field keeps its last date";
    const auto reviewedDate = [&] {
        QQuickItem *title = ui->findShownText("Work date");
        return title && title->parentItem() ? title->parentItem()->property("value").toString() : QString("<not shown>");
    };
    ui->click(shown("stageChip4"));
    ui->settle();
    drawEveryStyle("editor-diary-review-unread-date", [&] {
        scrollTo("diaryReview");
        EXPECT_EQ(reviewedDate(), "—");
    });

    const QRgb danger = ui->theme()->dangerColor().rgba();
    for (const QSize window : {QSize(1024, 768), smallWindow}) {
        ui->view()->resize(window);
        ui->settle();
        ui->click(shown("stageChip4"));
        ui->settle();
        ui->click(shown("submitDiary"));
        ASSERT_TRUE(waitUntil([&] { return !editor->busy() && editor->stage() == 0; }));
        EXPECT_EQ(editor->error(), "Check the highlighted fields.");
        EXPECT_EQ(fieldColours(shown("date_date")), std::make_pair(danger, danger));
        EXPECT_TRUE(waitUntil([&] { return inSight(shown("date_date")); }));
    }
    ui->saveScreenshot("editor-diary-unread-date-refused");

    // A date that reads is the review's date again.
    typed->setProperty("text", "7 Mar 2025");
    QMetaObject::invokeMethod(typed, "editingFinished");
    ui->click(shown("stageChip4"));
    ui->settle();
    scrollTo("diaryReview");
    EXPECT_EQ(reviewedDate(), "7 Mar 2025");
    EXPECT_EQ(ui->warningText(), "");
}

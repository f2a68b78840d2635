// The technician screens over Ava's sample day, drawn light, dark and at a
// large text size, failing on any QML warning or layout fault.

#include "technician_screen_fixture.h"
#include "technician/screens/saved_work.h"
#include "technician/screens/technician_calendar.h"
#include "technician/screens/technician_diary_read.h"
#include "technician/screens/technician_forms.h"
#include "technician/screens/technician_menu.h"
#include "technician/screens/technician_photos.h"
#include "technician/screens/technician_plans.h"
#include "technician/screens/technician_sites.h"
#include "technician/screens/technician_today.h"
#include "ui/row_model.h"
#include "ui/screen_harness.h"
#include "ui/navigation.h"
#include "ui/theme.h"
#include "service/area.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace flow;

// Each test prepares a workspace and passes a QML snippet with a body of checks to eachLook, which
// runs the body once for every look. In the body, ui is the harness in use and root the item
// loaded from the snippet. The workspace outlives the looks, so whatever a body changes in it is
// still there when the next look begins; a body has to pass again from the state it leaves behind.
class TechnicianScreens : public TechnicianScreenTest {};

TEST_F(TechnicianScreens, EveryTabOfTheShell)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(kingsPark));
    eachLook("technician-today", w, "TechnicianFrame {}", [&] {
        EXPECT_EQ(textOf("technicianStatusText"), "Connected");
        EXPECT_TRUE(shown("technicianToday"));
        EXPECT_TRUE(shown("technicianVisit-sh-kp-today"));
        EXPECT_TRUE(shown("technicianMapShortcut"));
        EXPECT_TRUE(shown("recordUnscheduledVisit")->isEnabled());
        EXPECT_TRUE(shown("start-t-kp-pressure")->isEnabled());
        EXPECT_FALSE(shown("crewRecordNote"));
    });
    for (const auto &[tab, name, page] :
         {std::tuple{TechnicianTabsController::Diaries, "diaries", "technicianDiaries"},
          std::tuple{TechnicianTabsController::Safety, "safety", "fieldSafety"},
          std::tuple{TechnicianTabsController::More, "more", "technicianMore"}}) {
        // The init-captures give the body plain variables of its own in place of the structured
        // bindings, which a lambda could not capture before C++20.
        eachLook(QStringLiteral("technician-tab-") + QLatin1String(name), w, "TechnicianFrame {}",
                 [&, tab = tab, page = page] {
            // The frame comes up on Today in a new look, so the tab is set here each time. The
            // enum goes in as an int because the property is set by name through a variant, and
            // settling lets the new page be laid out before it is looked up.
            root->setProperty("selected", int(tab));
            ui->settle();
            EXPECT_TRUE(shown(page));
            EXPECT_FALSE(shown("technicianToday"));
        });
    }
}

TEST_F(TechnicianScreens, SavedWorkSheet)
{
    // The packet is the downloaded work that lets commands be kept on the device. Both submits
    // below run offline and are queued, and they are the two entries counted in the status text
    // and in the sheet.
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    runTask(w.submit(QStringLiteral("report_issue"), record(R"({"project_id":"p-kings-park","name":"Loose paver"})")));
    runTask(w.submit(QStringLiteral("start_task"), record(R"({"project_id":"p-kings-park","task_id":"t-kp-edges"})")));
    // Still unreachable while the tabs show: their safety page asks the
    // service for the site, which would otherwise reconnect and send the work.
    dropEverything();
    eachLook("technician-saved-work", w, "TechnicianFrame {}", [&] {
        EXPECT_EQ(textOf("technicianStatusText"), "Waiting to sync · 2 saved entries");
        ui->click(shown("technicianStatus"));
        // A failed ASSERT leaves only this lambda, not the test, so control goes back to eachLook.
        // It guards the lines below, which dereference what shown returns and would crash on a
        // sheet that never opened.
        ASSERT_TRUE(waitUntil([&] { return shown("accessLine"); }));
        ui->settle();
        // Only the fixed start of the line is compared, as the expiry that follows is not pinned
        // by the test.
        EXPECT_TRUE(textOf("accessLine").startsWith("Downloaded access expires "));
        // The two buttons differ offline: download stays on the sheet but disabled, so it can be
        // dereferenced, while sync must be gone altogether.
        EXPECT_FALSE(shown("downloadOfflineWork")->isEnabled());
        EXPECT_FALSE(shown("syncNow")) << "hidden offline";
        EXPECT_TRUE(textOf("countLine").startsWith("2 saved"));
    });
}

TEST_F(TechnicianScreens, VisitPage)
{
    TechnicianWorkspace &w = logIn();
    TechnicianTodayController today;
    today.setWorkspace(&w);
    // The page is given a visit just as the Today list holds it, so the controller is used only to
    // build that row. The first row must exist, and it is the one whose times are checked below.
    const QVariant visit = today.visits()->at(0).value("visit");
    eachLook("technician-visit", w, "TechnicianVisit {}", [&] {
        EXPECT_EQ(textOf("visitTimes"), "07:00–12:30");
        // The button has to be on display from the first poll, since the condition dereferences
        // it; only its becoming enabled is waited for.
        ASSERT_TRUE(waitUntil([&] { return shown("siteSignIn")->isEnabled(); }));
        EXPECT_TRUE(shown("safetyAndDocuments")->isEnabled());
    }, {{QStringLiteral("visit"), visit}});
}

TEST_F(TechnicianScreens, SiteListPageAndPlans)
{
    TechnicianWorkspace &w = logIn();
    eachLook("technician-sites", w, "TechnicianSites {}", [&] {
        EXPECT_TRUE(shown("site-p-kings-park"));
        EXPECT_FALSE(shown("noSites"));
    });
    eachLook("technician-site", w, "TechnicianSiteOverview {}", [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("alertsSection"); }));
        EXPECT_FALSE(shown("outsideAccess"));
        EXPECT_TRUE(shown("siteSafety")->isEnabled());
        // No check follows on the two groups. They are opened so that the look is drawn and judged
        // with their contents unfolded, where long rows could break the layout.
        shown("diariesGroup")->setProperty("open", true);
        shown("allTasksGroup")->setProperty("open", true);
    }, {{QStringLiteral("project"), kingsPark}});
    // This site lies outside the worker's access, so the same page has to show its notice instead
    // of the site's sections and still offer a way back.
    eachLook("technician-site-outside", w, "TechnicianSiteOverview {}", [&] {
        EXPECT_TRUE(shown("outsideAccess"));
        EXPECT_TRUE(shown("barBack"));
    }, {{QStringLiteral("project"), QStringLiteral("p-hillarys-maintenance")}}, true);
    eachLook("technician-site-plans", w, "TechnicianSitePlans {}", [&] {
        EXPECT_TRUE(shown("plan-map-kp-beds"));
        EXPECT_TRUE(shown("downloadPlans")->isEnabled());
    }, {{QStringLiteral("project"), kingsPark}});
    // The plan is taken from the workspace's own list for the site. The list must not be empty,
    // because first() on an empty Qt list is invalid.
    const QVariant plan = QVariant::fromValue(w.sitePlans(kingsPark).first());
    eachLook("technician-site-plan", w, "TechnicianMapDetail {}", [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("planSurface"); }));
        // Nothing in this test downloads plans, so the page must say so even though the drawing
        // itself is on display.
        EXPECT_EQ(textOf("planSaved"), "Plan not downloaded for offline use");
    }, {{QStringLiteral("map"), plan}});
}

TEST_F(TechnicianScreens, LoginSheet)
{
    TechnicianWorkspace &w = create();
    w.setIncomingLink(QUrl(service->origin() + QStringLiteral("/worker#invite=") + QString(40, u'c')));
    // The login is a sheet that has to be opened, so it sits inside a plain item that takes the
    // workspace property and passes it on. Qt.callLater puts off open until control is back in the
    // event loop, when the page around the sheet is complete.
    const QByteArray qml = "Item {\n    id: page\n    property TechnicianWorkspace workspace\n"
                           "    TechnicianLogin {\n        workspace: page.workspace\n"
                           "        Component.onCompleted: Qt.callLater(open)\n    }\n}";
    eachLook("technician-login", w, qml, [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("technicianSignIn"); }));
        ui->settle();
        // Invitation mode asks for the link and a new password, so the email field must be absent,
        // the mode switch must stand on invitation and the button must carry the invitation's
        // wording.
        EXPECT_FALSE(shown("technicianEmail"));
        EXPECT_TRUE(shown("modeInvitation")->property("checked").toBool());
        EXPECT_FALSE(shown("modeSignIn")->property("checked").toBool());
        EXPECT_EQ(textOf("technicianSignIn"), "Create worker access");
        // The link is already filled in, but no password has been typed, so the button has to stay
        // disabled.
        EXPECT_FALSE(shown("technicianSignIn")->isEnabled());
        // Each field keeps its name once typed in: a visible label, the
        // same as what a screen reader says.
        for (const auto &[field, label] : {std::pair{"technicianLink", "Private invitation link"},
                                           {"technicianPassword", "New password · at least 12 characters"}}) {
            EXPECT_EQ(shown(field)->property("label").toString(), label);
            // One label holds a middle dot, which is two bytes in UTF-8. Read as Latin-1 it would
            // become two characters and the text would never be found.
            EXPECT_TRUE(ui->findShownText(QString::fromUtf8(label))) << label;
        }
    });
}

// The technician's sheets at 800×600 with the largest text run past the
// window: each draws its scroll bar from the moment it opens, and dragging
// the bar down brings the sheet's last control into sight ("Sign in" below
// the password, Saved work's last entry). In a tall window they fit and draw
// no bar.
TEST_F(TechnicianScreens, SheetsShowThatTheyScroll)
{
    // One sheet to try: the stem of its screenshot names, the step that prepares the workspace,
    // the QML that opens it and the way to find its last control. That last part is a function
    // taking the harness, because the saved work sheet's last entry has a key known only once its
    // model is loaded.
    struct Sheet {
        const char *name;
        std::function<TechnicianWorkspace &()> arrange;
        QByteArray qml;
        // The sheet's last control, once shown.
        std::function<QString(ScreenHarness &)> last;
    };
    // Builds the same kind of wrapper as the login test for any sheet type: an outer item that
    // receives the workspace and a sheet that opens itself once the page is complete.
    const auto sheetOn = [](const QByteArray &type) {
        return "Item {\n    id: page\n    property TechnicianWorkspace workspace\n    " + type
               + " {\n        workspace: page.workspace\n        Component.onCompleted: Qt.callLater(open)\n    }\n}";
    };
    // The rows depend on their order. The first creates the workspace and the second only adds a
    // link to it, so the second cannot run first or alone without dereferencing an empty pointer.
    const Sheet sheets[] = {
        {"technician-access-sign-in", [&]() -> TechnicianWorkspace & { return create(); }, sheetOn("TechnicianLogin"),
         [](ScreenHarness &) { return QStringLiteral("technicianSignIn"); }},
        {"technician-access-invitation",
         [&]() -> TechnicianWorkspace & {
             workspace->setIncomingLink(QUrl(service->origin() + QStringLiteral("/worker#invite=") + QString(40, u'c')));
             return *workspace;
         },
         sheetOn("TechnicianLogin"), [](ScreenHarness &) { return QStringLiteral("technicianSignIn"); }},
        {"technician-saved-work-sheet",
         [&]() -> TechnicianWorkspace & {
             TechnicianWorkspace &w = logInWithPacket();
             goOffline(w);
             // Three queued reports make the list long enough to matter at the largest text. Each
             // pass joins the name into the JSON, giving for the first
             // {"project_id":"p-kings-park","name":"Loose paver"}; a name with a quote in it would
             // break the record.
             for (const char *name : {"Loose paver", "Broken sprinkler head", "Fence panel down"})
                 runTask(w.submit(QStringLiteral("report_issue"),
                                  record((R"({"project_id":"p-kings-park","name":")" + QByteArray(name) + "\"}").constData())));
             dropEverything();
             return w;
         },
         sheetOn("TechnicianSavedWorkSheet"),
         [](ScreenHarness &ui) {
             // Goes from the list on display to its model, from there to the row model of entries,
             // and takes the key of the last row, since entry items are named "entry-" plus key.
             // The list must have a row, because constLast on an empty list is invalid.
             auto *work = ui.findShown(QStringLiteral("technicianOfflineWork"))->property("model").value<QObject *>();
             auto *entries = work->property("entries").value<RowModel *>();
             return QStringLiteral("entry-") + entries->rows().constLast().value(QStringLiteral("key")).toString();
         }},
    };
    // One way of drawing a sheet, with the answer scrollReach has to give for its last control in
    // that window and at that text size.
    struct Look {
        const char *suffix;
        QSize window;
        Theme::TextSize size;
        const char *reach;
    };
    // The two looks check each other: in the tall window the last control must fit without
    // scrolling, and in the small one at the largest text it must be out of sight at first but
    // reachable. A sheet that always or never scrolled would fail one of them.
    const Look looks[] = {{"-fits", {820, 1180}, Theme::Large, "fits"},
                          {"-scrolls-small-window", smallWindow, Theme::Accessibility5, "scrolls to it"}};
    for (const Sheet &sheet : sheets) {
        // The previous sheet still refers to the workspace, so it is taken down before arrange
        // creates, logs in or changes one. Otherwise a live page would react to the change or
        // point at a workspace that has gone.
        ui.reset();
        TechnicianWorkspace &w = sheet.arrange();
        for (const Look &look : looks) {
            const QString name = QString::fromLatin1(sheet.name) + QString::fromLatin1(look.suffix);
            SCOPED_TRACE(name.toStdString());
            // Without this reset, the assignment below would build the new harness while the old
            // one was still alive, as make_unique runs before the old pointer is released.
            ui.reset();
            ui = std::make_unique<ScreenHarness>(look.window);
            // The text size is set before loading, so the sheet is laid out at that size from its
            // first frame instead of being resized once open.
            ui->theme()->setTextSize(look.size);
            root = ui->loadSnippet(sheet.qml, {{QStringLiteral("workspace"), QVariant::fromValue(&w)}}, imports);
            ASSERT_TRUE(root) << ui->errors().toStdString();
            ASSERT_TRUE(waitUntil([&] { return shown("sheetClose"); }));
            ui->settle();
            // This picture and the layout check come before scrollReach, which moves the content.
            // They therefore show the sheet as it opens, and the "-end" picture shows it after the
            // scroll.
            EXPECT_FALSE(ui->saveScreenshot(name).isEmpty());
            EXPECT_EQ(ui->layoutFaults(), "");
            const QString last = sheet.last(*ui);
            EXPECT_EQ(ui->scrollReach(ui->findShown(last)), look.reach) << last.toStdString();
            EXPECT_FALSE(ui->saveScreenshot(name + QStringLiteral("-end")).isEmpty());
            // Read last, so that warnings raised while opening and while scrolling both count.
            EXPECT_EQ(ui->warningText(), "");
        }
    }
}

TEST_F(TechnicianScreens, TimesheetsOnlineAndOffline)
{
    TechnicianWorkspace &w = logInWithPacket();
    eachLook("technician-timesheets", w, "TechnicianTimesheets {}", [&] {
        auto *sheet = root->property("model").value<TechnicianTimesheetsController *>();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(shown("timesheetSite"));
        EXPECT_FALSE(shown("timesheetNotLinked"));
        EXPECT_EQ(textOf("submitTimesheet"), "Submit timesheet");
        // A new timesheet cannot be sent. The site and notes set below are enough to enable the
        // button; the break text checked afterwards comes from the form's own defaults, as the
        // test sets no times or break.
        EXPECT_FALSE(shown("submitTimesheet")->isEnabled());
        sheet->setSite(kingsPark);
        sheet->setNotes(QStringLiteral("Mowed and edged the verge"));
        ui->settle();
        EXPECT_TRUE(shown("submitTimesheet")->isEnabled());
        EXPECT_EQ(textOf("timesheetBreak"), "Unpaid break: 30 min");
    });
    goOffline(w);
    // The same workspace is drawn again after losing its connection. Only the wording of the
    // button has to change, telling the worker that the entry will stay on the device.
    eachLook("technician-timesheets-offline", w, "TechnicianTimesheets {}", [&] {
        EXPECT_EQ(textOf("submitTimesheet"), "Save timesheet on device");
    });
}

TEST_F(TechnicianScreens, IssueReportWithItsSiteChosen)
{
    TechnicianWorkspace &w = logIn();
    // This report is sent while connected, so the page has an issue to list and the note for an
    // empty list must be absent.
    runTask(w.submit(QStringLiteral("report_issue"),
                     record(R"({"project_id":"p-kings-park","name":"Loose paver near gate 2","category":"Safety observation",
                                "priority":"High","due_date":"2026-03-02","action":"Cordon off and re-lay the paver"})")));
    eachLook("technician-issues", w, "TechnicianIssues {}", [&] {
        auto *issue = root->property("model").value<TechnicianIssuesController *>();
        ASSERT_TRUE(issue);
        // The project handed to the page must already be chosen as the issue's site, which is why
        // the body never sets one.
        EXPECT_EQ(issue->site(), kingsPark);
        EXPECT_FALSE(shown("noIssues"));
        // The form has to start empty in every look. That holds because the body fills it in but
        // never submits, so nothing typed is left in the workspace.
        EXPECT_FALSE(shown("submitIssue")->isEnabled());
        issue->setName(QStringLiteral("Sprinkler head snapped"));
        issue->setDetails(QStringLiteral("Water is pooling on the path; cap the line."));
        ui->settle();
        EXPECT_TRUE(shown("submitIssue")->isEnabled());
        EXPECT_EQ(textOf("submitIssue"), "Submit issue");
    }, {{QStringLiteral("project"), kingsPark}});
}

TEST_F(TechnicianScreens, MoreMenuAndDiaryList)
{
    TechnicianWorkspace &w = logInWithPacket();
    // The kind and the id together name the draft's row: "diary" and "dv-1" give
    // "draft-diary:dv-1". The row's text joins the date, written as 2 Mar 2026, with the
    // conditions.
    runTask(w.saveFieldDraft(QStringLiteral("diary"),
                             record(R"({"id":"dv-1","project_id":"p-kings-park","date":"2026-03-02",
                                        "conditions":"Dry soil, light easterly.","_quick":true})")));
    // Sets the status text directly, so the diaries page has a known message to show under
    // fieldDraftStatus.
    w.setLastFieldSave(QStringLiteral("Saved on this device"));
    eachLook("technician-more", w, "TechnicianFrame {}", [&] {
        root->setProperty("selected", int(TechnicianTabsController::More));
        ui->settle();
        for (const char *row : {"moreSites", "moreCalendar", "moreSite", "moreTimesheets", "moreIssues", "morePhotos",
                                "signOutWorker", "accessLine"})
            EXPECT_TRUE(shown(row)) << row;
    });
    // With no working site a new visit has nowhere to go, so its button is disabled. The draft
    // carries its own project and must still be listed.
    runTask(w.selectSite(QString()));
    eachLook("technician-diaries", w, "TechnicianDiaries {}", [&] {
        EXPECT_FALSE(shown("recordVisit")->isEnabled());
        EXPECT_EQ(textOf("fieldDraftStatus"), "Saved on this device");
        EXPECT_EQ(textOf("draft-diary:dv-1"), "Continue diary · 2 Mar 2026 · Dry soil, light easterly.");
    });
    // The same page with a site chosen: only the working site differs from the look before, so it
    // alone must enable the button.
    runTask(w.selectSite(kingsPark));
    eachLook("technician-diaries-site", w, "TechnicianDiaries {}", [&] {
        EXPECT_TRUE(shown("recordVisit")->isEnabled());
    });
}

TEST_F(TechnicianScreens, CalendarWithAndWithoutVisits)
{
    TechnicianWorkspace &w = logIn();
    eachLook("technician-calendar", w, "TechnicianCalendar {}", [&] {
        EXPECT_TRUE(shown("technicianCalendarDate"));
        EXPECT_TRUE(shown("shift-sh-kp-today"));
        EXPECT_TRUE(shown("shift-sh-sf-today"));
        EXPECT_FALSE(shown("noCalendarVisits"));
        EXPECT_FALSE(shown("crewLinkNote"));
        EXPECT_TRUE(shown("plannedNotTimesheets"));
    });
    eachLook("technician-calendar-empty", w, "TechnicianCalendar {}", [&] {
        auto *calendar = root->property("model").value<TechnicianCalendarController *>();
        ASSERT_TRUE(calendar);
        // A day without visits: the next month's first Monday on the page shown.
        ui->click(shown("nextMonth"));
        ui->settle();
        // The first cell of the month page is read from the model, not worked out from today's
        // date, so the click is sure to land on a day that is drawn.
        const QString day = calendar->days()->value(0, QStringLiteral("key")).toString();
        // qPrintable points into a temporary that lives until the end of this statement. It may be
        // passed straight on but not kept in a variable.
        ui->click(shown(qPrintable(QStringLiteral("day:") + day)));
        ui->settle();
        EXPECT_EQ(calendar->dayKey(), day);
        // Whether that cell has visits depends on the date the test runs, so the note is required
        // only if the model is empty. Two years ahead, below, it is required in any case.
        if (calendar->visits()->count() == 0) {
            EXPECT_TRUE(shown("noCalendarVisits"));
        }
        calendar->choose(QDate::currentDate().addYears(2).toString(Qt::ISODate));
        ui->settle();
        EXPECT_TRUE(shown("noCalendarVisits"));
        EXPECT_FALSE(shown("crewLinkNote"));
    });
    // The first worker's workspace is destroyed here, so w must not be used after this line; the
    // next login returns a reference to a new one.
    workspace.reset();
    TechnicianWorkspace &unlinked = logIn(liam, liamPassword, QStringLiteral("p-fremantle-port"));
    eachLook("technician-calendar-unlinked", unlinked, "TechnicianCalendar {}", [&] {
        EXPECT_TRUE(shown("noCalendarVisits"));
        // This note tells the two kinds of empty calendar apart. The first worker's empty day must
        // not show it, while this worker, whose account has no crew link, must see it next to the
        // note about no visits.
        EXPECT_TRUE(shown("crewLinkNote"));
        EXPECT_TRUE(shown("plannedNotTimesheets"));
    });
}

TEST_F(TechnicianScreens, ReadOnlyDiaryWithItsSafetyDocumentsAndPhotographs)
{
    TechnicianWorkspace &w = logIn();
    Record diary;
    // Searches the diaries in the profile's field data by id. If the id is not found, diary stays
    // empty and the assertion below stops the test before any page is drawn from it.
    for (const QJsonValue &value : json::lookup(json::lookup(w.profileValue(), "field"), "diaries").toArray())
        if (recordID(value.toObject()) == QLatin1String("d-kp-sent"))
            diary = value.toObject();
    ASSERT_FALSE(diary.isEmpty());
    // The diary list hands the diary over as a map, the site page as the record itself.
    const QVariant sent = diary.toVariantMap();
    const QVariant sentRecord = QVariant::fromValue(diary);
    eachLook("technician-diary-read", w, "TechnicianDiaryRead {}", [&] {
        EXPECT_EQ(textOf("diaryAuthor"), "Recorded by Ava Brooks");
        EXPECT_TRUE(shown("note-tomorrow"));
        EXPECT_FALSE(shown("note-delays"));
        EXPECT_TRUE(shown("diarySafety"));
        EXPECT_EQ(textOf("attendance-2"), "Crew member · 09:00–13:00 · 0 minute break");
        EXPECT_TRUE(textOf("activity-2").startsWith("Activity · 1 h · 1 units"));
        // A photograph is not on display just because the diary lists it; it appears only after
        // openPhoto is clicked, as the next look does.
        EXPECT_FALSE(shown("photoImage"));
    }, {{QStringLiteral("record"), sent}});
    eachLook("technician-diary-read-photo", w, "TechnicianDiaryRead {}", [&] {
        // Scrolled to the photographs, the first one opened.
        const auto scrollToEnd = [&] {
            // Settling first matters, as contentHeight is right only once the page has been laid
            // out.
            ui->settle();
            // Moves every flickable to its end by setting contentY to the content's height less
            // the view's. Content of 2000 in a view of 1180 gives 820; content of 600 would give
            // -580, which max turns into 0 so that a short page stays at its top. The type is
            // matched by class name, so no private Qt header is needed.
            for (QQuickItem *item : root->findChildren<QQuickItem *>())
                if (item->inherits("QQuickFlickable"))
                    item->setProperty("contentY",
                                      std::max(0.0, item->property("contentHeight").toDouble() - item->height()));
            ui->settle();
        };
        // A click lands at a place in the window, so the button has to be scrolled into view
        // before it.
        scrollToEnd();
        ui->click(shown("openPhoto"));
        ASSERT_TRUE(waitUntil([&] { return shown("photoImage"); }));
        EXPECT_EQ(textOf("photoError"), "");
        // The opened picture takes up room, so the end of the page has moved and is scrolled to
        // again for the final picture.
        scrollToEnd();
    }, {{QStringLiteral("record"), sentRecord}});
    // A record with nothing but a name, a date and a status: the author line and the photo button
    // must drop out, while the four section headings stay and no missing value may cause a QML
    // warning.
    eachLook("technician-diary-read-empty", w, "TechnicianDiaryRead {}", [&] {
        EXPECT_FALSE(shown("diaryAuthor"));
        EXPECT_FALSE(shown("openPhoto"));
        for (const char *section : {"diarySafety", "diaryAttendance", "diaryActivities", "diaryPhotos"})
            EXPECT_TRUE(shown(section)) << section;
    }, {{QStringLiteral("record"), QVariantMap{{QStringLiteral("project_name"), QStringLiteral("Kings Park verge renewal")},
                                               {QStringLiteral("date"), QStringLiteral("2026-03-02")},
                                               {QStringLiteral("status"), QStringLiteral("Approved")}}}});
}

TEST_F(TechnicianScreens, TheTabsOpenTheCalendarAndTheReadOnlyDiary)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(QString()));
    // This test keeps a harness of its own, so the fixture's shown and textOf, which look in ui,
    // do not apply and items are found through harness. As a local it is destroyed before the
    // fixture's workspace that its page refers to.
    ScreenHarness harness(QSize(820, 1180));
    QQuickItem *tabs = harness.loadSnippet("TechnicianFrame {}", {{QStringLiteral("workspace"), QVariant::fromValue(&w)}}, imports);
    ASSERT_TRUE(tabs) << harness.errors().toStdString();
    tabs->setProperty("selected", int(TechnicianTabsController::More));
    harness.settle();
    harness.click(harness.findShown(QStringLiteral("moreCalendar")));
    ASSERT_TRUE(waitUntil([&] { return harness.findShown(QStringLiteral("technicianCalendar")); }));
    // The calendar was opened on top of the More tab. Changing tab from there must still bring up
    // the diaries, so the page is not closed first.
    tabs->setProperty("selected", int(TechnicianTabsController::Diaries));
    harness.settle();
    QQuickItem *link = harness.findShown(QStringLiteral("diary-d-kp-sent"));
    ASSERT_TRUE(link);
    harness.click(link);
    ASSERT_TRUE(waitUntil([&] { return harness.findShown(QStringLiteral("technicianDiaryRead")); }));
    harness.settle();
    EXPECT_EQ(harness.findShown(QStringLiteral("diaryAuthor"))->property("text").toString(), "Recorded by Ava Brooks");
    EXPECT_EQ(harness.warningText(), "");
}

TEST_F(TechnicianScreens, PhotosEmptyChosenUploadedAndOffline)
{
    // Liam's site has no issues, tasks or photographs of his yet.
    TechnicianWorkspace &liamsWork = logIn(liam, liamPassword, QStringLiteral("p-fremantle-port"));
    eachLook("technician-photos-empty", liamsWork, "TechnicianPhotos {}", [&] {
        EXPECT_TRUE(shown("noPhotos"));
        EXPECT_EQ(textOf("uploadPhoto"), "Upload photo");
        EXPECT_FALSE(shown("uploadPhoto")->isEnabled());
        EXPECT_FALSE(shown("photoPreview"));
        EXPECT_TRUE(shown("choosePhotograph")->isEnabled());
    });
    // Signing out needs the workspace alive, so it runs to its end before the reset below. After
    // that liamsWork refers to nothing.
    runTask(liamsWork.signOut());
    workspace.reset();

    // Ava's, from the More menu: a photograph chosen for an issue, and those
    // the service holds, each loaded on its own.
    TechnicianWorkspace &w = logInWithPacket();
    // Fills in all that an upload needs. The target is written as kind and id joined by a colon,
    // the same two values savePhoto takes separately further down. preparePicked is run to its
    // end, so the preview is ready when the checks begin.
    const auto choose = [&](TechnicianPhotosController *photos) {
        photos->setSelection(QStringLiteral("issue:is-kp-sprinkler"));
        runTask(photos->preparePicked(chosenFile(QStringLiteral("chosen.jpg"), standin::samplePicture(QStringLiteral("chosen")))));
        photos->setCaption(QStringLiteral("Head replaced and tested"));
    };
    eachLook("technician-photos", w, "TechnicianPhotos {}", [&] {
        auto *photos = root->property("model").value<TechnicianPhotosController *>();
        ASSERT_TRUE(photos);
        choose(photos);
        ui->settle();
        EXPECT_TRUE(shown("photoPreview"));
        EXPECT_TRUE(shown("uploadPhoto")->isEnabled());
        EXPECT_FALSE(shown("noPhotos"));
        EXPECT_TRUE(shown("photo-ph-sf-weeds"));
        // Waits until no photograph is loading any more. Only then does the absence of an error
        // mean something, since a picture still on its way has not failed yet.
        ASSERT_TRUE(waitUntil([&] { return !shown("workerPhotoLoading"); }));
        EXPECT_TRUE(shown("workerPhotoImage"));
        EXPECT_FALSE(shown("workerPhotoError"));
    });
    // From Kings Park's overview: that site's photographs only.
    eachLook("technician-photos-site", w, "TechnicianPhotos {}", [&] {
        EXPECT_TRUE(shown("photo-ph-kp-sprinkler"));
        EXPECT_FALSE(shown("photo-ph-sf-weeds"));
        ASSERT_TRUE(waitUntil([&] { return !shown("workerPhotoLoading"); }));
    }, {{QStringLiteral("project"), kingsPark}});

    // Offline: saved on the device, six at most; the photographs cannot load.
    goOffline(w);
    // Fills the queue to its limit with captions "Queued 0" to "Queued 5", so the photograph
    // chosen in the body would be the seventh.
    for (int i = 0; i < 6; ++i)
        runTask(w.savePhoto(standin::samplePicture(QStringLiteral("queued")), kingsPark, QStringLiteral("issue"),
                            QStringLiteral("is-kp-sprinkler"), QStringLiteral("Queued %1").arg(i)));
    dropEverything();
    eachLook("technician-photos-offline", w, "TechnicianPhotos {}", [&] {
        auto *photos = root->property("model").value<TechnicianPhotosController *>();
        ASSERT_TRUE(photos);
        choose(photos);
        ui->settle();
        EXPECT_EQ(textOf("uploadPhoto"), "Save photo on device");
        // A full queue does not disable the button; the refusal comes only after the click. As
        // nothing is added, the queue still holds six and the next look meets the same message.
        ASSERT_TRUE(shown("uploadPhoto")->isEnabled());
        ui->click(shown("uploadPhoto"));
        ASSERT_TRUE(waitUntil([&] { return shown("errorMessage"); }));
        EXPECT_EQ(textOf("errorMessage"), "Sync the six saved photos before adding another.");
        ASSERT_TRUE(waitUntil([&] { return !shown("workerPhotoLoading"); }));
        EXPECT_EQ(textOf("workerPhotoError"), "Could not load this photo. Check your connection.");
    });
    // Takes back the failures scripted by dropEverything, so the service answers normally again.
    service->clearScripts();
}

TEST_F(TechnicianScreens, PhotosOpenFromTheMoreMenuAndASiteOverview)
{
    TechnicianWorkspace &w = logIn();
    // This test is about moving between pages, so it draws a single look itself. What eachLook
    // would check has to be asked for here, as the last line does for warnings.
    ui = std::make_unique<ScreenHarness>(QSize(820, 1180));
    root = ui->loadSnippet("TechnicianFrame {}", {{QStringLiteral("workspace"), QVariant::fromValue(&w)}}, imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    root->setProperty("selected", int(TechnicianTabsController::More));
    ui->settle();
    ui->click(shown("morePhotos"));
    ASSERT_TRUE(waitUntil([&] { return shown("technicianPhotos"); }));
    // An empty project means photographs of all sites, which is why one from another site is
    // listed here and must be missing once the page is opened from a site.
    EXPECT_EQ(shown("technicianPhotos")->property("project").toString(), "");
    EXPECT_TRUE(shown("photo-ph-sf-weeds"));

    // Leaving the More tab hides the photographs page opened there. The later search for
    // technicianPhotos can then find only the page opened from the site overview.
    root->setProperty("selected", int(TechnicianTabsController::Today));
    ui->settle();
    QQuickItem *stack = shown("technicianToday");
    ASSERT_TRUE(stack);
    auto *navigation = stack->property("navigation").value<Navigation *>();
    ASSERT_TRUE(navigation);
    // Opens the overview through the Today page's own navigation, so it lands on that tab's stack
    // without depending on a visit or link being in view to click.
    navigation->open(Destination::TechnicianSiteOverview, {{QStringLiteral("project"), kingsPark}});
    ASSERT_TRUE(waitUntil([&] { return shown("siteAddPhoto"); }));
    // The link's own signal: the page may still be sliding in.
    QMetaObject::invokeMethod(shown("siteAddPhoto"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return shown("technicianPhotos"); }));
    EXPECT_EQ(shown("technicianPhotos")->property("project").toString(), kingsPark);
    EXPECT_FALSE(shown("photo-ph-sf-weeds"));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(TechnicianScreens, OnlyAPullShowsTheRefreshIndicatorAndNothingMoves)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(kingsPark));
    // Kept outside the body because the body runs once per look; it numbers the screenshots so
    // that one look does not overwrite another's.
    int look = 0;
    eachLook("technician-diaries-refresh", w, "TechnicianDiaries {}", [&] {
        QQuickItem *record = shown("recordVisit");
        ASSERT_TRUE(record);
        // The button's place in the scene is the measure for "nothing moves". Any indicator that
        // took up room above it would shift this point.
        const QPointF at = record->mapToScene(QPointF(0, 0));
        EXPECT_FALSE(shown("refreshIndicator"));
        // The workspace's own refresh, hanging until the test lets it answer,
        // shows nothing and moves nothing.
        auto gate = std::make_shared<standin::ReleaseGate>();
        service->scriptReply(QStringLiteral("/api/worker"), {.gate = gate});
        // Started without runTask, which would wait for the end and never return while the gate
        // holds back the reply. The checks need the refresh to be still under way.
        auto background = w.refresh();
        ASSERT_TRUE(waitUntil([&] { return w.refreshing(); }));
        ui->settle();
        EXPECT_FALSE(shown("refreshIndicator"));
        EXPECT_EQ(record->mapToScene(QPointF(0, 0)), at);
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return !w.refreshing(); }));

        // A pull shows the indicator over the content until its refresh returns.
        gate = std::make_shared<standin::ReleaseGate>();
        // A gate stays open once opened, so the pull needs a fresh one to be held back in its
        // turn.
        service->scriptReply(QStringLiteral("/api/worker"), {.gate = gate});
        auto *pull = shown("technicianDiaries")->property("model").value<TechnicianDiariesController *>()->pull();
        pull->run();
        ASSERT_TRUE(waitUntil([&] { return w.refreshing(); }));
        ui->settle();
        EXPECT_TRUE(shown("refreshIndicator"));
        EXPECT_EQ(record->mapToScene(QPointF(0, 0)), at);
        EXPECT_EQ(ui->layoutFaults(), "");
        // Once the indicator has faded in.
        waitUntil([&] { return shown("refreshIndicator")->property("contentItem").value<QQuickItem *>()->opacity() == 1; });
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("technician-diaries-pulled-%1").arg(++look)).isEmpty());
        gate->open();
        // Waits on the pull, not on the workspace's refreshing flag, because the indicator belongs
        // to the pull and may go only when that has ended.
        ASSERT_TRUE(waitUntil([&] { return !pull->running(); }));
        ui->settle();
        EXPECT_FALSE(shown("refreshIndicator"));
        EXPECT_EQ(record->mapToScene(QPointF(0, 0)), at);
    });
    service->clearScripts();
}

TEST_F(TechnicianScreens, ThePhotoTargetMenuShowsItsEntriesWhole)
{
    TechnicianWorkspace &w = logInWithPacket();
    eachLook("technician-photos-target-menu", w, "TechnicianPhotos {}", [&] {
        auto *photos = root->property("model").value<TechnicianPhotosController *>();
        ASSERT_TRUE(photos);
        ui->click(shown("photoTarget"));
        ui->settle();
        int entries = 0;
        for (const QVariant &choice : photos->targetChoices()) {
            const QString id = choice.toMap().value(QStringLiteral("id")).toString();
            QQuickItem *entry = ui->findShown(QStringLiteral("choice:") + id);
            ASSERT_TRUE(entry) << id.toStdString();
            auto *label = entry->property("contentItem").value<QQuickItem *>();
            // An invalid variant reads as false, so without this test an entry drawn by something
            // with no truncated property would pass the next check unnoticed.
            ASSERT_TRUE(label && label->property("truncated").isValid()) << "the entry is drawn by a text";
            EXPECT_FALSE(label->property("truncated").toBool()) << entry->property("text").toString().toStdString();
            ++entries;
        }
        // Makes sure the loop had entries to look at; with an empty list of choices every check
        // above would be skipped and the test would pass.
        EXPECT_GT(entries, 2);
    });
}

/*
 * Draws the report, analytics and plant import screens in several looks and checks what is on
 * them. Each test signs in a member, loads one QML view through show(), brings its controller into
 * the wanted state and calls drawEveryStyle, which repeats the checks under each theme, text size
 * and window size. Controllers are driven from C++, while the results are read from the QML items
 * by objectName. The harness holds the loaded items, and they refer to the workspace, so it has to
 * go first at the end of a test.
 */
#include "registers/reports/analytics_view_controller.h"
#include "registers/reports/plant_import_controller.h"
#include "registers/reports/reports_view_controller.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QQuickItem>
#include <functional>

namespace {

// Each suffix ends a screenshot's name and so must be unique. Only the last look sets a window;
// the others take the view's own size through windowOr.
constexpr ScreenLook styles[] = {
    {"light", Theme::Light, Theme::Large},
    {"dark", Theme::Dark, Theme::Large},
    {"large-text", Theme::Light, Theme::Accessibility3},
    {"small-window", Theme::Light, Theme::Accessibility5, smallWindow},
};

// The reports, performance and import screens over the sample company.
class ReportsScreen : public WorkspaceTest {
public:
    QQuickItem *shown(const char *name) const { return ui->findShown(QString::fromUtf8(name)); }
    // A missing item gives a text that names it, so a failed comparison says what was absent and
    // no null pointer is read.
    std::string textOf(const char *name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString().toStdString() : std::string("<not shown> ") + name;
    }
    Workspace &member(const char *email)
    {
        clock = QDateTime::currentDateTimeUtc();
        return signIn(QString::fromUtf8(email));
    }
    // Wraps the view in a host item that receives the workspace and exposes the view's model,
    // which is how the C++ side gets hold of the controller. `properties` is pasted into the
    // view's body as QML. The result is null if loading fails or the model is of another class, so
    // callers assert it before use.
    template<class Controller>
    Controller *show(Workspace &w, const QByteArray &type, const QByteArray &properties = {})
    {
        root = ui->loadSnippet("Item { id: host; property Workspace workspace\n"
                               "readonly property var model: screen.model\n"
                               "Navigation { id: nav }\n"
                               + type + " { id: screen; anchors.fill: parent; workspace: host.workspace; navigation: nav\n"
                               + properties + " } }",
                               {{"workspace", QVariant::fromValue<QObject *>(&w)}},
                               "import Pellard.Workspace\nimport Pellard.Reports");
        EXPECT_TRUE(root) << ui->errors().toStdString();
        return root ? qobject_cast<Controller *>(root->property("model").value<QObject *>()) : nullptr;
    }
    // The check runs after the layout has settled, once for each look, so it must hold in all of
    // them and must not change the state. Only the window size is put back at the end; the theme
    // keeps the last look until the next call sets its own.
    void drawEveryStyle(const char *name, const std::function<void()> &check = {})
    {
        const QSize own = ui->view()->size();
        for (const ScreenLook &style : styles) {
            ui->theme()->setColorScheme(style.scheme);
            ui->theme()->setTextSize(style.size);
            ui->view()->resize(style.windowOr(own));
            ui->settle();
            if (check)
                check();
            EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("%1-%2").arg(QLatin1String(name), QLatin1String(style.suffix))).isEmpty());
            EXPECT_EQ(ui->layoutFaults(), "") << name << " " << style.suffix;
        }
        ui->view()->resize(own);
        // Warnings are read once, after the last look, so one raised under any of them fails the
        // test.
        EXPECT_EQ(ui->warningText(), "") << name;
    }
    // The items below `item` whose objectName is `name`, delegates included.
    static QList<QQuickItem *> named(QQuickItem *item, const char *name)
    {
        QList<QQuickItem *> found;
        // This follows the visual tree, because delegates are visual children and need not be
        // QObject children of the view. `item` itself is not tested.
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == QLatin1String(name))
                found.append(child);
            found += named(child, name);
        }
        return found;
    }
    // Counts hidden items as well, since named() does not look at visibility; use shown() to ask
    // whether something can be seen. A screen must have been loaded, as root is null before that.
    qsizetype count(const char *name) const { return named(root, name).size(); }
    // Opens every closed group whose objectName is `name`.
    void expandAll(const char *name)
    {
        for (QQuickItem *item : named(root, name))
            item->setProperty("expanded", true);
        // Opening a group changes the layout, so it has to settle before anything is measured or
        // drawn.
        ui->settle();
    }

protected:
    void TearDown() override
    {
        // The QML items hold a pointer to the workspace, so the harness is destroyed before the
        // base fixture ends. root must not be used after this.
        ui.reset();
        WorkspaceTest::TearDown();
    }

    std::unique_ptr<ScreenHarness> ui = std::make_unique<ScreenHarness>(QSize(900, 1400));
    QQuickItem *root = nullptr;
};

} // namespace

TEST_F(ReportsScreen, ReportTable)
{
    Workspace &w = member("manager@greenline.example");
    w.selectSite("");
    ReportsViewController *reports = show<ReportsViewController>(w, "ReportsView", "report: \"finances\"");
    ASSERT_TRUE(reports);
    EXPECT_EQ(textOf("generateReport"), "Generate report");
    // Opening the screen shows no records; they appear only once the report has been loaded.
    EXPECT_FALSE(shown("reportRecords"));
    reports->loadReport();
    ASSERT_TRUE(waitUntil([&] { return !reports->busy(); }));
    ASSERT_EQ(reports->error(), "");
    // The record groups exist only after the reply has arrived, so they are opened here and not
    // before loading.
    expandAll("reportRecord");
    drawEveryStyle("reports-finances", [this] {
        EXPECT_EQ(ui->findShown("reportRecords")->property("title").toString(), "3 records");
        EXPECT_TRUE(shown("shareCSV"));
        EXPECT_TRUE(shown("sharePDF"));
    });
}

TEST_F(ReportsScreen, ReportWithoutRecords)
{
    Workspace &w = member("supervisor@greenline.example");
    ReportsViewController *reports = show<ReportsViewController>(w, "ReportsView");
    ASSERT_TRUE(reports);
    // A manager has eight choices; a supervisor lacks the finances report.
    EXPECT_EQ(reports->choices().size(), 7);
    // A header with no rows is still a result: the screen says that nothing matches, yet the CSV
    // can be shared.
    service->scriptReply("/api/export", {.status = 200, .body = "Date,Site\n", .contentType = "text/csv"});
    reports->loadReport();
    ASSERT_TRUE(waitUntil([&] { return !reports->busy(); }));
    drawEveryStyle("reports-empty", [this] {
        EXPECT_EQ(textOf("noReportRecords"), "No records match these dates and site.");
        EXPECT_TRUE(shown("shareCSV"));
    });
}

TEST_F(ReportsScreen, AnalyticsChartsOfAManager)
{
    Workspace &w = member("manager@greenline.example");
    // An empty site means all sites, which gives the three bars and three cost groups counted
    // below.
    w.selectSite("");
    AnalyticsViewController *analytics = show<AnalyticsViewController>(w, "AnalyticsView");
    ASSERT_TRUE(analytics);
    expandAll("siteCosts");
    drawEveryStyle("analytics-manager", [&] {
        EXPECT_TRUE(shown("completionChart"));
        EXPECT_TRUE(shown("costChart"));
        EXPECT_FALSE(shown("noProjects"));
        EXPECT_EQ(count("completionBar"), 3);
        EXPECT_EQ(count("costGroup"), 3);
    });
}

// With no sites there is nothing to chart: the line says so, and no empty
// scale or cost chart is drawn.
TEST_F(ReportsScreen, AnalyticsWithoutSitesDrawsNoChart)
{
    Workspace &w = member("manager@greenline.example");
    // The member is still a manager, so the cost section is absent for want of sites and not
    // because of the role.
    WorkspaceTestAccess::setData(w, fixture::object(R"({"projects":[],"tasks":[]})"));
    ASSERT_TRUE(show<AnalyticsViewController>(w, "AnalyticsView"));
    drawEveryStyle("analytics-empty", [&] {
        EXPECT_EQ(textOf("noProjects"), "No project records yet.");
        EXPECT_FALSE(shown("completionChart"));
        EXPECT_FALSE(shown("recordedCosts"));
    });
}

TEST_F(ReportsScreen, AnalyticsOfASupervisorShowsNoCosts)
{
    Workspace &w = member("supervisor@greenline.example");
    w.selectSite("p-kings-park");
    ASSERT_TRUE(show<AnalyticsViewController>(w, "AnalyticsView"));
    expandAll("taskPerformance");
    drawEveryStyle("analytics-supervisor", [&] {
        EXPECT_TRUE(shown("completionChart"));
        // The selected site does have a completion chart, so here it is the role that keeps the
        // costs away.
        EXPECT_FALSE(shown("recordedCosts"));
        EXPECT_TRUE(shown("productivityReport"));
    });
}

TEST_F(ReportsScreen, PlantImportReview)
{
    Workspace &w = member("manager@greenline.example");
    w.selectSite("p-kings-park");
    PlantImportViewController *importer = show<PlantImportViewController>(w, "PlantImportView");
    ASSERT_TRUE(importer);
    EXPECT_FALSE(shown("importReviewedBatches"));
    // A file with a faulty row lists nothing: no count, no import.
    importer->readBytes("botanical,quantity\nEremophila glabra,120\nDianella revoluta\n");
    drawEveryStyle("plant-import-faulty-file", [this] {
        EXPECT_FALSE(shown("batchesReady"));
        EXPECT_FALSE(shown("importReviewedBatches"));
        // count() includes hidden items, so zero means that no line was created at all.
        EXPECT_EQ(count("batchLine"), 0);
    });
    // A faulty file read after a sound one leaves the sound file's batches
    // listed and importable beside its message.
    importer->readBytes("botanical,common,quantity,pot_size\nEremophila glabra,Tar bush,120,140 mm\n"
                        "Dianella revoluta,Blueberry lily,80,tube\nAcacia saligna,Golden wreath wattle,24,200 mm\n");
    importer->readBytes("botanical\n\"unfinished\n");
    // The format help is opened so that its text is covered by the layout check too.
    expandAll("csvFormat");
    drawEveryStyle("plant-import-review", [this] {
        EXPECT_EQ(textOf("batchesReady"), "3 batches ready");
        EXPECT_TRUE(shown("importReviewedBatches"));
        // An item can be visible and still disabled, so being shown does not prove that the
        // batches can be imported.
        EXPECT_TRUE(ui->findShown("importReviewedBatches")->isEnabled());
        EXPECT_EQ(count("batchLine"), 3);
    });
}

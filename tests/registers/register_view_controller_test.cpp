/*
 * Checks which records a register lists, in what order and with what words around them, and the
 * picker that narrows registers to one site. The fixture fills a workspace from registerData and
 * controller() attaches a RegisterViewController to it. The chosen site is held by the workspace,
 * where the picker sets it and the registers read it. Several tests change the workspace after a
 * controller is attached and expect the getters to follow without another setter call.
 */
#include "registers/project_scope_picker_controller.h"
#include "registers/register_view_controller.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractItemModelTester>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// The gaps matter: d3 has no site, d4 has neither date nor status, p3 has no time of change, and
// ts1 has no status. p3 also carries a project_id, which must not make the sites register treat it
// as a record of p1.
const char *registerData = R"({
    "projects": [{"id": "p1", "name": "Kings Park", "status": "Active", "updated_at": "2024-05-01T00:00:00Z"},
                 {"id": "p2", "name": "Foreshore", "status": "Planned", "updated_at": "2024-05-03T00:00:00Z"},
                 {"id": "p3", "name": "Hillarys", "status": "Active", "project_id": "p1"}],
    "diaries": [{"id": "d1", "project_id": "p1", "date": "2024-05-02", "status": "Draft"},
                {"id": "d2", "project_id": "p2", "date": "2024-05-10", "status": "Submitted"},
                {"id": "d3", "date": "2024-05-01", "status": "Approved"},
                {"id": "d4", "project_id": "p1", "updated_at": "2024-06-01T08:00:00Z"}],
    "timesheets": [{"id": "ts1", "project_id": "p1"}]
})";

class RegisterViewTest : public WorkspaceTest {
protected:
    Workspace &ready(const char *role = "manager")
    {
        Workspace &w = create();
        Access::setUser(w, user(role));
        Access::setData(w, object(registerData));
        return w;
    }
    std::unique_ptr<RegisterViewController> controller(Workspace &w, const QString &entity, const QString &status = {})
    {
        auto c = std::make_unique<RegisterViewController>();
        // Attached before anything is set, so the model's first filling is checked too; a broken
        // model rule ends the run. There is one tester at a time: making another controller drops
        // the checks on the earlier one's model.
        tester = std::make_unique<QAbstractItemModelTester>(c->records(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        c->setStatus(status);
        c->setEntity(entity);
        c->setWorkspace(&w);
        return c;
    }
    void TearDown() override
    {
        // The tester goes before the base fixture takes down what it owns.
        tester.reset();
        WorkspaceTest::TearDown();
    }
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(RegisterViewTest, ScopeChipsAndOrderOfEachRegister)
{
    struct Case {
        const char *name;
        QString entity;
        QString selected;
        QString status;
        QStringList ids;
        QStringList statuses;
        bool picker;
    };
    // Newest come first, and d4 is placed by its updated_at of 1 June because it has no date,
    // ahead of d2 on 10 May. Statuses are distinct, sorted and taken after the site scope but
    // before the status filter: at p1 "Submitted" disappears because d2 belongs to p2, while
    // filtering by "Draft" keeps all three.
    const Case cases[] = {
        {"sites list every site even with one chosen", "projects", "p3", {}, {"p2", "p1", "p3"}, {"Active", "Planned"}, false},
        {"sites, all sites", "projects", {}, {}, {"p2", "p1", "p3"}, {"Active", "Planned"}, false},
        {"diaries of a site keep those without a site", "diaries", "p1", {}, {"d4", "d1", "d3"}, {"Approved", "Draft"}, true},
        {"diaries, all sites, newest first", "diaries", {}, {}, {"d4", "d2", "d1", "d3"}, {"Approved", "Draft", "Submitted"}, true},
        {"status filter is exact", "diaries", {}, "Draft", {"d1"}, {"Approved", "Draft", "Submitted"}, true},
        {"a status no record has", "diaries", {}, "Closed", {}, {"Approved", "Draft", "Submitted"}, true},
        {"no status at all: no chips", "timesheets", {}, "Draft", {}, {}, true},
    };
    for (const Case &c : cases) {
        Workspace &w = ready();
        w.selectSite(c.selected);
        auto r = controller(w, c.entity, c.status);
        EXPECT_EQ(r->records()->ids(), c.ids) << c.name;
        EXPECT_EQ(r->statuses(), c.statuses) << c.name;
        EXPECT_EQ(r->showsSitePicker(), c.picker) << c.name;
    }
}

TEST_F(RegisterViewTest, TextsAndEmptyStates)
{
    Workspace &w = ready();
    auto sites = controller(w, "projects");
    EXPECT_TRUE(sites->available());
    EXPECT_EQ(sites->title(), "Sites");
    EXPECT_EQ(sites->searchLabel(), "Search sites");
    EXPECT_EQ(sites->headerText(), "3 sites");
    EXPECT_EQ(sites->symbol(), "map");
    EXPECT_FALSE(sites->showsWeeklyReport());

    auto diaries = controller(w, "diaries");
    EXPECT_EQ(diaries->title(), "Site diaries");
    EXPECT_TRUE(diaries->showsWeeklyReport());
    // An active search changes the empty text: "No matching records" here, against "No site
    // diaries yet" further down, where the search is clear and the data is gone.
    diaries->setSearch("zzz");
    EXPECT_EQ(diaries->headerText(), "0 site diaries");
    EXPECT_EQ(diaries->emptyTitle(), "No matching records");
    diaries->setSearch("");
    EXPECT_EQ(diaries->headerText(), "4 site diaries");
    EXPECT_EQ(controller(w, "diaries", "Draft")->headerText(), "1 site diaries") << "the same words for one record";

    // Both controllers stay attached while the data is replaced. The new data has no diaries key
    // at all, which must read as an empty register.
    Access::setData(w, object(R"({"projects": []})"));
    EXPECT_EQ(sites->emptyTitle(), "No sites yet");
    EXPECT_EQ(sites->headerText(), "0 sites");
    EXPECT_FALSE(diaries->showsSitePicker()) << "no site to choose";
    EXPECT_EQ(diaries->emptyTitle(), "No site diaries yet");

    auto unknown = controller(w, "gardens");
    EXPECT_FALSE(unknown->available());
    EXPECT_EQ(unknown->title(), "Records");
    EXPECT_FALSE(unknown->canAdd());
}

TEST_F(RegisterViewTest, AddFollowsWritePermissionAndPresetsTheSite)
{
    struct Case {
        const char *role;
        QString entity;
        bool online;
        bool canAdd;
    };
    // Supervisors may add diaries but not sites, and being offline takes away even what the role
    // allows.
    const Case cases[] = {
        {"manager", "projects", true, true},  {"supervisor", "projects", true, false},
        {"supervisor", "diaries", true, true}, {"viewer", "diaries", true, false},
        {"supervisor", "diaries", false, false}, {"admin", "expenses", true, true},
    };
    for (const Case &c : cases) {
        Workspace &w = ready(c.role);
        Access::setOnline(w, c.online);
        auto r = controller(w, c.entity);
        EXPECT_EQ(r->canAdd(), c.canAdd) << c.role << " " << c.entity.toStdString();
    }
    Workspace &w = ready();
    auto r = controller(w, "diaries");
    // The project is an empty string rather than unset, so the form can tell "no site" from
    // "nothing preset".
    EXPECT_EQ(r->addDestination().project, QString("")) << "all sites still presets the site, as none";
    EXPECT_EQ(r->addDestination().identity(), "diariesnew");
    w.selectSite("p2");
    EXPECT_EQ(r->addDestination().project, QString("p2"));
    // No row means a new record, which also shows in the identity, the entity followed by "new".
    EXPECT_FALSE(r->addDestination().row.has_value());
    Access::setUser(w, std::nullopt);
    EXPECT_FALSE(r->canAdd()) << "signed out";
}

TEST_F(RegisterViewTest, ScopePickerNamesTheChoiceAndChoosesThroughTheWorkspace)
{
    Workspace &w = ready();
    // Two sites share a name, so a choice has to go by id; the numeric id 2 is listed and chosen
    // as the text "2".
    Access::setData(w, object(R"({"projects": [{"id": "p1", "name": "Twin"}, {"id": 2, "name": "Twin"}, {"id": "p3"}]})"));
    ProjectScopePickerController picker;
    // Declared after the picker and so destroyed before it, while the model it watches still
    // exists.
    QAbstractItemModelTester tester(picker.sites(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    picker.setWorkspace(&w);
    EXPECT_EQ(picker.selectedName(), "All sites");
    EXPECT_EQ(picker.sites()->ids(), QStringList({"p1", "2", "p3"}));
    picker.choose("2");
    EXPECT_EQ(w.selectedProject(), "2");
    EXPECT_EQ(picker.selectedName(), "Twin");
    picker.choose("p3");
    EXPECT_EQ(picker.selectedName(), "p3") << "a site without a name is listed by its id";
    // A chosen id that matches no listed site is shown as "All sites", the same words as for no
    // choice.
    w.selectSite("gone");
    EXPECT_EQ(picker.selectedName(), "All sites");
    picker.choose("");
    EXPECT_EQ(w.selectedProject(), "");
}

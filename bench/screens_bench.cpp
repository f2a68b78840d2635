#include "bench_screen.h"
#include "bench_support.h"
#include "bench_workspace.h"
#include "editor/record_editor.h"
#include "editor/record_field_model.h"
#include "foundation/model/workspace_user.h"
#include "foundation/storage/draft_vault.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "registers/record_detail.h"
#include "registers/register_view_controller.h"
#include "registers/today_view_controller.h"
#include "support/test_support.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/record_list_model.h"
#include "workspace/workspace.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// The QML modules the three screens are made of.
Q_IMPORT_QML_PLUGIN(Pellard_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellard_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Pellard_PhotosPlugin)
Q_IMPORT_QML_PLUGIN(Pellard_RegistersPlugin)

// The screens a member opens first, over a big company's years of data:
// Today, the tasks register, a diary's record page and the record editor (a
// new timesheet, an existing diary), each built over a workspace of 1,000,
// 5,000 or 10,000 tasks with a fifth as many diaries and timesheets, a tenth
// as many inspections and defects, and a work activity per diary. Each screen
// is timed against its peer, the workspace's read of the tasks alone
// (bench_support.h), and the sizes show how it grows. Today, the registers of
// the daily work and of timesheets and the record page are also opened and
// drawn whole, a fresh screen each time, QML included (offscreen, by the
// software renderer): timed to their first frame, against the same screen
// over a small company, so the ratio says what the company's size costs.
//
//   build-bench/bench/screens_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

struct WorkspaceTestAccess {
    static void applySyncResponse(Workspace &w, const SyncResponse &sync) { w.applySyncResponse(sync); }
    static SyncResponse readSyncReply(const Workspace &w, const QByteArray &body) { return w.readSyncReply(body); }
};

namespace {

constexpr int siteCount = 40;
constexpr int employeeCount = 60;

const char *const verbs[] = {"Mulch", "Prune", "Edge", "Mow", "Plant", "Weed", "Irrigate", "Inspect", "Fertilise", "Rake"};
const char *const taskStatuses[] = {"Open", "In progress", "Blocked", "Completed"};

QString day(int index)
{
    return QDate(2021, 5, 1).addDays(index % 1095).toString(Qt::ISODate);
}

QString site(int i)
{
    return QStringLiteral("p%1").arg(i % siteCount);
}

QString employee(int i)
{
    return QStringLiteral("e%1").arg(i % employeeCount);
}

QJsonObject companyData(int tasks)
{
    QJsonArray sites;
    for (int i = 0; i < siteCount; ++i)
        sites.append(Record{{"id", site(i)}, {"name", QStringLiteral("Reserve %1").arg(i)}, {"address", "1 Park Rd"}});
    QJsonArray employees;
    for (int i = 0; i < employeeCount; ++i)
        employees.append(Record{{"id", employee(i)}, {"name", QStringLiteral("Crew member %1").arg(i)}});
    QJsonArray taskList;
    for (int i = 0; i < tasks; ++i) {
        const QString title = QStringLiteral("%1 bed %2").arg(QLatin1String(verbs[i % 10])).arg(i + 1);
        taskList.append(Record{{"id", QStringLiteral("t%1").arg(i)}, {"project_id", site(i)}, {"title", title},
                               {"name", title}, {"status", QLatin1String(taskStatuses[i % 4])},
                               {"start_date", day(i * 3)}, {"due_date", day(i * 7)}, {"unit", "m²"},
                               {"updated_at", day(i * 7) + QStringLiteral("T01:00:00Z")}});
    }
    QJsonArray diaries;
    QJsonArray timesheets;
    QJsonArray activities;
    for (int i = 0; i < tasks / 5; ++i) {
        const QString diary = QStringLiteral("d%1").arg(i);
        diaries.append(Record{{"id", diary}, {"project_id", site(i)}, {"date", day(i)},
                              {"summary", QStringLiteral("Routine maintenance %1.").arg(i)},
                              {"status", i % 3 ? "Approved" : "Draft"}, {"supervisor", "Sienna Cole"}});
        timesheets.append(Record{{"id", QStringLiteral("ts%1").arg(i)}, {"project_id", site(i)}, {"diary_id", diary},
                                 {"employee_id", employee(i)}, {"date", day(i)}, {"start_time", "07:00"},
                                 {"finish_time", "15:30"}, {"break_minutes", 30}, {"work_hours", 8}});
        activities.append(Record{{"id", QStringLiteral("a%1").arg(i)}, {"diary_id", diary},
                                 {"task_id", QStringLiteral("t%1").arg(i * 5)}, {"quantity", 12}, {"hours", 3}});
    }
    QJsonArray inspections;
    QJsonArray defects;
    for (int i = 0; i < tasks / 10; ++i) {
        inspections.append(Record{{"id", QStringLiteral("i%1").arg(i)}, {"project_id", site(i)}, {"date", day(i * 2)},
                                  {"status", "Completed"}, {"title", QStringLiteral("Playground check %1").arg(i)}});
        defects.append(Record{{"id", QStringLiteral("df%1").arg(i)}, {"project_id", site(i)},
                              {"title", QStringLiteral("Broken sprinkler %1").arg(i)}, {"status", "Open"}});
    }
    return QJsonObject{{"projects", sites},         {"employees", employees},     {"tasks", taskList},
                       {"diaries", diaries},        {"timesheets", timesheets},   {"activities", activities},
                       {"inspections", inspections}, {"defects", defects}};
}

// A manager's workspace holding the company, with no site chosen. The
// device keeps no copy of the company's records (only downloaded sites), so
// a signed-in start holds them as its first sync leaves them: the sync
// reply is read and taken in here the same way.
class Fixture : public BenchWorkspace {
public:
    explicit Fixture(int tasks)
    {
        const WorkspaceUser manager{"u1", "Ana", "ana@example.com", "manager", "c1", "Green Co", 0};
        const QJsonObject reply{{"changed", true}, {"revision", "r1"}, {"user", manager.toJSON()}, {"data", companyData(tasks)}};
        const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        WorkspaceTestAccess::applySyncResponse(workspace(), WorkspaceTestAccess::readSyncReply(workspace(), body));
    }
    // The peer: the tasks as the register reads them.
    void readTasks() { benchmark::DoNotOptimize(workspace().records(QStringLiteral("tasks"), true)); }
};

// Today opened: its lists of due tasks, today's visits and draft diaries.
void TodayOpens(benchmark::State &state)
{
    Fixture fixture(benchSize(state.range(0)));
    int shown = 0;
    compare(
        state,
        [&] {
            TodayViewController today;
            today.setWorkspace(&fixture.workspace());
            shown = today.dueTasks()->count() + today.draftDiaries()->count();
        },
        [&] { fixture.readTasks(); });
    if (shown == 0)
        state.SkipWithError("Today showed no work");
}

// The tasks register opened, newest first.
void RegisterOpens(benchmark::State &state)
{
    const int tasks = benchSize(state.range(0));
    Fixture fixture(tasks);
    int shown = 0;
    compare(
        state,
        [&] {
            RegisterViewController view;
            view.setEntity(QStringLiteral("tasks"));
            view.setWorkspace(&fixture.workspace());
            shown = view.records()->count();
        },
        [&] { fixture.readTasks(); });
    if (shown != tasks)
        state.SkipWithError("the register did not list every task");
}

// A diary's record page opened: its details, attendance and work completed.
void RecordPageOpens(benchmark::State &state)
{
    const int tasks = benchSize(state.range(0));
    Fixture fixture(tasks);
    const QString diary = QStringLiteral("d%1").arg(tasks / 10);
    bool found = false;
    compare(
        state,
        [&] {
            RecordDetailController page;
            page.setEntity(QStringLiteral("diaries"));
            page.setRecordId(diary);
            page.setWorkspace(&fixture.workspace());
            found = page.found();
        },
        [&] { fixture.readTasks(); });
    if (!found)
        state.SkipWithError("the diary was not found");
}

// A record editor opened over the device's draft folder: its fields with
// their choices (a timesheet chooses its task and site among the company's)
// and, for an existing diary, its crew and work.
void EditorOpens(benchmark::State &state, const QString &entity, bool existing)
{
    const int tasks = benchSize(state.range(0));
    Fixture fixture(tasks);
    EditorDestination destination = EditorDestination::newRecord(entity, QStringLiteral("p1"));
    if (existing) {
        const std::optional<Record> row = fixture.workspace().record(entity, QStringLiteral("d%1").arg(tasks / 10));
        if (!row) {
            state.SkipWithError("the record was not found");
            return;
        }
        destination = EditorDestination::edit(entity, *row);
    }
    QTemporaryDir drafts;
    const auto vault = std::make_shared<DraftVault>(drafts.path());
    int fields = 0;
    compare(
        state,
        [&] {
            RecordEditor editor;
            editor.setVault(vault);
            editor.setWorkspace(&fixture.workspace());
            editor.setDestination(destination);
            runTask(editor.loadEditorState());
            fields = editor.fields()->rowCount();
        },
        [&] { fixture.readTasks(); });
    if (fields == 0)
        state.SkipWithError("the editor showed no field");
}

void TimesheetEditorOpens(benchmark::State &state)
{
    EditorOpens(state, QStringLiteral("timesheets"), false);
}

void DiaryEditorOpens(benchmark::State &state)
{
    EditorOpens(state, QStringLiteral("diaries"), true);
}

// The size of the company the drawn screens' peers show.
constexpr int smallCompany = 100;

// A screen of the registers in a navigation stack's place: `type` with the
// further `properties`, over the workspace given to open().
class Screen : public BenchScreen {
public:
    Screen(Workspace &workspace, const QByteArray &type, const QByteArray &properties = {})
        : BenchScreen(workspace,
                      "import QtQuick\nimport Pellard.Ui\nimport Pellard.Workspace\nimport Pellard.Registers\n"
                      "Item { id: host; property Workspace workspace\nproperty Navigation nav: Navigation {}\n"
                          + type + " { anchors.fill: parent; workspace: host.workspace; navigation: host.nav\n" + properties
                          + " } }")
    {
    }
};

// A screen opened and drawn over the big company against the same screen
// over a small one; `shown` names an item the screen shows once it holds
// the company's work.
void ScreenOpens(benchmark::State &state, const QByteArray &type, const QByteArray &properties, const char *shown)
{
    Fixture fixture(benchSize(state.range(0)));
    Fixture small(benchSmoke() ? benchSize(smallCompany) : smallCompany);
    Screen screen(fixture.workspace(), type, properties);
    Screen peer(small.workspace(), type, properties);
    if (!compareOpening(state, screen, peer))
        return;
    screen.open();
    const QQuickItem *item = screen.find(QString::fromLatin1(shown));
    if (!item || !item->isVisible())
        state.SkipWithError(qPrintable(QStringLiteral("the screen did not show %1").arg(QLatin1String(shown))));
}

void TodayScreen(benchmark::State &state)
{
    ScreenOpens(state, "TodayView", {}, "todayDate");
}

// A register Today opens, of the module named.
void RegisterScreen(benchmark::State &state, const char *module)
{
    ScreenOpens(state, "RegisterView", QByteArray("entity: \"") + module + "\"", "registerList");
}

void RecordPageScreen(benchmark::State &state)
{
    // The same diary in both companies: the first one.
    ScreenOpens(state, "RecordDetail", "entity: \"diaries\"; recordId: \"d1\"", "recordHeader");
}

} // namespace

BENCHMARK(TodayOpens)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RegisterOpens)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RecordPageOpens)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(TimesheetEditorOpens)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(DiaryEditorOpens)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(TodayScreen)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(RegisterScreen, tasks, "tasks")->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(RegisterScreen, diaries, "diaries")->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(RegisterScreen, inspections, "inspections")->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(RegisterScreen, defects, "defects")->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(RegisterScreen, timesheets, "timesheets")->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RecordPageScreen)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

/*
 * Tests a list model that shows one module's records from a workspace. Each workspace test creates
 * a workspace, sets a user, loads JSON as data, attaches a model and compares its ids with a
 * literal list or with a second reading of the same data. A change log turns the model's row
 * signals into text, so the tests also check how a change was announced, and counts of parsed
 * records check what work it took. Later steps of a test usually start from the state the earlier
 * ones left, so their order matters. A few tests cover the order rule and the role's hidden fields
 * directly.
 */
#include "workspace/field_access.h"
#include "workspace/record_list_model.h"
#include "workspace_fixture.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// Every structural signal of a model, in order, as text.
class ChangeLog : public QObject {
public:
    // The log is the context object of each connection, so Qt drops the connections when the log
    // or the model is destroyed. Parent indexes are ignored, which suits a flat list. Layout
    // changes are not recorded, and one test relies on that.
    explicit ChangeLog(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { log << QStringLiteral("insert %1-%2").arg(first).arg(last); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { log << QStringLiteral("remove %1-%2").arg(first).arg(last); });
        // The destination is the row the moved one is put in front of, counted before the move, as
        // Qt defines it. Moving the first of three rows to the end therefore reads "move 0>3", not
        // "move 0>2".
        connect(model, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
            log << QStringLiteral("move %1>%2").arg(first).arg(to);
        });
        // Only the first row of the changed range is written, so a signal covering rows 1 to 3
        // would read "change 1" just like a single row.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &) { log << QStringLiteral("change %1").arg(from.row()); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
    }
    // Hands over the entries and leaves the log empty, so the next call returns only what happened
    // in between. Calling it for its effect alone discards the signals of the setup.
    QStringList take() { return std::exchange(log, {}); }
    QStringList log;
};

class RecordListModelTest : public WorkspaceTest {
protected:
    // A model of the module over the workspace, watched by the model tester
    // from before it is wired.
    std::unique_ptr<RecordListModel> watched(Workspace &w, const QString &module, bool scoped = false)
    {
        auto model = std::make_unique<RecordListModel>();
        // In fatal mode a breach of Qt's model rules, such as a row count that disagrees with the
        // signals, ends the test program at once instead of adding a failed expectation.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        log = std::make_unique<ChangeLog>(model.get());
        model->setScoped(scoped);
        model->setModule(module);
        model->setWorkspace(&w);
        // Filling the model for the first time may emit signals too. They are dropped here, so a
        // test's first look at the log shows only its own steps.
        log->take();
        return model;
    }
    // The models are locals of the test bodies, so they are already destroyed when this runs. The
    // two helpers are released before the base class takes down its own state.
    void TearDown() override
    {
        log.reset();
        tester.reset();
        WorkspaceTest::TearDown();
    }
    // Both helpers serve one model at a time: each call of watched() replaces them, so the log
    // belongs to the model watched last.
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ChangeLog> log;
};

} // namespace

TEST_F(RecordListModelTest, SyncChangesArriveAsRowChangesNotResets)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(R"({"tasks":[{"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"c","name":"C"}]})"));
    auto model = watched(w, "tasks");
    ASSERT_EQ(model->ids(), QStringList({"a", "b", "c"}));

    // The steps build on one another: each data set is compared with the one before it, so the
    // expected signals hold only in this order. Moving or removing a step changes what the next
    // one must report.
    struct Step {
        const char *name;
        const char *data;
        QStringList ids;
        QStringList signals_;
    };
    // Row numbers are those at the moment of each signal. With a, b, c held, n goes in at 1, and z
    // then lands at 4 because n already counts. Later n and b are neighbours and leave as one
    // range, 1-2. In the repeated ids step a and c go, z stays, and two rows enter before it,
    // since the number 7 and the text "7" both give the id "7".
    const Step steps[] = {
        {"unchanged data", R"({"tasks":[{"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"c","name":"C"}],"x":1})",
         {"a", "b", "c"}, {}},
        {"one record edited", R"({"tasks":[{"id":"a","name":"A"},{"id":"b","name":"B2"},{"id":"c","name":"C"}]})",
         {"a", "b", "c"}, {"change 1"}},
        {"one inserted in the middle, one appended",
         R"({"tasks":[{"id":"a","name":"A"},{"id":"n","name":"N"},{"id":"b","name":"B2"},{"id":"c","name":"C"},{"id":"z"}]})",
         {"a", "n", "b", "c", "z"}, {"insert 1-1", "insert 4-4"}},
        {"two removed", R"({"tasks":[{"id":"a","name":"A"},{"id":"c","name":"C"},{"id":"z"}]})",
         {"a", "c", "z"}, {"remove 1-2"}},
        {"reordered and edited", R"({"tasks":[{"id":"z"},{"id":"a","name":"A1"},{"id":"c","name":"C"}]})",
         {"z", "a", "c"}, {"move 2>0", "change 1"}},
        {"the first moved to the end", R"({"tasks":[{"id":"a","name":"A1"},{"id":"c","name":"C"},{"id":"z"}]})",
         {"a", "c", "z"}, {"move 0>3"}},
        {"repeated and numeric ids", R"({"tasks":[{"id":7},{"id":"7"},{"id":"z"}]})",
         {"7", "7", "z"}, {"remove 0-1", "insert 0-1"}},
        {"dataset gone", R"({})", {}, {"remove 0-2"}},
    };
    for (const Step &step : steps) {
        Access::setData(w, object(step.data));
        // The ids are checked apart from the signals, because a correct end state could still have
        // been announced wrongly, and correct signals could leave wrong rows.
        EXPECT_EQ(model->ids(), step.ids) << step.name;
        EXPECT_EQ(log->take(), step.signals_) << step.name;
    }
}

// Many rows out of place are reordered in one layout change, which keeps the
// views' rows (persistent indexes) on their records; an unchanged record keeps
// its searched text, and a renamed site or an edited record is searched anew.
TEST_F(RecordListModelTest, LargeReordersAndSearchTextsAcrossSyncs)
{
    // Builds 100 tasks t0 to t99 at one site, in rising or falling order. Only t99 takes its name
    // from the argument, so a caller can vary the order, the site's name and one record
    // independently.
    const auto tasks = [](bool reversed, const QString &site, const QString &lastName) {
        QJsonArray list;
        for (int i = 0; i < 100; ++i) {
            const int n = reversed ? 99 - i : i;
            list.append(QJsonObject{{"id", QStringLiteral("t%1").arg(n)},
                                    {"name", n == 99 ? lastName : QStringLiteral("Task %1").arg(n)},
                                    {"project_id", "p1"}});
        }
        return QJsonObject{{"projects", QJsonArray{QJsonObject{{"id", "p1"}, {"name", site}}}}, {"tasks", list}};
    };
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, tasks(false, "Kings Park", "Task 99"));
    auto model = watched(w, "tasks");
    // These indexes stand for a view's selection: they are taken on t0 at row 0 and t9 at row 9,
    // and must still point to those records after the reversal, at rows 99 and 90.
    const QPersistentModelIndex first = model->index(0);
    const QPersistentModelIndex tenth = model->index(9);

    // Same records, same texts, only reversed, so nothing but the order can cause a signal here.
    Access::setData(w, tasks(true, "Kings Park", "Task 99"));
    EXPECT_EQ(model->ids().first(), "t99");
    EXPECT_EQ(model->ids().last(), "t0");
    // The log does not listen to layout signals, so an empty log rules out row signals and a
    // reset, while the ids checked above show that the order did change.
    EXPECT_EQ(log->take(), QStringList()) << "a layout change, no row signals and no reset";
    EXPECT_EQ(first.data(RecordListModel::IdRole), "t0");
    EXPECT_EQ(first.row(), 99);
    EXPECT_EQ(tenth.data(RecordListModel::IdRole), "t9");

    // No task name contains "kings", so all 100 rows match through the title of their site alone.
    model->setSearch("kings");
    EXPECT_EQ(model->count(), 100);
    // Changes the site's name and the name of t99 in one sync while the search is active. For the
    // 99 other tasks the record itself is the same as before, so their match can only end because
    // the linked site is looked at again.
    Access::setData(w, tasks(true, "Foreshore", "Kikuyu edge"));
    EXPECT_EQ(model->count(), 0) << "the renamed site is searched anew";
    model->setSearch("kikuyu");
    EXPECT_EQ(model->ids(), QStringList({"t99"})) << "the edited record is searched anew";
}

TEST_F(RecordListModelTest, SiteChoiceAndFiltersNarrowWithoutReset)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(R"({"projects":[{"id":"p1","name":"Kings Park"},{"id":"p2","name":"Foreshore"}],
        "tasks":[{"id":"t1","project_id":"p1","status":"Open"},{"id":"t2","project_id":"p2","status":"Open"},
                 {"id":"t3","status":"Blocked"}]})"));
    // This is the one test with a scoped model, the kind that follows the site chosen in the
    // workspace. The others show every site's records.
    auto model = watched(w, "tasks", true);
    // The spy starts after the first fill, so it counts only the changes made below.
    QSignalSpy counts(model.get(), &RecordListModel::countChanged);

    w.selectSite("p1");
    // t3 has no project_id and stays in the list whichever site is chosen. Only t2, at the other
    // site, leaves, and it held row 1.
    EXPECT_EQ(model->ids(), QStringList({"t1", "t3"}));
    EXPECT_EQ(log->take(), QStringList({"remove 1-1"}));
    model->setStatus("Open");
    EXPECT_EQ(model->ids(), QStringList({"t1"}));
    model->setStatus("Completed");
    EXPECT_EQ(model->ids(), QStringList()) << "a status no record has";
    model->setStatus("");
    model->setSearch("foreshore");
    EXPECT_EQ(model->ids(), QStringList()) << "the site's title is searched, but t2 is not at the chosen site";
    // Clearing the site brings t2 back while the search stays on: site, status and search are
    // separate conditions and a row must pass them all.
    w.selectSite("");
    EXPECT_EQ(model->ids(), QStringList({"t2"}));
    EXPECT_FALSE(log->log.contains("reset"));
    // The count goes 3, 2, 1, 0, 2, 0, 1, which is six changes. The check asks for at least four,
    // so it does not fix the exact number of signals.
    EXPECT_GE(counts.size(), 4);
}

TEST_F(RecordListModelTest, OrdersSortStablyAsTheirRulesSay)
{
    // The records are listed in an order that differs from the expected one, except for ties,
    // whose data order must survive the sort.
    struct Case {
        const char *name;
        RecordListModel::Order order;
        const char *records;
        QStringList ids;
    };
    // In the first case c has no date and is placed by its updated_at in June, ahead of b and a in
    // May, and d with neither comes last. In the second, record 3 leads by its updated_at. "Beta"
    // then precedes "alpha" because a capital B has a lower code than a small a, and 1 and 4 tie
    // completely, so they stay in data order.
    const Case cases[] = {
        {"newest first: date, else updated_at; greater first", RecordListModel::NewestFirst,
         R"([{"id":"a","date":"2024-05-02"},{"id":"b","date":"2024-05-10"},{"id":"c","updated_at":"2024-06-01T08:00:00Z"},
             {"id":"d"}])",
         {"c", "b", "a", "d"}},
        {"newest first: equal dates by updated_at, then title in text order", RecordListModel::NewestFirst,
         R"([{"id":"1","date":"2024-05-02","name":"alpha"},{"id":"2","date":"2024-05-02","name":"Beta"},
             {"id":"3","date":"2024-05-02","updated_at":"2024-05-03T00:00:00Z","name":"zed"},
             {"id":"4","date":"2024-05-02","name":"alpha"}])",
         {"3", "2", "1", "4"}},
        {"due date ascending, undated first, ties keep data order", RecordListModel::DueDateAscending,
         R"([{"id":"a","due_date":"2025-03-10"},{"id":"b","due_date":"2025-03-02"},{"id":"c"},{"id":"d","due_date":"2025-03-02"}])",
         {"c", "b", "d", "a"}},
        {"start time then id; no start time first", RecordListModel::StartTimeAscending,
         R"([{"id":"v2","start_time":"07:30"},{"id":"v9","start_time":"13:00"},{"id":"v1","start_time":"07:30"},{"id":"v5"}])",
         {"v5", "v1", "v2", "v9"}},
        {"source order", RecordListModel::SourceOrder, R"([{"id":"b"},{"id":"a"}])", {"b", "a"}},
    };
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    for (const Case &c : cases) {
        Access::setData(w, QJsonObject{{"tasks", json::parse(c.records)}});
        auto model = watched(w, "tasks");
        // The order is set after the model has read its rows, so this also checks that rows
        // already held are sorted again.
        model->setOrder(c.order);
        EXPECT_EQ(model->ids(), c.ids) << c.name;
    }
}

// The order keys are held as bytes; they must still order every pair of texts
// as the texts compare, beyond ASCII too: accents, other scripts, the private
// use area and the replacement character (which sort after a surrogate pair
// as text, though above it as code points), emoji.
TEST(RecordListModelOrder, KeysOrderTextsAsTextComparisonDoes)
{
    // QString compares UTF-16 units. An emoji begins with a surrogate, for instance 0xD83D, which
    // is below 0xE000, so it sorts before the private use character, although its code point
    // 0x1F600 is larger. Keys in plain UTF-8 byte order would put that pair the other way round.
    const QStringList texts = {
        "", "a", "ab", "B", "a b", QString::fromUtf8("é"), QString::fromUtf8("ÿ"), QString::fromUtf8("Ā"),
        QString::fromUtf8("ab中"), QString::fromUtf8("中"), QString(QChar(0xE000)), QString(QChar(0xFFFD)),
        QString::fromUtf8("😀"), QString::fromUtf8("a😀"), QString::fromUtf8("aï¿½"), QStringLiteral("a߿"),
        QStringLiteral("aࠀ"),
    };
    // Every text meets every other in both directions and also itself. For equal texts the answer
    // must be false, as a sort needs a strict order.
    for (const QString &a : texts)
        for (const QString &b : texts) {
            // The due date is compared as plain text and need not be a date, which lets any text
            // be tried as a key.
            EXPECT_EQ(RecordListModel::before(RecordListModel::DueDateAscending, Record{{"due_date", a}},
                                              Record{{"due_date", b}}),
                      a < b)
                << qPrintable(a) << " / " << qPrintable(b);
            // The newest first order compares the title last, ascending (a
            // record with no name is titled otherwise, hence the "x").
            EXPECT_EQ(RecordListModel::before(RecordListModel::NewestFirst, Record{{"date", "2025-01-01"}, {"name", "x" + a}},
                                              Record{{"date", "2025-01-01"}, {"name", "x" + b}}),
                      a < b)
                << qPrintable(a) << " / " << qPrintable(b);
        }
}

// A sorted register followed through syncs shows, after each, what a register
// opened fresh on the same data shows; records edited in place are told as
// changes of their rows, and one whose order changed moves.
TEST_F(RecordListModelTest, SortedRegisterAcrossSyncsMatchesAFreshRead)
{
    // As in the first sync test, each step follows from the one before. The register is sorted by
    // due date here, so a row's place differs from its record's place in the data.
    struct Step {
        const char *name;
        const char *tasks;
        QStringList signals_;
    };
    // The first data shows as d, c, a, b, with the undated d on top. Giving c a later date moves
    // it from 1 to the end and reports its change at its new row 3. When the ties are reversed, d,
    // a, b, c becomes d, a, c, b and then d, c, b, a, hence the moves 2>4 and 1>4. In the last
    // step one c row goes, e enters at 1, and the c that stays, now at row 2, changes from n 5 to
    // n 1.
    const Step steps[] = {
        {"unchanged", R"([{"id":"a","due_date":"2025-03-02","n":1},{"id":"b","due_date":"2025-03-02"},{"id":"c","due_date":"2025-03-01"},{"id":"d"}])",
         {}},
        {"one edited in place, same place in the order",
         R"([{"id":"a","due_date":"2025-03-02","n":2},{"id":"b","due_date":"2025-03-02"},{"id":"c","due_date":"2025-03-01"},{"id":"d"}])",
         {"change 2"}},
        {"one edited in place moves to the end",
         R"([{"id":"a","due_date":"2025-03-02","n":2},{"id":"b","due_date":"2025-03-02"},{"id":"c","due_date":"2025-04-01"},{"id":"d"}])",
         {"move 1>4", "change 3"}},
        {"a tie broken by data order after an edit",
         R"([{"id":"a","due_date":"2025-03-02","n":2},{"id":"b","due_date":"2025-03-02","n":1},{"id":"c","due_date":"2025-04-01"},{"id":"d"}])",
         {"change 2"}},
        {"an edit that makes a tie",
         R"([{"id":"a","due_date":"2025-03-02","n":2},{"id":"b","due_date":"2025-03-02","n":1},{"id":"c","due_date":"2025-03-02"},{"id":"d"}])",
         {"change 3"}},
        {"ties reordered in the data",
         R"([{"id":"c","due_date":"2025-03-02"},{"id":"b","due_date":"2025-03-02","n":1},{"id":"a","due_date":"2025-03-02","n":2},{"id":"d"}])",
         {"move 2>4", "move 1>4"}},
        {"an id repeated by an edit",
         R"([{"id":"c","due_date":"2025-03-02"},{"id":"c","due_date":"2025-03-02","n":1},{"id":"a","due_date":"2025-03-02","n":2},{"id":"d"}])",
         {"remove 2-2", "insert 2-2"}},
        {"the repeated ids edited in place",
         R"([{"id":"c","due_date":"2025-03-02","n":5},{"id":"c","due_date":"2025-03-02","n":1},{"id":"a","due_date":"2025-03-02","n":3},{"id":"d"}])",
         {"change 1", "change 3"}},
        {"one id changed in place",
         R"([{"id":"e","due_date":"2025-03-02","n":5},{"id":"c","due_date":"2025-03-02","n":1},{"id":"a","due_date":"2025-03-02","n":3},{"id":"d"}])",
         {"remove 2-2", "insert 1-1", "change 2"}},
    };
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    // The first step's data is loaded beforehand, so running that step sets equal data again and
    // must stay silent.
    Access::setData(w, QJsonObject{{"tasks", json::parse(steps[0].tasks)}});
    auto model = watched(w, "tasks");
    model->setOrder(RecordListModel::DueDateAscending);
    // Sorting the rows into due date order may itself be announced, so the log is emptied once
    // more.
    log->take();
    for (const Step &step : steps) {
        Access::setData(w, QJsonObject{{"tasks", json::parse(step.tasks)}});
        // Built anew in each step, so it has no rows, keys or texts from earlier data. It is the
        // reference for the model that was kept up to date piece by piece.
        RecordListModel fresh;
        fresh.setOrder(RecordListModel::DueDateAscending);
        fresh.setScoped(false);
        fresh.setModule("tasks");
        fresh.setWorkspace(&w);
        EXPECT_EQ(model->ids(), fresh.ids()) << step.name;
        // Equal ids are not enough: the rows are compared as well, so an edited record still held
        // in its old form is noticed.
        EXPECT_EQ(model->rows(), fresh.rows()) << step.name;
        EXPECT_EQ(log->take(), step.signals_) << step.name;
        // Detaches the reference model while it still exists. It goes out of scope right after,
        // and the next step changes the workspace without it.
        fresh.setWorkspace(nullptr);
    }
}

TEST_F(RecordListModelTest, SearchMatchesDisplayTextsButNotWhatTheRoleMayNotSee)
{
    Workspace &w = create();
    Access::setData(w, object(R"({"projects":[{"id":"p1","name":"Kings Park","budget":98765},
                    {"id":"p2","name":"Foreshore","actual_cost":51234,"labour_cost":6120,"material_cost":7130,
                     "remaining_budget":8140,"cost":9150,"progress":77}],
        "expenses":[{"id":"x1","name":"Fuel","amount":4321,"project_id":"p1","paid":true},
                    {"id":"x2","name":"Hire two","date":"2024-05-02"},
                    {"id":"x3","name":"Mulch","project_id":"gone","secret_note":"98765"},
                    {"id":"x4","name":"Pōhutukawa Café","note":"ÉTÉ","project_id":"p2"}]})"));
    struct Case {
        const char *role;
        const char *module;
        const char *search;
        QStringList ids;
    };
    // The search looks at texts as displayed: "yes" finds the paid expense x1, "KINGS" finds it by
    // its site's title, and "unavailable" finds x3, whose site does not exist. A single space is a
    // real search and finds only records with a space in some text, so x3 is left out. For roles
    // other than admin and manager, a hidden amount must not be found either, since a hit would
    // give the figure away.
    const Case cases[] = {
        {"manager", "expenses", "yes", {"x1"}},
        {"manager", "expenses", "KINGS", {"x1"}},
        {"manager", "expenses", "2024", {"x2"}},
        {"manager", "expenses", " ", {"x1", "x2", "x4"}},
        // Letters beyond ASCII, in either case.
        {"manager", "expenses", "CAFÉ", {"x4"}},
        {"manager", "expenses", "ōhu", {"x4"}},
        {"manager", "expenses", "été", {"x4"}},
        {"manager", "expenses", "fé pō", {}},
        {"manager", "expenses", "—", {"x2"}},
        {"manager", "expenses", "unavailable", {"x3"}},
        {"manager", "expenses", "4321", {"x1"}},
        {"supervisor", "expenses", "4321", {}},
        {"admin", "projects", "98765", {"p1"}},
        {"owner", "projects", "98765", {}},
        {"viewer", "expenses", "98765", {"x3"}},
        {"manager", "expenses", "", {"x1", "x2", "x3", "x4"}},
        // The cost figures the record page keeps for administrators and managers.
        {"admin", "projects", "51234", {"p2"}},
        {"manager", "projects", "9150", {"p2"}},
        {"supervisor", "projects", "51234", {}},
        {"supervisor", "projects", "6120", {}},
        {"supervisor", "projects", "7130", {}},
        {"supervisor", "projects", "8140", {}},
        {"supervisor", "projects", "9150", {}},
        {"viewer", "projects", "51234", {}},
        {"owner", "projects", "8140", {}},
        {"supervisor", "projects", "77", {"p2"}},
    };
    for (const Case &c : cases) {
        // The role is set before the model is made, so the model reads and searches under that
        // role from the start.
        Access::setUser(w, user(c.role));
        auto model = watched(w, c.module);
        model->setSearch(c.search);
        EXPECT_EQ(model->ids(), c.ids) << c.role << " searching '" << c.search << "'";
    }
}

// The search texts of records held as a sync reply wrote them are read from
// the texts without parsing them, and find what the parsed records' display
// texts find: strings in any case and beyond ASCII, numbers however written,
// true and false, and never a key, a nested value, a field the role may not
// see or text that runs from one value into the next. Only a record with an
// escape needs the parser.
TEST_F(RecordListModelTest, SearchTextsReadFromTheTextsFindWhatTheParsedRecordsDo)
{
    // Record c alone contains a backslash escape, which is why the parse count below is expected
    // to be exactly one. Adding an escape to another record would change that number.
    const QByteArray tasks = R"([{"id":"a","name":"ÉTÉ Mulch","quantity":2.50,"budget":98765,"done":true},
        {"id":"b","name":"Edge","quantity":1E3,"amount":-0,"flag":false,"tags":["mulch","x"],"extra":{"name":"zeta"}},
        {"id":"c","name":"Say \"hi\" Ōtaki","size":100000000000000000000,"note":null},
        {"id":"d","name":"Straße","quantity":-12,"status":""},
        {"id":"e","name":"Long Irrigation Line Repair NORTH","note":"Check Heads"}])";
    const QByteArray member = QJsonDocument(user("manager").toJSON()).toJson(QJsonDocument::Compact);
    // The reply is joined from bytes rather than built as a JSON object, because building it would
    // rewrite numbers such as 2.50 and 1E3 and lose the spellings under test.
    const QByteArray reply = R"({"changed":true,"revision":"r1","user":)" + member + R"(,"data":{"tasks":)" + tasks + "}}";
    // Some of these must find nothing: "northcheck" would match record e only if the end of its
    // name ran into the start of its note, and "zeta" stands only inside a nested object.
    const char *const searches[] = {"été", "MULCH", "2.5", "2.50", "1000", "1e3", "98765", "-0", "yes", "no",
                                    "zeta", "name", "quantity", "\"hi\"", "ōtaki", "100000000000000000000",
                                    "null", "strasse", "straße", "-12", "e", "line repair north", "irrigation lINE",
                                    "northcheck", "h\"", "ō", ""};
    for (const char *role : {"manager", "supervisor"}) {
        Workspace &w = create();
        Access::setUser(w, user(role));
        Access::applySyncResponse(w, Access::readSyncReply(w, reply));
        // Read after the reply is applied, because the reply carries a user of its own. The
        // expected results then use the same hidden fields as the workspace now gives.
        const QSet<QString> hidden = hiddenFieldKeys(w, "tasks");
        for (const char *search : searches) {
            // Not watched: the model tester reads every row's record.
            auto model = std::make_unique<RecordListModel>();
            model->setModule("tasks");
            model->setWorkspace(&w);
            // Taken after the model is attached and just before the search, so parsing done by the
            // sync or the first read is not counted.
            const quint64 before = StoredRecord::parseCount();
            model->setSearch(QString::fromUtf8(search));
            // An empty search is left out of the parse check but not out of the comparison of
            // results.
            if (*search) {
                EXPECT_EQ(StoredRecord::parseCount() - before, 1u)
                    << "only the record with an escape is parsed, searching '" << search << "'";
            }
            // The expected ids come from whole records, matched one at a time. This runs after the
            // parse count has been checked, so that reading these records cannot disturb it.
            QStringList expected;
            for (const Record &record : w.records("tasks", false))
                if (RecordListModel::matchesSearch(w, record, QString::fromUtf8(search), hidden))
                    expected.append(recordID(record));
            EXPECT_EQ(model->ids(), expected) << role << " searching '" << search << "'";
        }
    }
}

// A list that prepares its search texts builds them on the event loop after
// each read, so the first keystroke builds none; one that does not, builds
// them only when searched.
TEST_F(RecordListModelTest, PreparedSearchTextsAreBuiltAfterEachRead)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    QJsonArray tasks;
    for (int i = 0; i < 300; ++i)
        tasks.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"name", QStringLiteral("Bed %1").arg(i)},
                                 {"project_id", "p1"}});
    Access::setData(w, QJsonObject{{"projects", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Kings Park"}}}},
                                   {"tasks", tasks}});
    // The counterpart that does not ask for preparation. It sees the same data and the same event
    // loop, so any difference between the two comes from the setting.
    RecordListModel plain;
    plain.setModule("tasks");
    plain.setWorkspace(&w);
    auto model = watched(w, "tasks");
    model->setPreparesSearch(true);
    EXPECT_TRUE(waitUntil([&] { return model->searchPrepared(); }, 5000));
    // One more round of events gives the plain model a chance to build its texts too, before the
    // next line checks that it has not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(plain.searchPrepared());

    // Replaces the task in its own place with the same id, so one record is edited and 299 stay as
    // they were.
    tasks.replace(7, QJsonObject{{"id", "t7"}, {"name", "Mulch"}, {"project_id", "p1"}});
    Access::setData(w, QJsonObject{{"projects", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Kings Park"}}}},
                                   {"tasks", tasks}});
    // Checked before the event loop runs again, so it shows that the sync itself did not build the
    // missing text.
    EXPECT_FALSE(model->searchPrepared()) << "the edited record's text is built on the event loop";
    EXPECT_TRUE(waitUntil([&] { return model->searchPrepared(); }, 5000));
    for (const char *search : {"mulch", "kings", "bed 29"}) {
        plain.setSearch(search);
        model->setSearch(search);
        EXPECT_EQ(model->ids(), plain.ids()) << search;
    }
    // The last search was "bed 29", which matches Bed 29 and Bed 290 to Bed 299, eleven in all.
    EXPECT_EQ(model->ids().size(), 11);
}

TEST_F(RecordListModelTest, TypingNarrowsAndDeletingWidensLikeAFreshSearch)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(R"({"projects":[{"id":"p1","name":"Kings Park"}],
        "tasks":[{"id":"a","name":"Prune"},{"id":"b","name":"Plant","project_id":"p1"},{"id":"c","name":"Kiln"},
                 {"id":"d","name":"Mulch","status":"Blocked","project_id":"p1"}]})"));
    auto model = watched(w, "tasks");
    model->setOrder(RecordListModel::NewestFirst);
    // No task has a date, so the order falls to the title: Kiln, Mulch, Plant, Prune. Typing "kin"
    // drops Kiln, which contains "ki" but not "kin", and keeps d and b through Kings Park. Going
    // back to "k" must bring Kiln back, and going from "kings" to "kin" must not lose a row.
    const std::pair<const char *, QStringList> steps[] = {
        {"k", {"c", "d", "b"}}, {"ki", {"c", "d", "b"}}, {"kin", {"d", "b"}}, {"kings", {"d", "b"}},
        {"kin", {"d", "b"}},    {"k", {"c", "d", "b"}},  {"p", {"d", "b", "a"}},   {"pl", {"b"}},
        {"", {"c", "d", "b", "a"}},
    };
    for (const auto &[search, ids] : steps) {
        model->setSearch(search);
        EXPECT_EQ(model->ids(), ids) << search;
    }
    // The status changes between two keystrokes, so the longer search has to respect a filter that
    // was not there when the shorter one ran.
    model->setSearch("k");
    model->setStatus("Blocked");
    model->setSearch("ki");
    EXPECT_EQ(model->ids(), QStringList({"d"}));
    // Record e was not among the matches for "ki". If the next search only narrowed those matches,
    // it would find nothing.
    Access::setData(w, object(R"({"tasks":[{"id":"e","name":"Kikuyu edge","status":"Blocked"}]})"));
    model->setSearch("kik");
    EXPECT_EQ(model->ids(), QStringList({"e"})) << "a sync between keystrokes starts afresh";
}

// A record's search text is kept beside its order keys: a new order, or a
// site renamed meanwhile, leaves the search finding what a fresh one finds.
TEST_F(RecordListModelTest, SearchTextsFollowOrderChangesAndRenamedSites)
{
    // The site's name is put into the JSON text before it is parsed. The temporary byte array
    // behind constData() lives until the call to object() has returned, so the pointer stays valid
    // for the parse.
    const auto data = [](const char *site) {
        return object(QStringLiteral(R"({"projects":[{"id":"p1","name":"%1"}],
            "tasks":[{"id":"a","name":"Prune","due_date":"2025-03-02","date":"2025-01-09","project_id":"p1"},
                     {"id":"b","name":"Plant","due_date":"2025-03-01","date":"2025-01-02"},
                     {"id":"c","name":"Mulch","due_date":"2025-03-03","date":"2025-01-05","project_id":"p1"}]})")
                          .arg(QLatin1String(site))
                          .toUtf8()
                          .constData());
    };
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, data("Kings Park"));
    auto model = watched(w, "tasks");
    model->setOrder(RecordListModel::NewestFirst);
    model->setSearch("kings");
    // By date the full order is a, c, b, and by due date it is b, a, c. Both put a before c, so
    // this search cannot tell the orders apart, but the search for "p" below, which matches all
    // three, can.
    EXPECT_EQ(model->ids(), QStringList({"a", "c"}));
    model->setOrder(RecordListModel::DueDateAscending);
    EXPECT_EQ(model->ids(), QStringList({"a", "c"}));
    model->setSearch("p");
    EXPECT_EQ(model->ids(), QStringList({"b", "a", "c"}));
    model->setOrder(RecordListModel::SourceOrder);
    // The site is renamed while another order and another search are active. A search text kept
    // from before would still answer to "kings", which the later search rules out.
    Access::setData(w, data("Foreshore"));
    model->setSearch("fores");
    EXPECT_EQ(model->ids(), QStringList({"a", "c"}));
    model->setOrder(RecordListModel::NewestFirst);
    model->setSearch("kings");
    EXPECT_EQ(model->ids(), QStringList());
    model->setSearch("foreshore");
    EXPECT_EQ(model->ids(), QStringList({"a", "c"}));
}

TEST_F(RecordListModelTest, LimitKeepsTheFirstRowsAndCountsEveryMatch)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(R"({"diaries":[{"id":"1","status":"Draft"},{"id":"2","status":"Draft"},
        {"id":"3","status":"draft"},{"id":"4","status":"Draft"},{"id":"5","status":"Draft"}]})"));
    auto model = watched(w, "diaries");
    model->setStatus("Draft");
    model->setLimit(3);
    // The status must match exactly, so record 3 with a small "draft" is not a match. Four records
    // match, and the limit shows the first three of them.
    EXPECT_EQ(model->ids(), QStringList({"1", "2", "4"}));
    EXPECT_EQ(model->matchCount(), 4);
    bool started = true;
    // The filter works before the limit: without record 2, the fifth record moves up to fill the
    // third place. The flag is captured by reference and must outlive the filter's use.
    model->setFilter([&started](const StoredRecord &r) { return started && recordID(r) != "2"; });
    EXPECT_EQ(model->ids(), QStringList({"1", "4", "5"}));
    started = false;
    // The model cannot notice that the captured flag has changed, so it has to be told to apply
    // the filter again.
    model->reload();
    EXPECT_EQ(model->count(), 0);
    EXPECT_EQ(model->matchCount(), 0);
}

TEST_F(RecordListModelTest, RolesGiveTheRowsValues)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(R"({"tasks":[{"id":5,"name":"Edge beds","status":"Open"}]})"));
    auto model = watched(w, "tasks");
    // The source's rows replace those read from the workspace: the second row, not yet sent,
    // exists only here.
    model->setSource([] {
        return QList<Record>{object(R"({"id":5,"name":"Edge beds","status":"Open"})"),
                             object(R"({"id":"local:k1","caption":"New","_pending":true})")};
    });
    const QHash<int, QByteArray> roles = model->roleNames();
    // Looks roles up by name, as a QML delegate would, so a renamed role fails the test even if
    // its number is unchanged.
    auto value = [&](int row, const char *role) { return model->data(model->index(row), roles.key(role)); };
    EXPECT_EQ(value(0, "recordId").toString(), "5");
    EXPECT_EQ(value(0, "title").toString(), "Edge beds");
    EXPECT_EQ(value(0, "status").toString(), "Open");
    EXPECT_FALSE(value(0, "pending").toBool());
    EXPECT_EQ(value(1, "pending").toBool(), true);
    EXPECT_EQ(value(1, "record").toJsonObject().value("caption").toString(), "New");
}

TEST(FieldAccess, OnlyAdminsAndManagersSeeRestrictedAndSensitiveFields)
{
    // The lists are compared with their order, so rearranging the keys fails this check as well as
    // adding or removing one.
    EXPECT_EQ(restrictedFieldKeys(), QStringList({"rate", "licences", "budget", "labour_budget", "material_budget",
                                                 "unit_cost", "amount"}));
}

TEST_F(RecordListModelTest, HiddenKeysFollowTheRole)
{
    Workspace &w = create();
    // A workspace without a user gets the restricted view, so fields stay hidden until a role that
    // may see them is set.
    EXPECT_FALSE(isAdminOrManager(w)) << "nobody signed in";
    EXPECT_TRUE(hiddenFieldKeys(w, "employees").contains("licences"));
    for (const char *role : {"admin", "manager"}) {
        Access::setUser(w, user(role));
        EXPECT_TRUE(isAdminOrManager(w));
        EXPECT_TRUE(hiddenFieldKeys(w, "employees").isEmpty()) << role;
    }
    // The role's spelling counts: "Manager" with a capital is not "manager" and sees no more than
    // a viewer. An owner is restricted too.
    for (const char *role : {"owner", "supervisor", "viewer", "Manager"}) {
        Access::setUser(w, user(role));
        EXPECT_FALSE(isAdminOrManager(w)) << role;
        EXPECT_TRUE(hiddenFieldKeys(w, "equipment").contains("rate")) << role;
        EXPECT_TRUE(hiddenFieldKeys(w, "tasks").contains("budget")) << role;
        for (const char *key : {"actual_cost", "labour_cost", "material_cost", "remaining_budget", "cost"})
            EXPECT_TRUE(hiddenFieldKeys(w, "projects").contains(key)) << role << " " << key;
        EXPECT_FALSE(hiddenFieldKeys(w, "projects").contains("progress")) << role;
    }
}

// A register read again after a sync parses only the records whose text
// changed: the others keep their order keys and search texts, and a reply that
// differs only in how it is written changes nothing.
TEST_F(RecordListModelTest, ReReadParsesOnlyTheChangedRows)
{
    constexpr int count = 40;
    // Builds the same tasks in two spellings: the spaced one adds blanks and puts the status
    // first, with equal values. The task with the given number is marked Completed, and -1 marks
    // none.
    const auto reply = [](int edited, bool spaced) {
        QByteArray tasks;
        for (int i = 0; i < count; ++i) {
            const QByteArray status = i == edited ? "Completed" : "Open";
            const QByteArray id = QByteArray::number(i);
            tasks += (i ? "," : "") + (spaced ? R"({ "status" : ")" + status + R"(", "id" : "t)" + id + R"(", "name" : "Mulch bed )" + id + "\" }"
                                              : R"({"id":"t)" + id + R"(","name":"Mulch bed )" + id + R"(","status":")" + status + "\"}");
        }
        const QByteArray member = QJsonDocument(user("manager").toJSON()).toJson(QJsonDocument::Compact);
        return R"({"changed":true,"revision":"r1","user":)" + member + R"(,"data":{"tasks":[)" + tasks + "]}}";
    };
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    const auto sync = [&w](const QByteArray &body) { Access::applySyncResponse(w, Access::readSyncReply(w, body)); };
    sync(reply(-1, false));
    auto model = watched(w, "tasks");
    model->setOrder(RecordListModel::NewestFirst);
    model->setSearch("bed"); // every row's search text is built
    ASSERT_EQ(model->count(), count);
    log->take();

    // The count is shared by all records and keeps rising, so only the difference across the step
    // says what the step parsed.
    const auto parsedDuring = [](const std::function<void()> &step) {
        const quint64 before = StoredRecord::parseCount();
        step();
        return StoredRecord::parseCount() - before;
    };
    EXPECT_EQ(parsedDuring([&] { model->reload(); }), 0u);
    EXPECT_EQ(log->take(), QStringList());

    // The sync tells the edited record from the held one by their texts, and
    // the register reads its new search text from its text: nothing parses.
    EXPECT_EQ(parsedDuring([&] { sync(reply(7, false)); }), 0u);
    // The undated tasks sort by title as text, so t7 does not stand at row 7: 1, 10 to 19, 2, 20
    // to 29, 3 and 30 to 39 come before it, which puts it at row 37. The row is therefore looked
    // up.
    const int row = int(model->ids().indexOf("t7"));
    EXPECT_EQ(log->take(), QStringList{QStringLiteral("change %1").arg(row)});
    EXPECT_EQ(model->data(model->index(row), RecordListModel::StatusRole), "Completed");
    EXPECT_EQ(parsedDuring([&] { model->reload(); }), 0u);

    // The edited task stays the same as in the previous reply, so the spelling is the only
    // difference and no row may be announced.
    sync(reply(7, true));
    EXPECT_EQ(log->take(), QStringList());
    EXPECT_EQ(parsedDuring([&] { model->setSearch("bed 1"); }), 0u);
    // "bed 1" matches tasks 1 and 10 to 19, eleven rows.
    EXPECT_EQ(model->count(), 11);
}

/*
 * Builds bulk records from index arithmetic alone, with no clock or random source, and adds them
 * to the modules of one company in the store. The company's own sites and employees are read
 * first, and the new records take those ids in rotation. Tasks come first because the timesheets
 * refer to them by id. Each module's records are collected in an array and stored in a single
 * append, behind the records already there.
 */
#include "area.h"
#include "store.h"

#include <QDate>
#include <QJsonArray>

// A big company's years of data, generated the same way every time: `tasks`
// tasks over the sample company's sites, with a fifth as many diaries,
// timesheets and work areas (the work areas all on one site's image plan) and
// a tenth as many inspections and defects.
namespace standin {
namespace {

const char *const verbs[] = {"Mulch", "Prune", "Edge", "Mow", "Plant", "Weed", "Irrigate", "Inspect", "Fertilise", "Rake"};
const char *const places[] = {"western beds", "verge", "north lawn", "drip zone", "entry garden",
                              "car park island", "playground edge", "creek batter"};
const char *const taskStatuses[] = {"Not started", "In progress", "Blocked", "Completed"};

// Index 0 is 2021-05-01 and 1094 is 2024-04-29; 1095 wraps back to the first day. The index must
// not be negative, as the remainder would then give a date before the start.
QString day(int index)
{
    // Spread over the three years before the sample's dates.
    return QDate(2021, 5, 1).addDays(index % 1095).toString(Qt::ISODate);
}

// The pointer carries no length, so `size` must be the list's real number of entries; a larger one
// would read past its end. The index wraps round and must not be negative.
QString pick(const char *const *list, int size, int index)
{
    return QString::fromLatin1(list[index % size]);
}

// Reads the module's records, adds the new ones behind them and stores the whole array again. Ids
// are not compared, so seeding is meant for a freshly loaded store.
void append(Store &store, const QString &company, const QString &module, const QJsonArray &added)
{
    QJsonArray all = store.companyData(company).value(module).toArray();
    for (const QJsonValue &record : added)
        all.append(record);
    store.setModule(company, module, all);
}

} // namespace

void seedScale(Store &store, int tasks)
{
    if (tasks <= 0)
        return;
    const QString company = QStringLiteral("c-greenline");
    const QJsonObject data = store.companyData(company);
    QStringList sites;
    for (const QJsonValue &site : data.value(QLatin1String("projects")).toArray())
        sites.append(site.toObject().value(QLatin1String("id")).toString());
    QStringList employees;
    for (const QJsonValue &employee : data.value(QLatin1String("employees")).toArray())
        employees.append(employee.toObject().value(QLatin1String("id")).toString());
    // The lookups below take the index modulo the list size, which would divide by zero for an
    // empty list.
    if (sites.isEmpty() || employees.isEmpty())
        return;
    const auto site = [&](int i) { return sites.at(i % sites.size()); };
    const auto employee = [&](int i) { return employees.at(i % employees.size()); };
    // The verb changes with each record and the place with every tenth, so the word pairs repeat
    // after 80 and the number keeps titles distinct: i = 23 gives "Mow north lawn 24".
    const auto title = [](int i) {
        return QStringLiteral("%1 %2 %3").arg(pick(verbs, 10, i), pick(places, 8, i / 10)).arg(i + 1);
    };

    QJsonArray taskList;
    // Due dates step by a week and wrap after 156 steps: i = 157 gives 1099 % 1095 = 4, which is
    // 2021-05-05, so the second pass falls on other days than the first.
    for (int i = 0; i < tasks; ++i)
        taskList.append(QJsonObject{{"id", QStringLiteral("t-s%1").arg(i)},
                                    {"project_id", site(i)},
                                    {"title", title(i)},
                                    {"name", title(i)},
                                    {"status", pick(taskStatuses, 4, i)},
                                    {"due_date", day(i * 7)},
                                    {"updated_at", day(i * 7) + QStringLiteral("T01:00:00Z")}});
    append(store, company, QStringLiteral("tasks"), taskList);

    QJsonArray diaries;
    QJsonArray timesheets;
    QJsonArray areas;
    // The division rounds down: 23 tasks give 4 of each, fewer than 5 give none. As i stays below
    // the number of tasks, the "t-s" id in each timesheet names a task made above.
    for (int i = 0; i < tasks / 5; ++i) {
        diaries.append(QJsonObject{{"id", QStringLiteral("d-s%1").arg(i)},
                                   {"project_id", site(i)},
                                   {"date", day(i)},
                                   {"summary", QStringLiteral("Routine maintenance: %1.").arg(title(i))},
                                   {"status", "Submitted"},
                                   {"supervisor", "Sienna Cole"},
                                   {"weather", "Fine"},
                                   {"updated_at", day(i) + QStringLiteral("T09:00:00Z")}});
        // The hours must agree with each other: 07:00 to 15:30 is 8.5 hours, less the 30-minute
        // break is 8.
        timesheets.append(QJsonObject{{"id", QStringLiteral("ts-s%1").arg(i)},
                                      {"employee_id", employee(i)},
                                      {"project_id", site(i)},
                                      {"date", day(i)},
                                      {"start_time", "07:00"},
                                      {"finish_time", "15:30"},
                                      {"break_minutes", 30},
                                      {"work_hours", 8},
                                      {"task_id", QStringLiteral("t-s%1").arg(i)},
                                      {"status", i % 4 ? "Approved" : "Submitted"}});
        // A grid of small squares on the Kings Park image plan.
        const int x = 20 + (i % 50) * 22;
        // Fifty squares to a row, 22 points apart and 18 wide, which leaves a gap of 4. For i =
        // 123 the column is 23 and the row 2, so x = 526 and y = 64.
        const int y = 20 + (i / 50) * 22;
        // The first corner is repeated at the end because a GeoJSON polygon ring must be closed.
        // The map and project ids are fixed, and belong together, instead of following the
        // rotation.
        areas.append(QJsonObject{
            {"id", QStringLiteral("ma-s%1").arg(i)},
            {"map_id", "m-kp-2"},
            {"project_id", "p-kings-park"},
            {"name", QStringLiteral("Bed %1").arg(i + 1)},
            {"status", pick(taskStatuses, 4, i)},
            {"work_date", day(i)},
            {"geometry", QJsonObject{{"type", "Polygon"},
                                     {"coordinates", QJsonArray{QJsonArray{QJsonArray{x, y}, QJsonArray{x + 18, y},
                                                                           QJsonArray{x + 18, y + 18},
                                                                           QJsonArray{x, y + 18}, QJsonArray{x, y}}}}}},
            {"retired", false},
            {"updated_at", day(i) + QStringLiteral("T01:00:00Z")}});
    }
    append(store, company, QStringLiteral("diaries"), diaries);
    append(store, company, QStringLiteral("timesheets"), timesheets);
    append(store, company, QStringLiteral("map_areas"), areas);

    QJsonArray inspections;
    QJsonArray defects;
    for (int i = 0; i < tasks / 10; ++i) {
        inspections.append(QJsonObject{{"id", QStringLiteral("in-s%1").arg(i)},
                                       {"name", QStringLiteral("Site inspection %1").arg(i + 1)},
                                       {"project_id", site(i)},
                                       {"date", day(i * 3)},
                                       {"employee_id", employee(i)},
                                       {"status", i % 7 ? "Completed" : "In progress"}});
        // Priority and status run on different cycles, so their combinations vary: i = 0 and i = 6
        // are both High and Open, i = 3 is High and Closed.
        defects.append(QJsonObject{{"id", QStringLiteral("df-s%1").arg(i)},
                                   {"name", QStringLiteral("Damaged edging, bay %1").arg(i + 1)},
                                   {"project_id", site(i)},
                                   {"category", "Quality defect"},
                                   {"priority", i % 3 ? "Normal" : "High"},
                                   {"status", i % 2 ? "Closed" : "Open"},
                                   {"due_date", day(i * 3)},
                                   {"employee_id", employee(i)}});
    }
    append(store, company, QStringLiteral("inspections"), inspections);
    append(store, company, QStringLiteral("defects"), defects);
}

} // namespace standin

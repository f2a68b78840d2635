/*
 * Checks the crew preview built from time entries, existing attendance and an optional visit.
 * Entries are first narrowed to one site and day, and to the visit if there is one. Each matching
 * person then becomes a proposed row, is reported as kept because attendance already lists them,
 * or is reported as split because they have several entries. The cases compare all four results
 * together, since an entry that moves from one to another shows up in more than one of them.
 */
#include "foundation/schema/crew_preview.h"

#include <gtest/gtest.h>

namespace {

QList<Record> records(const char *array)
{
    QList<Record> list;
    for (const JSONValue &element : json::parse(array).toArray())
        list.append(element.toObject());
    return list;
}

// Sorting affects the keys inside each row but not the order of the array, so the comparison also
// fails when rows come out in the wrong order.
QByteArray additionsText(const DiaryCrewPreview &preview)
{
    QJsonArray array;
    for (const Record &row : preview.additions)
        array.append(row);
    return json::sorted(JSONValue(array));
}

const char *const site = "p1";
const char *const day = "2025-03-05";

} // namespace

// A person can be both split and kept: in the split day case "10" has two entries and is also in
// attendance. "9" has two entries and no attendance, so it is split only, and neither gets a
// proposed row.
TEST(CrewPreview, ProposesRowsKeepsPresentCrewAndLeavesSplitDaysToAPerson)
{
    struct Case {
        const char *name;
        const char *entries;
        const char *attendance;
        // An empty object is different from nullptr: it is a visit without an id, and it selects
        // the entries that have no id either.
        const char *visit; // nullptr: no visit
        // Rows carry just employee_id, the two times and break_minutes. Values keep their JSON
        // kind, so 30 stays a number and "0" stays text, and a missing one is written as null.
        const char *additions;
        // Ids are ordered as text, which puts "10" before "9".
        QStringList split;
        // The number 12 in an entry matches "12" in attendance. An entry without an employee_id
        // reads as the empty id and matches the empty attendance row.
        QStringList kept;
        // Counts matching entries, not people: the split day case has four distinct ids but a
        // total of 6.
        qint64 total;
    };
    const Case cases[] = {
        {"no entries", "[]", "[]", nullptr, "[]", {}, {}, 0},
        {"other site or date never matches",
         R"([{"project_id": "p2", "date": "2025-03-05", "employee_id": "e1"},
             {"project_id": "p1", "date": "2025-03-06", "employee_id": "e2", "id": "v1"}])",
         "[]", R"({"id": "v1"})", "[]", {}, {}, 0},
        {"three new crew in entry order",
         R"([{"project_id": "p1", "date": "2025-03-05", "employee_id": "e3", "start_time": "07:00", "finish_time": "15:30", "break_minutes": 30, "id": "a"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "e1", "start_time": "08:00", "finish_time": "12:00", "break_minutes": "0"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "e2"}])",
         "[]", nullptr,
         R"([{"break_minutes":30,"employee_id":"e3","finish_time":"15:30","start_time":"07:00"},)"
         R"({"break_minutes":"0","employee_id":"e1","finish_time":"12:00","start_time":"08:00"},)"
         R"({"break_minutes":null,"employee_id":"e2","finish_time":null,"start_time":null}])",
         {}, {}, 3},
        {"split day, present crew and a numeric id",
         R"([{"project_id": "p1", "date": "2025-03-05", "employee_id": "9", "start_time": "07:00"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "9", "start_time": "12:00"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": 12},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "10"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "10"},
             {"project_id": "p1", "date": "2025-03-05"}])",
         R"([{"employee_id": "12"}, {"employee_id": "10"}, {}])", nullptr, "[]",
         {QStringLiteral("10"), QStringLiteral("9")}, {QString(), QStringLiteral("10"), QStringLiteral("12")}, 6},
        {"visit without a task matches by id only",
         R"([{"project_id": "p1", "date": "2025-03-05", "employee_id": "e1", "id": "v1"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "e2", "id": "v2"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "e3"}])",
         "[]", R"({"id": "v1", "task_id": ""})", R"([{"break_minutes":null,"employee_id":"e1","finish_time":null,"start_time":null}])",
         {}, {}, 1},
        {"visit without an id matches entries without one",
         R"([{"project_id": "p1", "date": "2025-03-05", "employee_id": "e1", "id": "v1"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "e3"}])",
         "[]", R"({})", R"([{"break_minutes":null,"employee_id":"e3","finish_time":null,"start_time":null}])", {}, {}, 1},
        {"visit with a task matches the same task and times",
         R"([{"project_id": "p1", "date": "2025-03-05", "employee_id": "e1", "id": "x", "task_id": "t", "start_time": "07:00", "finish_time": "15:00"},
             {"project_id": "p1", "date": "2025-03-05", "employee_id": "e2", "id": "y", "task_id": "t", "start_time": "07:00", "finish_time": "16:00"}])",
         R"([{"employee_id": "e1"}])", R"({"id": "v", "task_id": "t", "start_time": "07:00", "finish_time": "15:00"})", "[]",
         {}, {QStringLiteral("e1")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Record> visit;
        if (c.visit)
            visit = json::parseObject(c.visit);
        const DiaryCrewPreview preview = buildCrewPreview(records(c.entries), records(c.attendance),
                                                          QString::fromLatin1(site), QString::fromLatin1(day), visit);
        EXPECT_EQ(additionsText(preview), QByteArray(c.additions));
        EXPECT_EQ(preview.split, c.split);
        EXPECT_EQ(preview.kept, c.kept);
        EXPECT_EQ(preview.total, c.total);
    }
}

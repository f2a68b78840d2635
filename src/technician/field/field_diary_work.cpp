/*
 * Shows the controller's activities as rows and writes edits back to it. Each edit copies the
 * list, changes the copy and passes it to replaceActivities; an index outside the list or an
 * unchanged value leaves the controller alone. The view has at least one row, so refresh and
 * setRowText must agree on the empty list: the first draws a row that is not stored, the second
 * stores it once something is typed.
 */
#include "field_diary_work.h"

#include "foundation/schema/crew_preview.h"
#include "technician_diary_controller.h"
#include "ui/row_model.h"

#include <QVariantMap>

namespace {

QString textOf(const Record &record, const QString &key)
{
    return json::text(record.value(key));
}

Record newActivity(const QString &task)
{
    return {{QStringLiteral("task_id"), task},
            {QStringLiteral("quantity"), 0},
            {QStringLiteral("hours"), 0},
            {QStringLiteral("notes"), QString()}};
}

} // namespace

FieldDiaryWork::FieldDiaryWork(TechnicianDiaryController *diary)
    : QObject(diary)
    , m_diary(diary)
    , m_activityRows(new RowModel({"task", "hours", "hoursInError", "quantity", "notes", "removable"}, this))
{
    connect(diary, &TechnicianDiaryController::changed, this, &FieldDiaryWork::changed);
}

QVariantList FieldDiaryWork::activityChoices() const
{
    // The empty id comes first and matches the task_id of a row that has no task yet.
    QVariantList choices{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("title"), QStringLiteral("Choose a task")}}};
    const QString project = m_diary->projectID();
    for (const Record &task : m_diary->fieldList(QStringLiteral("tasks")))
        if (textOf(task, QStringLiteral("project_id")) == project)
            choices.append(QVariantMap{{QStringLiteral("id"), textOf(task, QStringLiteral("id"))},
                                       {QStringLiteral("title"), recordTitle(task)}});
    // Catalogue entries are offered whatever the project is, unlike the tasks above, which must
    // belong to the diary's project.
    for (const Record &entry : m_diary->fieldList(QStringLiteral("activity_catalogue")))
        choices.append(QVariantMap{{QStringLiteral("id"), textOf(entry, QStringLiteral("id"))},
                                   {QStringLiteral("title"), textOf(entry, QStringLiteral("name"))}});
    return choices;
}

void FieldDiaryWork::refresh()
{
    const QList<Record> &activities = m_diary->activities();
    // After a save refused the activities, each row whose hours it refused.
    const bool checked = m_diary->fieldErrors().contains(QStringLiteral("activities"));
    QList<QVariantMap> activityRows;
    // With no activities the loop still runs once. value(0) then gives an empty record, so the row
    // has blank texts and is not removable.
    for (qsizetype i = 0; i < std::max<qsizetype>(1, activities.size()); ++i) {
        const Record row = activities.value(i);
        activityRows.append({{QStringLiteral("task"), textOf(row, QStringLiteral("task_id"))},
                             {QStringLiteral("hours"), textOf(row, QStringLiteral("hours"))},
                             {QStringLiteral("hoursInError"), checked && i < activities.size() && !activityRowHours(row)},
                             {QStringLiteral("quantity"), textOf(row, QStringLiteral("quantity"))},
                             {QStringLiteral("notes"), textOf(row, QStringLiteral("notes"))},
                             {QStringLiteral("removable"), i < activities.size()}});
    }
    m_activityRows->setRows(activityRows);
}

QString FieldDiaryWork::rowText(int index, const QString &key) const
{
    const QList<Record> &rows = m_diary->activities();
    if (index < 0 || index >= rows.size())
        return {};
    return textOf(rows[index], key);
}

void FieldDiaryWork::setRowText(int index, const QString &key, const QString &text, bool numeric)
{
    QList<Record> rows = m_diary->activities();
    // The value is converted before the comparison below, so a number typed in another form but
    // read as the same value is no change.
    const JSONValue value = !numeric                       ? JSONValue(text)
                            : key == QLatin1String("hours") ? typedActivityHours(text)
                                                            : JSONValue(parseNumberText(text));
    if (index >= 0 && index < rows.size()) {
        if (rows[index].value(key) == value)
            return;
        rows[index].insert(key, value);
    } else if (index == 0 && rows.isEmpty() && !text.isEmpty()) {
        // The first row starts from the defaults and then takes the typed field: quantity "5" at
        // index 0 stores an empty task, quantity 5, hours 0 and empty notes.
        Record row = newActivity(QString());
        row.insert(key, value);
        rows.append(row);
    } else {
        return;
    }
    m_diary->replaceActivities(rows);
}

void FieldDiaryWork::addActivity()
{
    // The new row takes the first task of the diary's project in list order, or an empty task when
    // there is none; the catalogue is not searched. From an empty list the view still shows one
    // row afterwards, but now a stored, removable one.
    QString task;
    const QString project = m_diary->projectID();
    for (const Record &candidate : m_diary->fieldList(QStringLiteral("tasks"))) {
        if (textOf(candidate, QStringLiteral("project_id")) == project) {
            task = textOf(candidate, QStringLiteral("id"));
            break;
        }
    }
    m_diary->replaceActivities(m_diary->activities() + QList<Record>{newActivity(task)});
}

void FieldDiaryWork::removeActivity(int index)
{
    QList<Record> rows = m_diary->activities();
    if (index < 0 || index >= rows.size())
        return;
    rows.removeAt(index);
    m_diary->replaceActivities(rows);
}

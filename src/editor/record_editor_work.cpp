// The record editor's work activities (the diary's "Work completed" stage)
// and an inspection's items.

#include "record_editor.h"

#include "diary_work.h"
#include "editor_rules.h"
#include "ui/row_model.h"
#include "workspace/workspace.h"

RowModel *RecordEditor::workRowModel(QObject *parent, bool activities)
{
    return activities ? new RowModel({"taskID", "quantity", "hours", "notes", "unit", "quantityLabel", "exists"}, parent)
                      : new RowModel({"label", "result", "comments"}, parent);
}

// Rebuilds both row models from m_activities and m_items, so it has to run after those lists
// change for the models to match them.
void RecordEditor::refreshWorkRows()
{
    QStringList units;
    for (const Record &activity : std::as_const(m_activities))
        units.append(activityUnit(activity));
    // units runs parallel to m_activities, one entry per row in the same order. With no activities
    // it still gets one entry, the unit of an empty record, so activityRows() never receives an
    // empty unit list.
    if (m_activities.isEmpty())
        units.append(activityUnit(Record()));
    m_activityRows->setRows(editor::activityRows(m_activities, units));
    m_itemRows->setRows(editor::inspectionRows(m_items));
}

// --- Work activities --------------------------------------------------------

Record RecordEditor::normalisedActivityRow(const Record &row) const
{
    return editor::normalisedActivityRow(row);
}

// Builds a new array on each call and leaves the rows in m_activities as they are.
QJsonArray RecordEditor::normalisedActivities() const
{
    QJsonArray rows;
    for (const Record &row : m_activities)
        rows.append(normalisedActivityRow(row));
    return rows;
}

void RecordEditor::addWorkActivity()
{
    m_activities.append(editor::newActivityRow());
    valuesEdited();
}

void RecordEditor::removeWorkActivity(int index)
{
    // An index outside the rows, such as 2 in a list of two, changes nothing and reports no edit.
    if (index < 0 || index >= m_activities.size())
        return;
    m_activities.removeAt(index);
    valuesEdited();
}

QVariantList RecordEditor::taskChoices() const
{
    if (!m_workspace)
        return editor::taskChoices({}, {}, QString());
    // The project is read from the form's own values at the time of the call, so the choices have
    // to be fetched again after project_id changes.
    return editor::taskChoices(m_workspace->recordsWithPending(QStringLiteral("tasks")),
                               m_workspace->records(QStringLiteral("activity_catalogue"), false),
                               fieldText(QStringLiteral("project_id")));
}

QString RecordEditor::activityUnit(const Record &row) const
{
    // The leading :: picks the free function. The member fieldText(key) would hide it here, and it
    // takes no record.
    const QString taskID = ::fieldText(row, QStringLiteral("task_id"));
    if (!m_workspace)
        return editor::activityUnit(std::nullopt, {}, taskID);
    return editor::activityUnit(m_workspace->record(QStringLiteral("tasks"), taskID),
                                m_workspace->records(QStringLiteral("activity_catalogue"), false), taskID);
}

QString RecordEditor::attendanceHoursText() const
{
    return editor::hoursText(attendanceHours());
}

QString RecordEditor::allocatedHoursText() const
{
    return editor::hoursText(allocatedHours());
}

bool RecordEditor::overAllocated() const
{
    return editor::overAllocated(allocatedHours(), attendanceHours());
}

void RecordEditor::focusActivityNotes(int index)
{
    // Acts only for the activity that the destination names, and only while m_workNotesFocus does
    // not hold that index yet, so a repeated call emits no second signal.
    if (m_destination.diaryActivity != index || m_workNotesFocus == index)
        return;
    m_workNotesFocus = index;
    emit workNotesFocusChanged();
}

// --- Inspection items -------------------------------------------------------

bool RecordEditor::showsInspectionItems() const
{
    return available() && m_destination.entity == QLatin1String("inspections");
}

QVariantList RecordEditor::inspectionResults() const
{
    return editor::inspectionResults();
}

void RecordEditor::addInspectionItem()
{
    // The row is added before valuesEdited(), so whatever that call derives from m_items includes
    // it.
    m_items.append(editor::newInspectionItem());
    valuesEdited();
}

void RecordEditor::removeInspectionItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    valuesEdited();
}

/*
 * Presents the editor's work activities as rows, and turns adding and removing into changes of the
 * editor's own list. No activity is kept here, only the drawn rows and the index that takes the
 * focus. The editor's stateChanged is passed on as changed, which makes the choices and hour texts
 * be read again; the rows are redrawn only by refresh().
 */
#include "editor/diary_activities.h"

#include "editor/editor_rules.h"
#include "editor/record_editor.h"
#include "ui/row_model.h"
#include "workspace/workspace.h"

DiaryActivities::DiaryActivities(RecordEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_activityRows(new RowModel({"taskID", "quantity", "hours", "notes", "unit", "quantityLabel", "exists"}, this))
{
    connect(editor, &RecordEditor::stateChanged, this, &DiaryActivities::changed);
}

void DiaryActivities::refresh()
{
    const QList<Record> &activities = m_editor->activities();
    QStringList units;
    for (const Record &activity : activities)
        units.append(activityUnit(activity));
    // The placeholder row drawn while there are no activities needs a unit too, so the list of
    // units is never empty.
    if (activities.isEmpty())
        units.append(activityUnit(Record()));
    m_activityRows->setRows(editor::activityRows(activities, units));
}

void DiaryActivities::addWorkActivity()
{
    m_editor->setActivities(m_editor->activities() + QList<Record>{editor::newActivityRow()});
}

void DiaryActivities::removeWorkActivity(int index)
{
    m_editor->removeRow(QStringLiteral("activities"), index);
}

QVariantList DiaryActivities::taskChoices() const
{
    Workspace *workspace = m_editor->workspace();
    // Without a workspace the menu is still built, from empty lists and no site.
    if (!workspace)
        return editor::taskChoices({}, {}, QString());
    return editor::taskChoices(workspace->recordsWithPending(QStringLiteral("tasks")),
                               workspace->records(QStringLiteral("activity_catalogue"), false),
                               m_editor->fieldText(QStringLiteral("project_id")));
}

editor::ActivityName DiaryActivities::activityName(const Record &row) const
{
    Workspace *workspace = m_editor->workspace();
    const QString taskID = ::fieldText(row, QStringLiteral("task_id"));
    // With no workspace the name is worked out from the task id alone.
    if (!workspace)
        return editor::activityName(std::nullopt, {}, taskID);
    return editor::activityName(workspace->record(QStringLiteral("tasks"), taskID),
                                workspace->records(QStringLiteral("activity_catalogue"), false), taskID);
}

QString DiaryActivities::attendanceHoursText() const
{
    return editor::hoursText(m_editor->attendanceHours());
}

QString DiaryActivities::allocatedHoursText() const
{
    return editor::hoursText(m_editor->allocatedHours());
}

bool DiaryActivities::overAllocated() const
{
    return editor::overAllocated(m_editor->allocatedHours(), m_editor->attendanceHours());
}

void DiaryActivities::focusActivityNotes(int index)
{
    // Opened for activity 2, calls with 0 and 1 do nothing and the first call with 2 moves the
    // focus. Later calls with 2 are ignored, so showing that activity again does not emit the
    // signal twice.
    if (m_editor->destination().diaryActivity != index || m_workNotesFocus == index)
        return;
    m_workNotesFocus = index;
    emit workNotesFocusChanged();
}

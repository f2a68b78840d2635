#pragma once

#include "editor/diary_work.h"
#include "foundation/model/json.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RecordEditor;
class RowModel;
Q_MOC_INCLUDE("ui/row_model.h")

// The work stage of the diary editor ("Work completed"): the rows of the work
// activities (one empty row that does not exist yet while there are none),
// the Task menu, the unit beside a quantity and the allocation summary. The
// activities themselves live in the editor (they are the form's, saved with
// its device draft); this object reads and changes them through it.
class DiaryActivities : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    Q_PROPERTY(RowModel *workActivities READ workActivities CONSTANT)
    Q_PROPERTY(QVariantList taskChoices READ taskChoices NOTIFY changed)
    Q_PROPERTY(QString attendanceHoursText READ attendanceHoursText NOTIFY changed)
    Q_PROPERTY(QString allocatedHoursText READ allocatedHoursText NOTIFY changed)
    Q_PROPERTY(bool overAllocated READ overAllocated NOTIFY changed)
    Q_PROPERTY(int workNotesFocus READ workNotesFocus NOTIFY workNotesFocusChanged)

public:
    explicit DiaryActivities(RecordEditor *editor);

    RowModel *workActivities() const { return m_activityRows; }
    Q_INVOKABLE void addWorkActivity();
    Q_INVOKABLE void removeWorkActivity(int index);
    QVariantList taskChoices() const;
    // What activity `row` names (its title and unit), from the site's tasks
    // and the activity catalogue.
    editor::ActivityName activityName(const Record &row) const;
    QString activityUnit(const Record &row) const { return activityName(row).unit; }
    QString attendanceHoursText() const;
    QString allocatedHoursText() const;
    bool overAllocated() const;
    // Run when the editor of activity `index` is shown: the editor opened for
    // that activity puts the input focus in its "Work notes".
    Q_INVOKABLE void focusActivityNotes(int index);
    // The activity whose "Work notes" takes the input focus; -1 for none.
    int workNotesFocus() const { return m_workNotesFocus; }

    // The rows drawn, after the editor's activities changed.
    void refresh();

signals:
    void changed();
    void workNotesFocusChanged();

private:
    RecordEditor *m_editor;
    RowModel *m_activityRows;
    int m_workNotesFocus = -1;
};

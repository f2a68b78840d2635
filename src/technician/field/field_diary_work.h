#pragma once

#include "foundation/model/json.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RowModel;
class TechnicianDiaryController;
Q_MOC_INCLUDE("ui/row_model.h")

// The technician diary's "Work completed": the activity rows (one empty row
// that the first edit creates while there are none) and the activity picker.
// The activities live in the controller (they go with its device draft);
// this object reads and changes them through it. The company editor's
// DiaryActivities keeps apart: it reads the company's records, shows units
// and an allocation warning, and its rows are normalised before they are sent.
class FieldDiaryWork : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the technician diary controller.")

    // roles task, hours, hoursInError (a save refused the row's hours),
    // quantity, notes, removable
    Q_PROPERTY(RowModel *activityRows READ activityRows CONSTANT)
    // {id, title} entries of the activity picker
    Q_PROPERTY(QVariantList activityChoices READ activityChoices NOTIFY changed)

public:
    explicit FieldDiaryWork(TechnicianDiaryController *diary);

    RowModel *activityRows() const { return m_activityRows; }
    QVariantList activityChoices() const;

    // A field of activity row `index`; numeric fields store the text read as
    // a number, 0 when it does not read, except "hours", which keeps a text
    // that is no finite number as typed (typedActivityHours), for the checks
    // to refuse. A write at index 0 while there is no activity makes the
    // first row, unless it is an empty text (a field left without typing);
    // any other write outside the list is ignored.
    Q_INVOKABLE QString rowText(int index, const QString &key) const;
    Q_INVOKABLE void setRowText(int index, const QString &key, const QString &text, bool numeric);
    Q_INVOKABLE void addActivity();
    Q_INVOKABLE void removeActivity(int index);

    // The rows drawn, after the activities changed.
    void refresh();

signals:
    void changed();

private:
    TechnicianDiaryController *m_diary;
    RowModel *m_activityRows;
};

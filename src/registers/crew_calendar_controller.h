#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"
#include "ui/editor_destination.h"
#include "workspace/record_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The planned crew visits of one day at the selected site, earliest start
// first. The day is a calendar day in the business time zone; it starts as
// the current one.
class CrewCalendarViewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    // The chosen day as "yyyy-MM-dd"; a text that is not a date is ignored.
    Q_PROPERTY(QString dayKey READ dayKey WRITE setDayKey NOTIFY dayChanged)
    Q_PROPERTY(QDate day READ day WRITE setDay NOTIFY dayChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY dayChanged)
    Q_PROPERTY(RecordListModel *visits READ visits CONSTANT)
    Q_PROPERTY(bool showsSitePicker READ showsSitePicker NOTIFY changed)
    Q_PROPERTY(bool canAddVisit READ canAddVisit NOTIFY changed)

public:
    explicit CrewCalendarViewController(QObject *parent = nullptr);

    QString dayKey() const { return m_dayKey; }
    void setDayKey(const QString &key);
    QDate day() const;
    void setDay(const QDate &day);
    // "Planned visits · d MMM yyyy".
    QString sectionTitle() const;
    RecordListModel *visits() const { return m_visits; }
    bool showsSitePicker() const { return m_showsSitePicker; }
    bool canAddVisit() const { return m_canAddVisit; }

    // The day before or after (negative days go back).
    Q_INVOKABLE void moveDays(int days);
    // A new visit preset with the selected site and the chosen day.
    Q_INVOKABLE EditorDestination addVisitDestination() const;

signals:
    void dayChanged();
    void changed();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void update();

    QString m_dayKey;
    RecordListModel *m_visits;
    bool m_showsSitePicker = false;
    bool m_canAddVisit = false;
};

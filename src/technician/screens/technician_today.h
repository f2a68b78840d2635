#pragma once

#include "ui/row_model.h"
#include "technician/screens/technician_screen.h"

#include <QJsonObject>
#include <QVariantList>

// The working-site picker: "Choose an assigned site" (no site), then the
// worker's assigned sites; choosing one makes it the working site.
class TechnicianSiteChoiceController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(QString selection READ selection NOTIFY changed)

public:
    using TechnicianScreen::TechnicianScreen;
    QVariantList choices() const;
    QString selection() const;
    Q_INVOKABLE void choose(const QString &siteID);
};

// The worker's day: today's planned visits across the assigned sites, the open
// work due today or earlier grouped by site with its start action, and what
// the working site allows.
class TechnicianTodayController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString visitsTitle READ visitsTitle NOTIFY changed)
    Q_PROPERTY(RowModel *visits READ visits CONSTANT)
    Q_PROPERTY(RowModel *work READ work CONSTANT)
    Q_PROPERTY(bool scheduleNoteShown READ scheduleNoteShown NOTIFY changed)
    Q_PROPERTY(QString workspaceError READ workspaceError NOTIFY changed)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)
    Q_PROPERTY(QString selectedSite READ selectedSite NOTIFY changed)

public:
    explicit TechnicianTodayController(QObject *parent = nullptr);

    // The business day's date and " · All your sites".
    QString visitsTitle() const;
    // Rows: key, startTime, finishTime, siteName, taskLine, visit.
    RowModel *visits() const { return m_visits; }
    // Rows: key, name, dueLine, notes, canStart, section, firstInSection, task.
    RowModel *work() const { return m_work; }
    // The worker's account is not linked to a crew record.
    bool scheduleNoteShown() const;
    // The workspace's error while it is online; hidden offline.
    QString workspaceError() const;
    bool startEnabled() const;
    QString selectedSite() const;

    // Sends "start_task" for the task of the work row.
    Q_INVOKABLE void startTask(int row);
    QCoro::Task<> startTaskOf(Record task);

protected:
    void workspaceUpdated() override;

private:
    RowModel *m_visits;
    RowModel *m_work;
};

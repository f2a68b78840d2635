#pragma once

#include "ui/row_model.h"
#include "technician/screens/technician_screen.h"

#include <QJsonObject>
#include <QVariantList>

// The worker's timesheet form and the timesheets the server holds for them.
// The form's dates and times are keys of the business time zone, which is
// where the pickers show them and how they are sent.
class TechnicianTimesheetsController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    Q_PROPERTY(QVariantList siteChoices READ siteChoices NOTIFY changed)
    Q_PROPERTY(QVariantList taskChoices READ taskChoices NOTIFY formChanged)
    Q_PROPERTY(QString site READ site WRITE setSite NOTIFY formChanged)
    Q_PROPERTY(QString task READ task WRITE setTask NOTIFY formChanged)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY formChanged)
    Q_PROPERTY(QString start READ start WRITE setStart NOTIFY formChanged)
    Q_PROPERTY(QString finish READ finish WRITE setFinish NOTIFY formChanged)
    Q_PROPERTY(int breakMinutes READ breakMinutes WRITE setBreakMinutes NOTIFY formChanged)
    Q_PROPERTY(QString breakLabel READ breakLabel NOTIFY formChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY formChanged)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY formChanged)
    Q_PROPERTY(RowModel *timesheets READ timesheets CONSTANT)

public:
    explicit TechnicianTimesheetsController(QObject *parent = nullptr);

    // "schedule_linked" reads "Yes" (the text, or true).
    bool linked() const;
    // "Select a site", then the worker's sites.
    QVariantList siteChoices() const;
    // "No task", then the tasks of the chosen site.
    QVariantList taskChoices() const;

    QString site() const { return m_site; }
    // A new site resets the task.
    void setSite(const QString &site);
    QString task() const { return m_task; }
    void setTask(const QString &task);
    QString day() const { return m_day; }
    void setDay(const QString &day);
    QString start() const { return m_start; }
    void setStart(const QString &start);
    QString finish() const { return m_finish; }
    void setFinish(const QString &finish);
    int breakMinutes() const { return m_breakMinutes; }
    // Held from 0 to 720 minutes.
    void setBreakMinutes(int minutes);
    QString breakLabel() const;
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);

    QString submitLabel() const;
    // Not while a submission runs, nor once one went until the form changes.
    bool submitEnabled() const;
    // The "submit_timesheet" record of the form as it stands.
    QJsonObject record() const;

    // Rows: key, title, line.
    RowModel *timesheets() const { return m_timesheets; }

    Q_INVOKABLE void submit() { submitTimesheet(); }
    QCoro::Task<> submitTimesheet();

signals:
    void formChanged();

protected:
    void workspaceUpdated() override;

private:
    void touch();

    QString m_site;
    QString m_task;
    QString m_day;
    QString m_start;
    QString m_finish;
    int m_breakMinutes = 30;
    QString m_notes;
    RowModel *m_timesheets;
};

// The worker's issue report and the issues they have reported.
class TechnicianIssuesController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList siteChoices READ siteChoices NOTIFY changed)
    Q_PROPERTY(QVariantList categoryChoices READ categoryChoices CONSTANT)
    Q_PROPERTY(QVariantList priorityChoices READ priorityChoices CONSTANT)
    Q_PROPERTY(QString site READ site WRITE setSite NOTIFY formChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY formChanged)
    Q_PROPERTY(QString priority READ priority WRITE setPriority NOTIFY formChanged)
    Q_PROPERTY(QString due READ due WRITE setDue NOTIFY formChanged)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY formChanged)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY formChanged)
    Q_PROPERTY(RowModel *issues READ issues CONSTANT)

public:
    explicit TechnicianIssuesController(QObject *parent = nullptr);

    QVariantList siteChoices() const;
    static QStringList categories();
    static QStringList priorities();
    QVariantList categoryChoices() const;
    QVariantList priorityChoices() const;

    QString site() const { return m_site; }
    void setSite(const QString &site);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString category() const { return m_category; }
    void setCategory(const QString &category);
    QString priority() const { return m_priority; }
    void setPriority(const QString &priority);
    // The review date's key in the business time zone.
    QString due() const { return m_due; }
    void setDue(const QString &due);
    QString details() const { return m_details; }
    void setDetails(const QString &details);

    QString submitLabel() const;
    // Not while a submission runs, nor once one went until the form changes.
    bool submitEnabled() const;
    QJsonObject record() const;

    // Rows: key, title, line, action.
    RowModel *issues() const { return m_issues; }

    Q_INVOKABLE void submit() { submitIssue(); }
    QCoro::Task<> submitIssue();

signals:
    void formChanged();

protected:
    void workspaceUpdated() override;

private:
    void touch();

    QString m_site;
    QString m_name;
    QString m_category = QStringLiteral("Safety observation");
    QString m_priority = QStringLiteral("Normal");
    QString m_due;
    QString m_details;
    RowModel *m_issues;
};

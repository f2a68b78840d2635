#pragma once

#include "ui/row_model.h"
#include "technician/screens/technician_screen.h"

#include <QJsonObject>
#include <QUrl>

// A planned visit's page: its times and lines, the working site it chooses,
// the diary it records and the links to its site.
class TechnicianVisitController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap visit READ visitMap WRITE setVisitMap NOTIFY visitChanged)
    Q_PROPERTY(QString siteID READ siteID NOTIFY visitChanged)
    Q_PROPERTY(QString siteName READ siteName NOTIFY visitChanged)
    Q_PROPERTY(QString timeSpan READ timeSpan NOTIFY visitChanged)
    Q_PROPERTY(QStringList lines READ lines NOTIFY visitChanged)
    Q_PROPERTY(bool siteLinksEnabled READ siteLinksEnabled NOTIFY changed)

public:
    using TechnicianScreen::TechnicianScreen;

    QJsonObject visit() const { return m_visit; }
    void setVisit(const QJsonObject &visit);
    QVariantMap visitMap() const { return m_visit.toVariantMap(); }
    void setVisitMap(const QVariantMap &visit) { setVisit(QJsonObject::fromVariantMap(visit)); }
    QString siteID() const;
    // The site name, with " · Demo" for a demonstration site.
    QString siteName() const;
    // Start, an en dash, finish.
    QString timeSpan() const;
    // The task name, the address and the notes, those that are not empty.
    QStringList lines() const;
    // The working site is the visit's.
    bool siteLinksEnabled() const;

    // The page is shown: the visit's site becomes the working site.
    Q_INVOKABLE void appear();
    // A new diary of the visit, made when the member asks to record it.
    QJsonObject beginDiary() const;
    Q_INVOKABLE QVariantMap newDiary() const { return beginDiary().toVariantMap(); }

signals:
    void visitChanged();

private:
    QJsonObject m_visit;
};

// The assigned sites with their addresses, plan counts and demonstration marks.
class TechnicianSitesController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RowModel *sites READ sites CONSTANT)

public:
    explicit TechnicianSitesController(QObject *parent = nullptr);
    // Rows: key, title, address, planLine, hasPlans, demo.
    RowModel *sites() const { return m_sites; }

protected:
    void workspaceUpdated() override;

private:
    RowModel *m_sites;
};

// One assigned site's page: its header, the work actions, its alerts, notes
// and scope, the worker's due work, tasks and diaries there, and its
// supervisor. A site the profile does not list is outside the worker's access.
class TechnicianSiteOverviewController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(bool inAccess READ inAccess NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString supervisor READ supervisor NOTIFY changed)
    Q_PROPERTY(bool demo READ demo NOTIFY changed)
    Q_PROPERTY(QUrl directions READ directions NOTIFY changed)
    Q_PROPERTY(bool hasDirections READ hasDirections NOTIFY changed)
    Q_PROPERTY(bool safetyEnabled READ safetyEnabled NOTIFY changed)
    Q_PROPERTY(RowModel *alerts READ alerts CONSTANT)
    Q_PROPERTY(QString alertsTitle READ alertsTitle NOTIFY changed)
    Q_PROPERTY(QStringList notes READ notes NOTIFY changed)
    Q_PROPERTY(RowModel *dueTasks READ dueTasks CONSTANT)
    Q_PROPERTY(QString dueTitle READ dueTitle NOTIFY changed)
    Q_PROPERTY(RowModel *siteTasks READ siteTasks CONSTANT)
    Q_PROPERTY(RowModel *siteDiaries READ siteDiaries CONSTANT)

public:
    explicit TechnicianSiteOverviewController(QObject *parent = nullptr);

    QString project() const { return m_project; }
    void setProject(const QString &project);
    bool inAccess() const;
    QJsonObject site() const;
    QString title() const;
    // The site's "status", "address" and "supervisor" texts.
    QString status() const { return siteText("status"); }
    QString address() const { return siteText("address"); }
    QString supervisor() const { return siteText("supervisor"); }
    bool demo() const;
    QUrl directions() const;
    bool hasDirections() const { return !directions().isEmpty(); }
    bool safetyEnabled() const;
    // Rows: title, message; only for the detail of this site.
    RowModel *alerts() const { return m_alerts; }
    QString alertsTitle() const;
    // The description and the scope, those that are not empty.
    QStringList notes() const;
    // Task rows: key, title, line, notes.
    RowModel *dueTasks() const { return m_due; }
    QString dueTitle() const;
    RowModel *siteTasks() const { return m_tasks; }
    // Rows: key, label, editable, diary.
    RowModel *siteDiaries() const { return m_diaries; }

    Q_INVOKABLE void appear();
    // A new diary of this site, made when the member asks to record a visit.
    QJsonObject beginDiary() const;
    Q_INVOKABLE QVariantMap newDiary() const { return beginDiary().toVariantMap(); }

signals:
    void projectChanged();

protected:
    void workspaceUpdated() override;

private:
    QString siteText(const char *key) const;
    QString m_project;
    RowModel *m_alerts;
    RowModel *m_due;
    RowModel *m_tasks;
    RowModel *m_diaries;
};

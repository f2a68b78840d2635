#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The lines of one record's row in a list: the title and status, then the
// site's address, progress and plans for a site, or the column line and the
// site line for any other record, and the demonstration and pending markers.
// Follows the workspace, so referenced names and plan counts stay current.
class RecordRowController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString entity READ entity WRITE setEntity NOTIFY entityChanged)
    Q_PROPERTY(QJsonObject row READ row WRITE setRow NOTIFY rowChanged)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool isSite READ isSite NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString hoursText READ hoursText NOTIFY changed)
    Q_PROPERTY(int planCount READ planCount NOTIFY changed)
    Q_PROPERTY(QString plansText READ plansText NOTIFY changed)
    Q_PROPERTY(QString columnLine READ columnLine NOTIFY changed)
    Q_PROPERTY(QString siteLine READ siteLine NOTIFY changed)
    Q_PROPERTY(bool demo READ demo NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)

public:
    explicit RecordRowController(QObject *parent = nullptr);

    QString entity() const { return m_entity; }
    void setEntity(const QString &entity);
    QJsonObject row() const { return m_row; }
    void setRow(const QJsonObject &row);

    QString title() const { return m_title; }
    QString status() const { return fieldText(m_row, QStringLiteral("status")); }
    bool isSite() const { return m_entity == QLatin1String("projects"); }
    QString address() const { return fieldText(m_row, QStringLiteral("address")); }
    // "Tasks <p>% complete", p cut toward zero.
    QString progressText() const;
    // "<h> h recorded".
    QString hoursText() const;
    int planCount() const { return m_planCount; }
    // "<n> site plan(s) · maps & handover", or "No site plan uploaded".
    QString plansText() const;
    QString columnLine() const { return m_columnLine; }
    // The site's title; empty for a record without a site.
    QString siteLine() const { return m_siteLine; }
    // "demo" reads as exactly 1.
    bool demo() const { return fieldNumber(m_row, QStringLiteral("demo")) == 1; }
    bool pending() const { return m_row.value(QStringLiteral("_pending")).toBool(); }

signals:
    void entityChanged();
    void rowChanged();
    void changed();

private:
    void refreshFromWorkspace() override;
    void update();

    QString m_entity;
    QJsonObject m_row;
    QString m_title;
    QString m_columnLine;
    QString m_siteLine;
    int m_planCount = 0;
};

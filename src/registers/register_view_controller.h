#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"
#include "ui/editor_destination.h"
#include "workspace/record_list_model.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The register of one module: the site's confirmed records (every site in
// the Sites register), filtered by a status chip and a search, newest first,
// with the texts of the screen around them.
class RegisterViewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString entity READ entity WRITE setEntity NOTIFY entityChanged)
    // The status chip in force, "" for all; starts as the screen was opened with.
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(RecordListModel *records READ records CONSTANT)

    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList statuses READ statuses NOTIFY changed)
    Q_PROPERTY(bool showsSitePicker READ showsSitePicker NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(bool showsWeeklyReport READ showsWeeklyReport NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)

public:
    explicit RegisterViewController(QObject *parent = nullptr);

    QString entity() const { return m_entity; }
    void setEntity(const QString &entity);
    QString status() const { return m_records->status(); }
    void setStatus(const QString &status);
    QString search() const { return m_records->search(); }
    void setSearch(const QString &search);
    RecordListModel *records() const { return m_records; }

    // The schema has the module.
    bool available() const { return m_available; }
    // "Sites" for "projects", else the module's label ("Records" without one).
    QString title() const { return m_title; }
    // The distinct non-empty statuses of the site's records, ascending.
    QStringList statuses() const { return m_statuses; }
    bool showsSitePicker() const { return m_showsSitePicker; }
    bool canAdd() const { return m_canAdd; }
    bool showsWeeklyReport() const { return m_entity == QLatin1String("diaries"); }
    QString searchLabel() const;
    // The number of records listed and the title in lower case.
    QString headerText() const;
    // "No matching records" under a filter, else "No <title> yet".
    QString emptyTitle() const;
    QString symbol() const;

    // What "Add" opens the editor for: a new record of the module preset with
    // the selected site ("" for all sites).
    Q_INVOKABLE EditorDestination addDestination() const;

signals:
    void entityChanged();
    void statusChanged();
    void searchChanged();
    void changed();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void update();

    QString m_entity;
    RecordListModel *m_records;
    bool m_available = false;
    QString m_title = QStringLiteral("Records");
    QStringList m_statuses;
    bool m_showsSitePicker = false;
    bool m_canAdd = false;
};

#pragma once

#include "workspace/workspace_screen.h"
#include "ui/screen_controller.h"
#include <QAbstractListModel>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// One row of the workspace menu: a section heading, or an entry that opens a
// register ("register", target the module id), the crew calendar
// ("calendar") or a tool ("tool", target one of "commercial", "siteSafety",
// "fieldSafety", "syncCentre", "siteMaps", "reports", "analytics",
// "peopleAccess", "companyProfile", "settings"). An entry other than a
// register opens `destination` (a Destination::Kind) with `arguments`.
struct MenuRow {
    bool heading = false;
    QString title;
    QString kind;
    QString target;
    int destination = -1;
    QVariantMap arguments;
    bool operator==(const MenuRow &) const = default;
};

// The rows of the workspace menu, headings included.
class MenuModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workspace menu's controller owns its rows.")

public:
    enum Role { HeadingRole = Qt::UserRole + 1, TitleRole, KindRole, TargetRole, DestinationRole, ArgumentsRole };

    using QAbstractListModel::QAbstractListModel;

    const QList<MenuRow> &rows() const { return m_rows; }
    // Replaces the rows; nothing is signalled when they are the same.
    void setRows(const QList<MenuRow> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<MenuRow> m_rows;
};

// The searchable menu of every register and tool the member's role allows.
class WorkspaceMenuController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY changed)
    Q_PROPERTY(QString memberLine READ memberLine NOTIFY changed)
    Q_PROPERTY(MenuModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)

public:
    explicit WorkspaceMenuController(QObject *parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString companyName() const;
    // The member's name, " · ", and the role capitalised word by word.
    QString memberLine() const;
    MenuModel *rows() const { return m_rows; }
    // A search that finds nothing: the menu ends with "No matching tools".
    bool showsEmpty() const;

    // The search test: an empty search, or the text contains it without
    // regard to case.
    bool matches(const QString &text) const;
    bool hasMatches() const;

signals:
    void searchChanged();
    void changed();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    bool managerRole() const;
    void update();

    QString m_search;
    MenuModel *m_rows;
};

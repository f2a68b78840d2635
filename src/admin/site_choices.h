#pragma once

#include "foundation/model/json.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The site switches of the access forms: one row per offered site (its id
// text, its title and whether it is chosen) over a selection that may also
// hold ids of sites no longer offered, which are kept and sent back.
class SiteChoiceModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Site choices belong to their form.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IDRole = Qt::UserRole + 1, TitleRole, SelectedRole };

    explicit SiteChoiceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The offered sites: each record's id text and title (recordTitle), with
    // " · Demo" added when demoSuffix is set and the record's "demo" is 1.
    void setSites(const QList<Record> &sites, bool demoSuffix);
    void setSelection(const QSet<QString> &ids);
    const QSet<QString> &selection() const { return m_selection; }
    // The chosen ids in ascending text order.
    QStringList sortedSelection() const;

    Q_INVOKABLE void setSelected(const QString &id, bool selected);

signals:
    void countChanged();
    void selectionChanged();

private:
    struct Site {
        QString id;
        QString title;
    };
    QList<Site> m_sites;
    QSet<QString> m_selection;
};

// The projects a form offers: all of the workspace's "projects" in its order,
// without those whose "status" reads "Archived".
QList<Record> offeredSites(const QList<Record> &projects);

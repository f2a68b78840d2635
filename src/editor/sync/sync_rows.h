#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of one list of the Sync Centre screens, each a map from the role
// names to values prepared by the controller. A new list with the same row
// keys in the same order changes only the rows whose values differ, so a row
// updates in place as its submission moves on; any other new list resets.
class SyncRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows belong to their screen.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    // The first role is the row's key.
    explicit SyncRows(QByteArrayList roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QVariantMap> &rows() const { return m_rows; }
    void setRows(QList<QVariantMap> rows);
    // The values of one role, row by row.
    QVariantList column(const QByteArray &role) const;

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QList<QVariantMap> m_rows;
};

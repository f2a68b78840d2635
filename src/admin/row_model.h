#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of one list of an administration screen, each a map from the
// model's role names to values prepared by its controller. Replacing the rows
// resets the model.
class RowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows belong to their screen.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    RowModel(QByteArrayList roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QVariantMap> &rows() const { return m_rows; }
    void setRows(QList<QVariantMap> rows);
    // One value of a row; invalid outside the list.
    QVariant value(int row, const QByteArray &role) const;

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QList<QVariantMap> m_rows;
};

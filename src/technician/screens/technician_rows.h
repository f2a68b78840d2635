#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of one list of a technician screen: each row a map whose keys are
// the roles the delegates read. The screen's controller replaces the rows
// whenever what they are derived from changes.
class TechnicianRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows are made by the screens' controllers.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    TechnicianRows(QByteArrayList roles, QObject *parent);

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    // Replaces the rows; nothing is announced when they are equal.
    void setRows(const QList<QVariantMap> &rows);
    Q_INVOKABLE QVariantMap at(int row) const { return m_rows.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QList<QVariantMap> m_rows;
};

#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of one list of a safety screen, each a map from the model's role
// names to values its controller prepared. New rows of the same count change
// the rows in place (so a field being typed into keeps its focus); another
// count resets the model.
class SafetyRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows belong to their screen.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit SafetyRows(QByteArrayList roles, QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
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

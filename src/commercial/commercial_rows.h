#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows a commercial screen lists (documents, lines, history, actions),
// each a map of display values under the model's role names. The screen's
// controller computes the rows; the model replaces them with precise signals:
// rows that stayed the same send nothing, changed rows send dataChanged, and
// only a change in the number of rows resets the model.
class CommercialRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows are made by the commercial screens' controllers.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit CommercialRows(QByteArrayList roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    void setRows(const QList<QVariantMap> &rows);
    // The value of a role of a row; invalid outside the rows.
    Q_INVOKABLE QVariant value(int row, const QString &role) const;

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QList<QVariantMap> m_rows;
};

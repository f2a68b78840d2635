#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of one list of a screen, each a map from the model's role names to
// the display values its controller prepared. The controller replaces the
// rows whenever what they are derived from changes; the model announces only
// what changed, row by row and never as a reset: equal rows send nothing,
// changed rows send dataChanged (so a field being typed into keeps its place),
// and added or removed rows are inserted or removed.
class RowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows are made by the screens' controllers.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RowModel(QByteArrayList roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    void setRows(const QList<QVariantMap> &rows);
    // The value of a role of a row; invalid outside the rows.
    Q_INVOKABLE QVariant value(int row, const QString &role) const;
    // A whole row; empty outside the rows.
    Q_INVOKABLE QVariantMap at(int row) const { return m_rows.value(row); }

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QList<QVariantMap> m_rows;
};

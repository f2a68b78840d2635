#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QHash>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of one list of the Sync Centre screens, each a map from the role
// names to values prepared by the controller, identified by the first role's
// value. A new list is matched to the shown one by that key: rows whose key
// is gone are removed, new keys inserted, a row that changed place is moved,
// and a kept row whose values differ announces just the roles that changed,
// so a row updates in place as its submission moves on and views keep their
// delegates and scroll position. Nothing is announced as a reset.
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
    // Rows left as they were should be handed back as the same (shared) maps:
    // equal maps cost one comparison, so a long list with one changed row is
    // matched quickly.
    void setRows(QList<QVariantMap> rows);
    // One row by itself, each announced as setRows announces it: the row at
    // `at` given new values (just its changed roles), a row inserted before
    // `at`, the row at `at` removed.
    void replaceRow(qsizetype at, const QVariantMap &row);
    void insertRowAt(qsizetype at, const QVariantMap &row);
    void removeRowAt(qsizetype at);
    // The values of one role, row by row.
    QVariantList column(const QByteArray &role) const;
    // The row with that key; -1 when there is none.
    int indexOf(const QString &key) const;

signals:
    void countChanged();

private:
    QString keyOf(const QVariantMap &row) const;

    QByteArrayList m_roles;
    QList<QString> m_roleNames; // the roles as map keys
    QList<QVariantMap> m_rows;
    mutable QHash<QString, int> m_index; // key to row, made when first asked after a change
};

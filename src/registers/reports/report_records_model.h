#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The data rows of a report reply, one list row each: "Record <n> · <first
// field>" and the row's fields paired with the header's column names, in
// header order (a short row gives empty values; fields beyond the header are
// not shown).
class ReportRecordsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the reports screen.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, FieldsRole };

    using QAbstractListModel::QAbstractListModel;

    // The parsed reply, header first; an empty list for none.
    void setRows(const QList<QStringList> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_records.size()); }
    QString title(int row) const;
    // {title, value} pairs of the row.
    QVariantList fields(int row) const;

signals:
    void countChanged();

private:
    QStringList m_header;
    QList<QStringList> m_records;
};

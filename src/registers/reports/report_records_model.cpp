/*
 * Splits parsed report rows into a header and records, and serves each record as a title and a
 * list of named fields. Both are built on request from the stored rows, so setRows() is the only
 * place that changes state.
 */
#include "report_records_model.h"

#include "foundation/model/display_text.h"
#include <QVariantMap>

void ReportRecordsModel::setRows(const QList<QStringList> &rows)
{
    beginResetModel();
    m_header = rows.isEmpty() ? QStringList() : rows.first();
    // mid(1) of an empty list is empty, so no rows gives no records.
    m_records = rows.mid(1);
    endResetModel();
    emit countChanged();
}

int ReportRecordsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QString ReportRecordsModel::title(int row) const
{
    // The row must be valid, as at() does not check it in release builds; data() ensures this
    // through checkIndex().
    const QStringList &record = m_records.at(row);
    return joinShown({QStringLiteral("Record %1").arg(row + 1), record.isEmpty() ? QString() : record.first()});
}

QVariantList ReportRecordsModel::fields(int row) const
{
    const QStringList &record = m_records.at(row);
    QVariantList fields;
    // Runs over the header, not the record: with three columns and a record of two fields,
    // value(2) gives an empty text.
    for (qsizetype column = 0; column < m_header.size(); ++column)
        fields.append(QVariantMap{{QStringLiteral("title"), m_header.at(column)},
                                  {QStringLiteral("value"), record.value(column)}});
    return fields;
}

QVariant ReportRecordsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case TitleRole:
        return title(index.row());
    case FieldsRole:
        return fields(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ReportRecordsModel::roleNames() const
{
    return {{TitleRole, "title"}, {FieldsRole, "fields"}};
}

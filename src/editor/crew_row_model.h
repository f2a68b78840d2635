#pragma once

#include "foundation/model/json.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The diary's crew rows as the crew stage draws them: the held texts and the
// two hints of each row. Setting as many rows as before updates them in
// place, so that an entry keeps its focus while the member types.
class CrewRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Crew rows belong to a record editor.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { EmployeeRole = Qt::UserRole + 1, StartRole, FinishRole, BreakRole, NeedsEmployeeRole, ShiftHintRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    void setRows(const QList<Record> &rows);

signals:
    void countChanged();

private:
    QList<Record> m_rows;
};

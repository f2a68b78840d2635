#pragma once

#include "ui/row_model.h"

#include <QStringList>

// One role of every row of a screen's list, as text: a whole list compared in
// one expectation.
inline QStringList column(const RowModel *rows, const char *role)
{
    QStringList values;
    for (const QVariantMap &row : rows->rows())
        values.append(row.value(QString::fromLatin1(role)).toString());
    return values;
}

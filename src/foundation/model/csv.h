#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads CSV text into rows of fields, nothing trimmed or converted. Byte-order
// marks are dropped wherever they stand; a line ends at a line feed, a carriage
// return or both together; a quoted field may hold commas, line breaks and
// doubled quotes, and text after its closing quote continues the same field.
// Rows may differ in length. Throws TarvelError "The CSV contains an unexpected
// quote." for a quote inside an unquoted field and "The CSV has an unfinished
// quoted field." when the text ends inside quotes.
QList<QStringList> parseCSV(const QString &text);

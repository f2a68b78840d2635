/*
 * Splits the text in a single pass, with one flag telling whether the current character lies
 * inside quotes. Finished fields collect in a row and finished rows in the result; malformed
 * quoting throws, so no partial result is returned.
 */
#include "csv.h"

#include "tarvel_error.h"

#include <QTextBoundaryFinder>

QList<QStringList> parseCSV(const QString &input)
{
    QString text = input;
    text.remove(QChar(0xFEFF));
    // Needed before the walk, as a CR LF pair forms one grapheme of two code units and would match
    // no line-end test. Pairs inside quoted fields become a line feed as well.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool inQuotes = false;
    // Walked by user-perceived characters, so a quote, comma or line break that
    // carries a combining mark is text, not syntax.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end != -1; start = end, end = characters.toNextBoundary()) {
        const QStringView character = QStringView(text).sliced(start, end - start);
        // A grapheme of several code units becomes a null QChar, which equals none of the syntax
        // characters, and is added to the field whole.
        const QChar c = character.size() == 1 ? character.front() : QChar();
        if (c == u'"') {
            if (!inQuotes) {
                if (!field.isEmpty())
                    throw TarvelError::message(QStringLiteral("The CSV contains an unexpected quote."));
                inQuotes = true;
            } else {
                // A doubled quote inside quotes is one quote of the field.
                const qsizetype next = characters.toNextBoundary();
                // Looking ahead has moved the finder, so a pair is consumed through end, while a
                // single quote needs the position set back. In "a""b" the quote at index 2 has end
                // 3 and next 4, giving a"b.
                if (next == end + 1 && text.at(end) == u'"') {
                    field += u'"';
                    end = next;
                } else {
                    characters.setPosition(end);
                    inQuotes = false;
                }
            }
        } else if (c == u',' && !inQuotes) {
            row.append(field);
            field.clear();
        } else if ((c == u'\n' || c == u'\r') && !inQuotes) {
            row.append(field);
            rows.append(row);
            field.clear();
            row.clear();
        } else {
            field += character;
        }
    }
    if (inQuotes)
        throw TarvelError::message(QStringLiteral("The CSV has an unfinished quoted field."));
    // Adds a last line without a line break. After "a,b\n" both are empty and no extra row
    // appears, whereas "a," still gets its empty second field.
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

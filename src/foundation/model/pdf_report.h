#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Renders a table as an A4 PDF of labelled record blocks: every page starts with
// the title and the line "<subtitle> · <today> · Perth"; the first row holds the
// column names and each further row becomes a block "Record n" followed by one
// "name: value" line per column. Returns the document's bytes. Runs on the main
// thread (it needs the QGuiApplication's fonts).
QByteArray renderPDFReport(const QString &title, const QString &subtitle, const QList<QStringList> &rows);

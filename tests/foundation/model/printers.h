#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Readable GoogleTest messages for Qt's text types.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

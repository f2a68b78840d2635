#pragma once

#include "foundation/model/tarvel_error.h"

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

// The description of the TarvelError that call throws, or "(no error)".
template<typename Call>
QString errorOf(Call call)
{
    try {
        call();
    } catch (const TarvelError &error) {
        return error.errorDescription();
    }
    return QStringLiteral("(no error)");
}

#pragma once

#include <QString>

// Percent-encodes a value for a URL query component: only the unreserved
// characters (letters, digits, "-", ".", "_", "~") stay as they are.
QString encodeQueryValue(const QString &value);

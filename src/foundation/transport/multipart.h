#pragma once

#include <QString>

// Text fit for a quoted header parameter (a multipart part's name or file
// name): double quotes, CR and LF removed, so that no value can end the
// parameter or the header line early.
QString headerSafe(QString text);

#pragma once

#include "foundation/model/json.h"

#include <QList>

// The cached view: the "data" objects of the usable downloaded sites, in list
// order, merged into one module map. Arrays of records are joined by identity
// ("ref" for "diary_safety_options", "id" otherwise; the first occurrence wins),
// any other value is taken from the last site that has it.
QJsonObject mergeSiteData(const QList<QJsonObject> &siteData);

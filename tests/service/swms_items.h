#pragma once

#include <QJsonObject>
#include <QString>

namespace standin {

// A SWMS item of the field data after a "save_swms" of `record` (from the
// company side or a field worker): the record as "body" (without its
// "expected_updated_at"), "status" "Published" or "Draft", a new
// "updated_at" and, for a publish, a new current version by `author`
// in front of "versions". `item` is the item saved before, or empty.
QJsonObject savedSWMSItem(QJsonObject item, const QJsonObject &record, const QString &author, const QString &stamp);

} // namespace standin

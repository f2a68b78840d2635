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

// A diary as saved, its safety review ("safety_review") holding the linked
// versions as the service keeps them: "swms" lists, for each ref of
// "swms_refs" in order, the version of that ref offered to the diary's site
// (`options`, the "diary_safety_options"), else the one `stored` (the diary
// saved before, or empty) kept; a ref of neither is left out. What was sent
// under "swms" is not taken. A diary without a review object is unchanged.
QJsonObject withLinkedSWMS(QJsonObject diary, const QJsonArray &options, const QJsonObject &stored);

} // namespace standin

#include "swms_items.h"

#include <QJsonArray>
#include <QUuid>
#include <algorithm>

namespace standin {

QJsonObject savedSWMSItem(QJsonObject item, const QJsonObject &record, const QString &author, const QString &stamp)
{
    QJsonObject body = record;
    body.remove(QStringLiteral("expected_updated_at"));
    QString id = record.value(QLatin1String("id")).toVariant().toString();
    if (id.isEmpty())
        id = QStringLiteral("swms-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    body.insert(QStringLiteral("id"), id);
    const QString status = record.value(QLatin1String("status")).toString();
    const bool published = status == QLatin1String("Published") || status == QLatin1String("Completed");
    item.insert(QStringLiteral("id"), id);
    item.insert(QStringLiteral("project_id"), record.value(QLatin1String("project_id")).toVariant().toString());
    item.insert(QStringLiteral("body"), body);
    item.insert(QStringLiteral("status"), published ? QStringLiteral("Published") : QStringLiteral("Draft"));
    item.insert(QStringLiteral("editable"), true);
    item.insert(QStringLiteral("updated_at"), stamp);
    QJsonArray versions = item.value(QLatin1String("versions")).toArray();
    if (published) {
        int latest = 0;
        for (const QJsonValue &version : versions)
            latest = std::max(latest, version.toObject().value(QLatin1String("version")).toInt());
        versions.prepend(QJsonObject{{QStringLiteral("id"), QStringLiteral("swv-") + QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {QStringLiteral("version"), latest + 1},
                                     {QStringLiteral("author_name"), author}});
    }
    item.insert(QStringLiteral("versions"), versions);
    if (!item.contains(QLatin1String("acknowledgements")))
        item.insert(QStringLiteral("acknowledgements"), QJsonArray());
    return item;
}

} // namespace standin

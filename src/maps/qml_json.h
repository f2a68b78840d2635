#pragma once

#include <QJSValue>
#include <QJsonValue>
#include <QVariant>

// A JSON value from what QML assigned to a var property: an object or array
// (as a map, list or script value), or a scalar.
inline QJsonValue jsonFromQml(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return QJsonValue::fromVariant(value.value<QJSValue>().toVariant());
    return QJsonValue::fromVariant(value);
}

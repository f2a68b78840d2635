#pragma once

#include <QJSValue>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QVariant>

// A JSON array a controller hands to QML as it is: QML passes the object on
// to the item that draws it, where a bare array would be copied into script
// values and back at every step (slow for thousands of work areas).
class JsonArrayHolder : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    QJsonArray array;
};

// A JSON value from what QML assigned to a var property: an object or array
// (as a map, list, script value or JsonArrayHolder), or a scalar.
inline QJsonValue jsonFromQml(const QVariant &value)
{
    if (const auto *holder = qobject_cast<const JsonArrayHolder *>(value.value<QObject *>()))
        return holder->array;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return QJsonValue::fromVariant(value.value<QJSValue>().toVariant());
    return QJsonValue::fromVariant(value);
}

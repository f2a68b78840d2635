#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Symbol images by the names the screens use ("map", "wifi.slash", …), drawn
// from bundled icons; the table of names lives in symbols.cmake. An unknown
// name gets a neutral fallback icon, never an empty image.
class Symbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The resource path (":/…") of the icon drawing `name`.
    static QString resourcePath(const QString &name);
    // The same as a "qrc:" URL, for Image sources and control icons.
    Q_INVOKABLE static QUrl source(const QString &name);
    // Whether `name` has an icon of its own (not the fallback).
    Q_INVOKABLE static bool isKnown(const QString &name);
    // Every name with an icon of its own, sorted.
    static QStringList names();
};

#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The thumbnail of one pending diary photograph: given the photograph's Base64
// JPEG, it makes the small picture off the main thread (queued with the photo
// preparations) and offers it as an image address. `source` is "" until it is
// made, and stays "" when the photograph does not decode; a newer `image`
// replaces the work of an older one, whose result is dropped.
class PendingThumbnail : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)

public:
    explicit PendingThumbnail(QObject *parent = nullptr);

    QString image() const { return m_image; }
    void setImage(const QString &image);
    QString source() const { return m_source; }

signals:
    void imageChanged();
    void sourceChanged();

private:
    QCoro::Task<void> make(QString image, quint64 request);
    void setSource(const QString &source);

    QString m_image;
    QString m_source;
    quint64 m_request = 0;
};

#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class CameraDevice;

// The camera as a screen shows it: whether the machine has one, the
// viewfinder frame, and one still picture. start() when the camera sheet
// opens; takePicture() delivers the picture through captured() and then asks
// the sheet to close (dismissed()); cancel() only closes it. A capture that
// brings no picture delivers nothing and still closes. The picture is handed
// over as taken: the caller prepares it.
class CameraCapture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    // The viewfinder frame, a QImage (null while the camera is off).
    Q_PROPERTY(QVariant frame READ frameValue NOTIFY frameChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)

public:
    explicit CameraCapture(QObject *parent = nullptr);
    ~CameraCapture() override;

    bool available() const { return m_available; }
    bool active() const { return m_active; }
    QImage frame() const { return m_frame; }
    QVariant frameValue() const { return m_frame; }
    QString error() const { return m_error; }
    bool capturing() const { return m_capturing; }

    // The sentence shown in place of the camera where the machine has none.
    static QString unavailableText();

    Q_INVOKABLE void start();
    Q_INVOKABLE void takePicture();
    Q_INVOKABLE void cancel();

signals:
    void activeChanged();
    void frameChanged();
    void errorChanged();
    void capturingChanged();
    void captured(const QImage &picture);
    void dismissed();

private:
    void finish();
    void setError(const QString &error);
    void setCapturing(bool capturing);

    std::unique_ptr<CameraDevice> m_device;
    bool m_available = false;
    bool m_active = false;
    bool m_capturing = false;
    QImage m_frame;
    QString m_error;
};

#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// One camera the application can show and take a still picture with. The
// system's camera (Qt Multimedia) is the one the application uses; tests and
// machines without a camera use StillCamera in its place.
class CameraDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the machine offers a camera at all.
    virtual bool available() const = 0;
    // Starts the viewfinder; frames arrive through frameChanged.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Takes one still picture: captured once with the picture, or failed.
    virtual void capture() = 0;

signals:
    void frameChanged(const QImage &frame);
    void captured(const QImage &picture);
    void failed(const QString &message);
};

// Makes the camera the screens use. Tests install their own factory; an empty
// one restores the system's camera.
using CameraFactory = std::function<std::unique_ptr<CameraDevice>()>;
void setCameraFactory(CameraFactory factory);
std::unique_ptr<CameraDevice> makeCameraDevice();

// A camera whose availability and picture are given: it shows `picture` as
// its viewfinder and delivers it on capture, or fails with `failure` when
// that is set.
class StillCamera : public CameraDevice {
    Q_OBJECT
public:
    explicit StillCamera(bool available, QImage picture = {}, QString failure = {});

    bool available() const override { return m_available; }
    void start() override;
    void stop() override { m_running = false; }
    void capture() override;
    bool running() const { return m_running; }

private:
    bool m_available;
    bool m_running = false;
    QImage m_picture;
    QString m_failure;
};

#include "registers/photos/camera_device.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// The system's default camera through Qt Multimedia: a capture session with
// a video sink for the viewfinder and an image capture for the still picture,
// taken to memory only (nothing is written to disk).
class SystemCamera : public CameraDevice {
public:
    SystemCamera()
    {
        m_session.setImageCapture(&m_imageCapture);
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
            if (!image.isNull())
                emit frameChanged(image);
        });
        connect(&m_imageCapture, &QImageCapture::imageCaptured, this,
                [this](int, const QImage &picture) { emit captured(picture); });
        connect(&m_imageCapture, &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString &message) { emit failed(message); });
    }

    bool available() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    void start() override
    {
        if (!m_camera) {
            const QCameraDevice device = QMediaDevices::defaultVideoInput();
            if (device.isNull()) {
                emit failed(QStringLiteral("No camera is available."));
                return;
            }
            m_camera = std::make_unique<QCamera>(device);
            connect(m_camera.get(), &QCamera::errorOccurred, this,
                    [this](QCamera::Error, const QString &message) { emit failed(message); });
            m_session.setCamera(m_camera.get());
        }
        m_camera->start();
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
    }

    void capture() override
    {
        if (!m_camera || !m_imageCapture.isReadyForCapture()) {
            emit failed(QStringLiteral("The camera is not ready."));
            return;
        }
        m_imageCapture.capture();
    }

private:
    QMediaCaptureSession m_session;
    QImageCapture m_imageCapture;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
};

CameraFactory &installedFactory()
{
    static CameraFactory factory;
    return factory;
}

} // namespace

void setCameraFactory(CameraFactory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<CameraDevice> makeCameraDevice()
{
    if (installedFactory())
        return installedFactory()();
    return std::make_unique<SystemCamera>();
}

StillCamera::StillCamera(bool available, QImage picture, QString failure)
    : m_available(available), m_picture(std::move(picture)), m_failure(std::move(failure))
{
}

void StillCamera::start()
{
    m_running = m_available;
    if (m_running && !m_picture.isNull())
        emit frameChanged(m_picture);
}

void StillCamera::capture()
{
    if (!m_running)
        emit failed(QStringLiteral("The camera is not ready."));
    else if (!m_failure.isEmpty())
        emit failed(m_failure);
    else
        emit captured(m_picture);
}

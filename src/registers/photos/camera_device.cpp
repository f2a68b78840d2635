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
    bool available() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    void start() override
    {
        if (!m_camera) {
            const QCameraDevice device = QMediaDevices::defaultVideoInput();
            if (device.isNull()) {
                emit failed(QStringLiteral("No camera is available."));
                return;
            }
            m_session = std::make_unique<QMediaCaptureSession>();
            m_imageCapture = std::make_unique<QImageCapture>();
            m_sink = std::make_unique<QVideoSink>();
            m_camera = std::make_unique<QCamera>(device);
            m_session->setCamera(m_camera.get());
            m_session->setImageCapture(m_imageCapture.get());
            m_session->setVideoSink(m_sink.get());
            connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
                const QImage image = frame.toImage();
                if (!image.isNull())
                    emit frameChanged(image);
            });
            connect(m_imageCapture.get(), &QImageCapture::imageCaptured, this,
                    [this](int, const QImage &picture) { emit captured(picture); });
            connect(m_imageCapture.get(), &QImageCapture::errorOccurred, this,
                    [this](int, QImageCapture::Error, const QString &message) { emit failed(message); });
            connect(m_camera.get(), &QCamera::errorOccurred, this,
                    [this](QCamera::Error, const QString &message) { emit failed(message); });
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
        if (!m_camera || !m_imageCapture->isReadyForCapture()) {
            emit failed(QStringLiteral("The camera is not ready."));
            return;
        }
        m_imageCapture->capture();
    }

private:
    // Made when the camera first starts, so that asking whether there is a
    // camera opens nothing.
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QImageCapture> m_imageCapture;
    std::unique_ptr<QVideoSink> m_sink;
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

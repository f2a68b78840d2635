// The library "tarvel-camera": the system's default camera through Qt
// Multimedia, loaded by the application the first time it asks for a camera.

#include "registers/photos/camera_backend.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

namespace {

// A capture session with a video sink for the viewfinder and an image capture
// for the still picture, taken to memory only (nothing is written to disk).
class MultimediaCamera : public CameraBackend {
public:
    explicit MultimediaCamera(Listener listener) : m_listener(std::move(listener)) {}

    bool available() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    void start() override
    {
        if (!m_camera) {
            const QCameraDevice device = QMediaDevices::defaultVideoInput();
            if (device.isNull()) {
                m_listener.failed(QStringLiteral("No camera is available."));
                return;
            }
            m_session = std::make_unique<QMediaCaptureSession>();
            m_imageCapture = std::make_unique<QImageCapture>();
            m_sink = std::make_unique<QVideoSink>();
            m_camera = std::make_unique<QCamera>(device);
            m_session->setCamera(m_camera.get());
            m_session->setImageCapture(m_imageCapture.get());
            m_session->setVideoSink(m_sink.get());
            QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
                             [this](const QVideoFrame &frame) {
                                 const QImage image = frame.toImage();
                                 if (!image.isNull())
                                     m_listener.frame(image);
                             });
            QObject::connect(m_imageCapture.get(), &QImageCapture::imageCaptured, m_imageCapture.get(),
                             [this](int, const QImage &picture) { m_listener.captured(picture); });
            QObject::connect(m_imageCapture.get(), &QImageCapture::errorOccurred, m_imageCapture.get(),
                             [this](int, QImageCapture::Error, const QString &message) { m_listener.failed(message); });
            QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(),
                             [this](QCamera::Error, const QString &message) { m_listener.failed(message); });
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
            m_listener.failed(QStringLiteral("The camera is not ready."));
            return;
        }
        m_imageCapture->capture();
    }

private:
    Listener m_listener;
    // Made when the camera first starts, so that asking whether there is a
    // camera opens nothing.
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QImageCapture> m_imageCapture;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
};

} // namespace

extern "C" Q_DECL_EXPORT CameraBackend *tarvelMakeCameraBackend(CameraBackend::Listener listener)
{
    return new MultimediaCamera(std::move(listener));
}

/*
 * Chooses the camera that makeCameraDevice() hands out: one from the installed factory if there is
 * one, otherwise a SystemCamera, which forwards calls to the library's backend and turns its
 * callbacks into signals. StillCamera needs no hardware and emits its answers before start() or
 * capture() returns, so callers must have their state ready before they call.
 */
#include "registers/photos/camera_device.h"

#include "registers/photos/camera_backend.h"
#include "ui/on_demand_library.h"

#include <memory>

namespace {

// The system's default camera, driven by the library "tarvel-camera", which
// is loaded the first time a camera is asked for. Without the library there
// is no camera.
class SystemCamera : public CameraDevice {
public:
    SystemCamera()
    {
        const auto make =
            reinterpret_cast<MakeCameraBackend>(onDemandFunction("tarvel-camera", makeCameraBackendFunction));
        // With no function m_backend stays empty: available() is then false, stop() does nothing,
        // and start() and capture() answer with failed().
        if (!make)
            return;
        // The backend calls back on this thread while this camera owns it.
        m_backend.reset(make({[this](const QImage &frame) { emit frameChanged(frame); },
                              [this](const QImage &picture) { emit captured(picture); },
                              [this](const QString &message) { emit failed(message); }}));
    }

    bool available() const override { return m_backend && m_backend->available(); }

    void start() override
    {
        if (m_backend)
            m_backend->start();
        else
            emit failed(QStringLiteral("No camera is available."));
    }

    void stop() override
    {
        if (m_backend)
            m_backend->stop();
    }

    void capture() override
    {
        if (m_backend)
            m_backend->capture();
        else
            emit failed(QStringLiteral("The camera is not ready."));
    }

private:
    std::unique_ptr<CameraBackend> m_backend;
};

CameraFactory &installedFactory()
{
    // Built on the first call, so a factory can be installed even while other static objects are
    // still being set up.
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
    // An unavailable camera stays stopped without a message here; a later capture() reports that
    // it is not ready.
    m_running = m_available;
    if (m_running && !m_picture.isNull())
        emit frameChanged(m_picture);
}

void StillCamera::capture()
{
    // Not running outranks a given failure text. A null picture is still emitted as captured, and
    // CameraCapture then closes without delivering it.
    if (!m_running)
        emit failed(QStringLiteral("The camera is not ready."));
    else if (!m_failure.isEmpty())
        emit failed(m_failure);
    else
        emit captured(m_picture);
}

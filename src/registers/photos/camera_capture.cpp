/*
 * Turns a camera device's signals into one camera session for a screen, tracked by m_active and
 * m_capturing. start() switches the device on, its frames are copied into m_frame, and
 * takePicture() raises m_capturing until the device answers with a picture or a failure. Either
 * answer, like cancel(), ends in finish(), which stops the device and drops the frame before it
 * emits dismissed().
 */
#include "registers/photos/camera_capture.h"

#include "registers/photos/camera_device.h"

CameraCapture::CameraCapture(QObject *parent)
    : QObject(parent), m_device(makeCameraDevice())
{
    m_available = m_device->available();
    connect(m_device.get(), &CameraDevice::frameChanged, this, [this](const QImage &frame) {
        m_frame = frame;
        emit frameChanged();
    });
    connect(m_device.get(), &CameraDevice::captured, this, [this](const QImage &picture) {
        // A picture that arrives after cancel() finds the flag down and is dropped, so dismissed()
        // is not emitted a second time.
        if (!m_capturing)
            return;
        setCapturing(false);
        if (!picture.isNull())
            emit captured(picture);
        finish();
    });
    connect(m_device.get(), &CameraDevice::failed, this, [this](const QString &message) {
        if (m_capturing) {
            // A capture that brought no picture closes the camera all the same.
            setCapturing(false);
            finish();
            return;
        }
        setError(message);
    });
}

CameraCapture::~CameraCapture()
{
    if (m_active)
        m_device->stop();
}

QString CameraCapture::unavailableText()
{
    return QStringLiteral("No camera was found on this computer. Choose a photo from the library instead.");
}

void CameraCapture::start()
{
    if (m_active)
        return;
    if (!m_available) {
        setError(unavailableText());
        return;
    }
    // Cleared before the device starts, because a device can emit failed() inside start() and that
    // message has to stay.
    setError({});
    m_active = true;
    emit activeChanged();
    m_device->start();
}

void CameraCapture::takePicture()
{
    if (!m_active || m_capturing)
        return;
    // Raised before the request, because StillCamera answers inside capture(): with the flag still
    // down its picture would be dropped.
    setCapturing(true);
    m_device->capture();
}

void CameraCapture::cancel()
{
    if (!m_active)
        return;
    setCapturing(false);
    finish();
}

void CameraCapture::finish()
{
    if (m_active) {
        m_device->stop();
        m_active = false;
        emit activeChanged();
    }
    if (!m_frame.isNull()) {
        m_frame = QImage();
        emit frameChanged();
    }
    emit dismissed();
}

void CameraCapture::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void CameraCapture::setCapturing(bool capturing)
{
    if (m_capturing == capturing)
        return;
    m_capturing = capturing;
    emit capturingChanged();
}

#pragma once

#include <QImage>
#include <QString>
#include <functional>

// The system's camera as the library "tarvel-camera" drives it (loaded on
// demand, see ui/on_demand_library.h): a viewfinder and a still picture taken
// to memory. Only Qt's value types and standard callbacks cross between the
// application and the library.
class CameraBackend {
public:
    struct Listener {
        std::function<void(const QImage &)> frame;    // a viewfinder frame
        std::function<void(const QImage &)> captured; // the still picture
        std::function<void(const QString &)> failed;
    };

    virtual ~CameraBackend() = default;
    // Whether the machine offers a camera at all; opens nothing.
    virtual bool available() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void capture() = 0;
};

// The library's function that makes the camera, which reports to `listener`;
// the caller owns it.
using MakeCameraBackend = CameraBackend *(*)(CameraBackend::Listener listener);
inline constexpr char makeCameraBackendFunction[] = "tarvelMakeCameraBackend";

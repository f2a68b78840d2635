#pragma once

#include "workspace/connectivity_monitor.h"

#include <QPointer>
#include <functional>

// A connectivity monitor that begins only once it is released: the
// application releases its own a moment after the window's first frame, so
// the system's network backend is not loaded during the start. Started before
// the release, it begins at the release; released first, it begins when
// started. Either way the monitor it makes (the system's reachability unless
// another is given) begins once, and its path updates pass through.
class DeferredConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    using Factory = std::function<ConnectivityMonitor *()>;

    explicit DeferredConnectivityMonitor(QObject *parent = nullptr, Factory make = {});

    void start() override;
    void release();
    // Whether the monitor it wraps has been made and started.
    bool begun() const { return !m_inner.isNull(); }

private:
    void beginWhenReady();

    Factory m_make;
    QPointer<ConnectivityMonitor> m_inner;
    bool m_started = false;
    bool m_released = false;
};

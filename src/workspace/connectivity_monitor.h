#pragma once

#include <QObject>

// Reports changes of the network path. The workspace only reacts when a path
// becomes usable; it never decides from this alone that it is online.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override = default;

    // Begins reporting; called once by the workspace.
    virtual void start() = 0;

signals:
    // A new network path; satisfied when it can carry traffic.
    void pathUpdated(bool satisfied);
};

// The system's reachability (QNetworkInformation). Where no backend is
// available the network is treated as present and requests decide.
class NetworkInformationMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    using ConnectivityMonitor::ConnectivityMonitor;
    void start() override;
};

// A monitor driven by hand, for tests.
class ManualConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    using ConnectivityMonitor::ConnectivityMonitor;
    void start() override { m_started = true; }
    bool started() const { return m_started; }
    void report(bool satisfied) { emit pathUpdated(satisfied); }

private:
    bool m_started = false;
};

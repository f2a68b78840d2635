#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The refresh a member asks for by pulling a list down: running from the pull
// until the refresh it started has returned, and only then, so a screen's
// refresh indicator follows the member's own pulls, never the refreshes a
// workspace starts by itself. A pull while one of its runs is under way
// starts nothing more.
class PullRefresh : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the refresh it runs.")
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    // `refresh` starts the refresh a pull runs (a coroutine of the owner).
    PullRefresh(std::function<QCoro::Task<>()> refresh, QObject *parent);

    bool running() const { return m_running; }

    Q_INVOKABLE void run() { refresh(); }
    // The same, awaitable.
    QCoro::Task<> refresh();

signals:
    void runningChanged();

private:
    void setRunning(bool running);

    std::function<QCoro::Task<>()> m_refresh;
    bool m_running = false;
};

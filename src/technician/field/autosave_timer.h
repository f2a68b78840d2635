#pragma once

#include <QObject>
#include <QTimer>

// The quiet period before the diary editor stores its device draft. start()
// restarts the wait; timeout() follows once it has passed without a restart.
// Tests replace it with a timer they fire themselves.
class AutosaveTimer : public QObject {
    Q_OBJECT

public:
    explicit AutosaveTimer(QObject *parent = nullptr);

    virtual void start(int milliseconds);
    virtual void stop();
    virtual bool isActive() const;

signals:
    void timeout();

private:
    QTimer m_timer;
};

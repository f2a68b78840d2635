/*
 * Runs one restartable countdown on a single-shot precise QTimer, so each start() gives at most
 * one timeout() and stop() cancels the wait.
 */
#include "autosave_timer.h"

AutosaveTimer::AutosaveTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AutosaveTimer::timeout);
}

void AutosaveTimer::start(int milliseconds)
{
    m_timer.start(milliseconds);
}

void AutosaveTimer::stop()
{
    m_timer.stop();
}

bool AutosaveTimer::isActive() const
{
    return m_timer.isActive();
}

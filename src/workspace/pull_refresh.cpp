/*
 * Holds the running flag up around the owner's coroutine, which turns away overlapping pulls.
 */
#include "workspace/pull_refresh.h"

#include <QPointer>

PullRefresh::PullRefresh(std::function<QCoro::Task<>()> refresh, QObject *parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
}

QCoro::Task<> PullRefresh::refresh()
{
    if (m_running)
        co_return;
    // Becomes null if this object is destroyed during the await, so no member is touched
    // afterwards.
    QPointer<PullRefresh> self(this);
    setRunning(true);
    co_await m_refresh();
    if (self)
        self->setRunning(false);
}

void PullRefresh::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

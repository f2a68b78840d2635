/*
 * Holds back a connectivity monitor until both start() and release() have been called, in either
 * order.
 */
#include "app/deferred_connectivity.h"

DeferredConnectivityMonitor::DeferredConnectivityMonitor(QObject *parent, Factory make)
    : ConnectivityMonitor(parent), m_make(std::move(make))
{
    if (!m_make)
        m_make = [] { return new NetworkInformationMonitor; };
}

void DeferredConnectivityMonitor::start()
{
    m_started = true;
    beginWhenReady();
}

void DeferredConnectivityMonitor::release()
{
    m_released = true;
    beginWhenReady();
}

void DeferredConnectivityMonitor::beginWhenReady()
{
    // Both entry points come through here, and the m_inner test stops a repeated call from making
    // a second monitor.
    if (!m_started || !m_released || m_inner)
        return;
    m_inner = m_make();
    m_inner->setParent(this);
    // Connected before start(), so an update emitted during the start is passed on too.
    connect(m_inner, &ConnectivityMonitor::pathUpdated, this, &ConnectivityMonitor::pathUpdated);
    m_inner->start();
}

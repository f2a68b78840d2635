/*
 * Translates the system's reachability changes into pathUpdated signals.
 */
#include "connectivity_monitor.h"

#include <QNetworkInformation>

namespace {

bool satisfied(QNetworkInformation::Reachability reachability)
{
    // An unknown state counts as present: the requests themselves tell.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

void NetworkInformationMonitor::start()
{
    // A backend must be loaded before instance() is used; without one, start() returns unconnected
    // and nothing is reported.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return;
    // Only later changes are passed on, not the state at the start.
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { emit pathUpdated(satisfied(reachability)); });
}

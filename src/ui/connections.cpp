/*
 * Cuts each link before clearing, as dropping the handles alone disconnects nothing.
 */
#include "ui/connections.h"

#include <QObject>

void dropConnections(QList<QMetaObject::Connection> &connections)
{
    for (const auto &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
}

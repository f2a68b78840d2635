#pragma once

#include <QList>
#include <QMetaObject>

// Drops the connections a controller made to the store or model it followed
// before, and empties the list.
void dropConnections(QList<QMetaObject::Connection> &connections);

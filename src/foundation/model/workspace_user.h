#pragma once

#include "json.h"

#include <QMap>
#include <optional>

// The signed-in company member.
struct WorkspaceUser {
    QString id;
    QString name;
    QString email;
    QString role;
    QString company_id;
    QString company_name;
    qint64 company_demo = 0;

    // Throws TarvelError when a key is missing, null or of the wrong kind.
    static WorkspaceUser fromJSON(const Record &object);
    Record toJSON() const;
    bool operator==(const WorkspaceUser &) const = default;
};

// The reply of a data sync.
struct SyncResponse {
    bool changed = false;
    QString revision;
    WorkspaceUser user;
    // Module name -> value; none when the reply carries no "data".
    std::optional<QMap<QString, JSONValue>> data;

    static SyncResponse fromJSON(const Record &object);
};

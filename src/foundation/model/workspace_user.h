#pragma once

#include "json.h"

#include <QByteArrayView>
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
    // Read by fromReply: the modules that are arrays of objects, each
    // object's compact JSON text unparsed, and not in `data`. The texts are
    // views into `text` and `compactedRecords`, which the reply keeps.
    QMap<QString, QList<QByteArrayView>> recordTexts;
    QByteArray text;
    QList<QByteArray> compactedRecords;

    static SyncResponse fromJSON(const Record &object);
    // Record texts held from an earlier read, by module: a record of the
    // reply that stands in the same place with the same text is taken
    // without being read through.
    using HeldTexts = QMap<QString, QList<QByteArrayView>>;
    // A reply body read as fromJSON reads its object, the records of the
    // modules that are arrays of objects left as text: a sync that finds most
    // records as they were then parses only the others. A body that does not
    // read that way is read whole by fromJSON, with its error.
    static SyncResponse fromReply(const QByteArray &body, const HeldTexts &held = {});
};

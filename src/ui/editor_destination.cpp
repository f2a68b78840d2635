/*
 * Builds and compares the values that tell the record editor what to open; a missing row is what
 * marks a new record.
 */
#include "ui/editor_destination.h"

EditorDestination EditorDestination::newRecord(const QString &entity, std::optional<QString> project)
{
    EditorDestination destination;
    destination.entity = entity;
    destination.project = std::move(project);
    return destination;
}

EditorDestination EditorDestination::edit(const QString &entity, const Record &row)
{
    EditorDestination destination;
    destination.entity = entity;
    destination.row = row;
    return destination;
}

QString EditorDestination::identity() const
{
    // Project, retained values and activity are left out, so unequal destinations can share an
    // identity.
    if (!row)
        return entity + QStringLiteral("new");
    return entity + json::text(row->value(QStringLiteral("id")));
}

bool EditorDestination::operator==(const EditorDestination &other) const
{
    const auto sameRecord = [](const std::optional<Record> &a, const std::optional<Record> &b) {
        // Presence is compared first, so both records exist when they are dereferenced; two absent
        // ones are equal.
        return a.has_value() == b.has_value() && (!a || json::equal(*a, *b));
    };
    return entity == other.entity && sameRecord(row, other.row) && project == other.project
           && sameRecord(retained, other.retained) && diaryActivity == other.diaryActivity;
}

#pragma once

#include "foundation/model/json.h"

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What the record editor is opened for: the module, the record to edit (none
// for a new one), the site a new record is preset to, values carried over from
// an earlier submission and the diary work activity to open at. Screens build
// one and hand it to Navigation::presentEditor; the editor sheet shows while it
// is set and closing the sheet clears it.
//
// QML reads it as a value: row and retained are empty objects when absent,
// project is "" and diaryActivity -1.
struct EditorDestination {
    Q_GADGET
    QML_VALUE_TYPE(editorDestination)
    Q_PROPERTY(QString entity MEMBER entity)
    Q_PROPERTY(bool isNew READ isNew)
    Q_PROPERTY(QJsonObject row READ rowObject)
    Q_PROPERTY(bool hasProject READ hasProject)
    Q_PROPERTY(QString project READ projectText)
    Q_PROPERTY(QJsonObject retained READ retainedObject)
    Q_PROPERTY(int diaryActivity READ diaryActivityIndex)
    Q_PROPERTY(QString identity READ identity)

public:
    QString entity;
    std::optional<Record> row;
    std::optional<QString> project;
    std::optional<Record> retained;
    std::optional<int> diaryActivity;

    // A new record of the module, optionally preset to a site (an empty
    // project still counts: "all sites").
    static EditorDestination newRecord(const QString &entity, std::optional<QString> project = std::nullopt);
    // An existing record of the module.
    static EditorDestination edit(const QString &entity, const Record &row);

    bool isNew() const { return !row.has_value(); }
    QJsonObject rowObject() const { return row.value_or(Record()); }
    bool hasProject() const { return project.has_value(); }
    QString projectText() const { return project.value_or(QString()); }
    QJsonObject retainedObject() const { return retained.value_or(Record()); }
    int diaryActivityIndex() const { return diaryActivity.value_or(-1); }

    // The entity followed directly by "new" for a new record, else by the
    // display text of the row's "id" ("" without one): "diaries42", "diariesnew".
    QString identity() const;

    bool operator==(const EditorDestination &other) const;
};

Q_DECLARE_METATYPE(EditorDestination)

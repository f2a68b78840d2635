#pragma once

#include "foundation/model/json.h"
#include "foundation/model/workspace_user.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One field of a record module: which record key it holds, how it is labelled,
// and the rules the form and the payload builder apply to it. Optional members
// stay absent when the document leaves them out (or gives them as null), and are
// left out again when the field is written back.
struct FieldSpec {
    QString key;
    QString label;
    // "number", "select", "date", "time", "textarea"; absent or any other word is
    // a single line of text.
    std::optional<QString> type;
    std::optional<bool> required;
    std::optional<QStringList> options;
    // Id of the module whose records the field refers to.
    std::optional<QString> lookup;
    std::optional<double> min;
    std::optional<double> max;
    // Shown only to the roles "admin" and "manager".
    std::optional<bool> sensitive;
    // JSON key "default"; a null default is no default.
    std::optional<JSONValue> defaultValue;

    bool isRequired() const { return required.value_or(false); }
    bool isSensitive() const { return sensitive.value_or(false); }
    bool isNumber() const { return type && *type == QLatin1String("number"); }

    // Throws TarvelError naming the member that is missing or of the wrong kind.
    static FieldSpec fromJSON(const JSONValue &value);
    Record toJSON() const;
    bool operator==(const FieldSpec &) const = default;
};

// One record module: the word the workspace service uses for its data set and
// entity, its names, its fields in form order and the keys of its columns.
struct ModuleSpec {
    QString id;
    QString label;
    QString singular;
    QString description;
    QList<FieldSpec> fields;
    QStringList columns;

    static ModuleSpec fromJSON(const JSONValue &value);
    Record toJSON() const;
    bool operator==(const ModuleSpec &) const = default;
};

// The record schema the application carries. Decoding is all or nothing: a
// missing or mistyped member anywhere fails the whole document.
struct TarvelSchema {
    QList<ModuleSpec> modules;

    static TarvelSchema fromJSON(const JSONValue &value);
    static TarvelSchema decode(const QByteArray &bytes);
    Record toJSON() const;

    // The first module whose id equals the given id exactly.
    std::optional<ModuleSpec> module(const QString &id) const;

    bool operator==(const TarvelSchema &) const = default;
};

// Where the record schema document is compiled into the application.
inline constexpr const char *recordSchemaResourcePath = ":/record-schema.json";

// Reads and decodes the record schema; the company workspace calls it once when
// it is created. Throws TarvelError when the file is missing, unreadable or does
// not decode; there is no fallback schema.
TarvelSchema loadRecordSchema(const QString &path = QString::fromLatin1(recordSchemaResourcePath));

// The symbol image shown beside a module in the registers.
QString moduleSymbol(const QString &moduleID);

// Whether the member's role allows writing records of the module while online.
bool roleCanWrite(const QString &moduleID, const WorkspaceUser &user);

// Why a change of a module that roleCanWrite refuses is not made.
inline const QString roleCannotWriteText = QStringLiteral("Your role cannot change records.");

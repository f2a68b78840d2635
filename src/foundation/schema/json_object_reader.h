#pragma once

#include "foundation/model/json.h"
#include "foundation/model/tarvel_error.h"

#include <QStringList>
#include <optional>

// Strict reading of the members of one JSON object. A missing or mistyped
// required member, or an optional member present with the wrong kind of value,
// throws TarvelError naming the member's full path (for example
// “modules[2].fields[0].key”). Optional members that are absent or null read as
// none.
class JSONObjectReader {
public:
    // `path` names the object itself ("" for the whole document).
    JSONObjectReader(const JSONValue &value, const QString &path);

    QString text(const char *key) const;
    QJsonArray array(const char *key) const;
    QStringList texts(const char *key) const;

    std::optional<QString> optionalText(const char *key) const;
    std::optional<bool> optionalBool(const char *key) const;
    std::optional<double> optionalNumber(const char *key) const;
    std::optional<QStringList> optionalTexts(const char *key) const;
    std::optional<JSONValue> optionalValue(const char *key) const;

    // The path of a member, and of an element of an array.
    QString pathOf(const char *key) const;
    static QString indexed(const QString &path, qsizetype index);
    static TarvelError failure(const QString &path);

private:
    JSONValue member(const char *key) const;
    bool present(const char *key) const;

    QString m_path;
    Record m_object;
};

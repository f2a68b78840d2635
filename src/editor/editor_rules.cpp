/*
 * Holds the form's decisions as functions of their arguments, so the editor and its pieces can ask
 * them at any time and in any order. Field rules combine the member's role with the module. Crew
 * and activity rows are summed as they stand for display, while the normalising function for
 * attendance throws on a row that may not be sent. The menu functions first filter and sort
 * records and then turn them into id and title entries.
 */
#include "editor_rules.h"

#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/schema/crew_preview.h"
#include "workspace/field_access.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace editor {

namespace {

bool isDiaries(const QString &module)
{
    return module == QLatin1String("diaries");
}

QVariantMap choice(const QString &id, const QString &title)
{
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

} // namespace

bool roleAllows(const FieldSpec &field, const std::optional<WorkspaceUser> &user)
{
    return isAdminOrManager(user) || !isManagementField(field);
}

bool fieldVisible(const FieldSpec &field, const QString &module, const std::optional<WorkspaceUser> &user)
{
    if (!roleAllows(field, user))
        return false;
    // The type is optional and is tested before it is read. A diary's long texts are refused here
    // and accepted by isDiaryNote, so no field is drawn in both places.
    if (isDiaries(module) && ((field.type && *field.type == QLatin1String("textarea")) || field.key == QLatin1String("status")))
        return false;
    return true;
}

bool isDiaryNote(const FieldSpec &field, const QString &module, const std::optional<WorkspaceUser> &user)
{
    return isDiaries(module) && roleAllows(field, user) && field.type && *field.type == QLatin1String("textarea");
}

double attendanceHours(const QList<Record> &rows)
{
    return crewRowsHours(rows);
}

bool shiftHint(const Record &row)
{
    const std::optional<double> minutes = crewRowMinutes(row);
    // Written as a negation so that uncountable minutes give the hint too. From 07:00 to 15:30
    // with a 30 minute break is 510 − 30 = 480 minutes, or 8 hours, and gives no hint.
    return !(minutes && *minutes / 60 > 0);
}

Record normalisedAttendanceRow(const Record &row)
{
    if (fieldText(row, QStringLiteral("employee_id")).isEmpty())
        throw TarvelError::message(QStringLiteral("Choose an employee for every attendance row."));
    const std::optional<double> minutes = decimalNumber(fieldText(row, QStringLiteral("break_minutes")));
    if (!minutes || *minutes < 0 || *minutes > maximumBreakMinutes)
        throw TarvelError::message(crewBreakText);
    // The default stands in only for a missing key. A key held with null or an empty text keeps
    // that value and goes on to the time check.
    const auto held = [&](const char *key, const char *absent) {
        const QString name = QString::fromLatin1(key);
        return row.contains(name) ? row.value(name) : JSONValue(QString::fromLatin1(absent));
    };
    // A time that is not a time of a day never reaches the totals or the payload.
    for (const char *key : {"start_time", "finish_time"})
        if (!crewTimeMinutes(json::text(held(key, "07:00"))))
            throw TarvelError::message(crewTimeText);
    return Record{{"employee_id", row.value(QLatin1String("employee_id"))},
                  {"start_time", held("start_time", "07:00")},
                  {"finish_time", held("finish_time", "15:30")},
                  {"break_minutes", *minutes}};
}

Record newAttendanceRow()
{
    return Record{{"employee_id", QString()}, {"start_time", "07:00"}, {"finish_time", "15:30"}, {"break_minutes", 30}};
}

QString attendanceRowText(const Record &row, const QString &employee)
{
    // Trimmed so that a break of spaces reads as not entered instead of as an empty number before
    // "min break".
    const QString minutes = fieldText(row, QStringLiteral("break_minutes")).trimmed();
    return joinShown({employee,
                      timeRange(fieldText(row, QStringLiteral("start_time")), fieldText(row, QStringLiteral("finish_time"))),
                      minutes.isEmpty() ? QStringLiteral("break not entered") : minutes + QStringLiteral(" min break")});
}

std::optional<Record> previousSubmittedVisit(const QList<Record> &diaries, const QString &siteID, const QString &date)
{
    std::optional<Record> latest;
    for (const Record &diary : diaries) {
        // Comparing dates as texts gives calendar order when they are written year first with
        // fixed widths. With an empty `date` nothing is smaller, so no visit is found. A diary
        // without a date sorts lowest and gives way to a dated one that qualifies.
        const QString when = fieldText(diary, QStringLiteral("date"));
        if (fieldText(diary, QStringLiteral("project_id")) != siteID || !(when < date)
            || fieldText(diary, QStringLiteral("status")) != QLatin1String("Submitted"))
            continue;
        // Strictly greater keeps the first of equal dates.
        if (!latest || when > fieldText(*latest, QStringLiteral("date")))
            latest = diary;
    }
    return latest;
}

double allocatedHours(const QList<Record> &rows)
{
    return activityRowsHours(rows);
}

QString hoursText(double hours)
{
    if (!std::isfinite(hours))
        return QStringLiteral("0");
    // The shortest form drops trailing zeros, so 8.0 becomes "8" and 7.5 stays "7.5". The fixed
    // English locale keeps the text independent of the device's language. Negative zero would
    // print as "-0" and is caught on the next line.
    QString text = QLocale(QLocale::English, QLocale::Australia).toString(hours, 'f', QLocale::FloatingPointShortest);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

int repeatNumber(const JSONValue &value, int whenAbsent, int minimum, int maximum)
{
    // Null, arrays and objects match no branch and keep this 0; whenAbsent is used only for an
    // undefined value.
    double number = 0;
    if (value.isUndefined())
        number = whenAbsent;
    else if (value.isBool())
        number = value.toBool() ? 1 : 0;
    else if (value.isDouble())
        number = value.toDouble();
    else if (value.isString())
        number = parseNumberText(value.toString());
    if (!std::isfinite(number))
        number = 0;
    // Clamping happens while the number is still a double, because converting an out-of-range
    // double to int is undefined. With limits 2 and 52, 4.9 gives 4 and 1e12 gives 52. Infinity
    // was set to 0 above and so gives the minimum, 2.
    return int(std::clamp(std::trunc(number), double(minimum), double(maximum)));
}

std::optional<Record> repeatObject(const Record &values)
{
    // A missing interval counts as 0, so a visit repeats only when one was entered. An interval of
    // 2.7 with no unit and a count of 1 gives every 2 weeks with the count raised to 2.
    const int interval = repeatNumber(values.value(QLatin1String("_repeat_interval")), 0, 0, 365);
    if (interval < 1)
        return std::nullopt;
    QString unit = fieldText(values, QStringLiteral("_repeat_unit"));
    if (unit.isEmpty())
        unit = QStringLiteral("weeks");
    const int count = repeatNumber(values.value(QLatin1String("_repeat_count")), 4, 2, 52);
    return Record{{"unit", unit}, {"interval", interval}, {"count", count}};
}

QVariantList selectChoices(const QStringList &options, const QString &stored)
{
    QVariantList choices;
    // The entry carries the stored text as its id, so a value that is no longer among the options
    // still has an entry to match.
    if (!options.contains(stored))
        choices.append(choice(stored, QStringLiteral("Choose…")));
    for (const QString &option : options)
        choices.append(choice(option, option));
    return choices;
}

QStringList fieldOptions(const FieldSpec &field, const QString &module, const JSONValue &categories)
{
    // Undefined and empty differ: categories that are present but empty give an empty menu, and
    // only undefined falls back to the schema's options.
    if (field.key == QLatin1String("category") && module == QLatin1String("tasks") && !categories.isUndefined()) {
        QStringList options;
        for (const JSONValue &entry : categories.toArray())
            options.append(json::text(entry));
        return options;
    }
    return field.options.value_or(QStringList());
}

bool lookupIncludes(const Record &row, const QString &lookup, const std::optional<QString> &excludedID,
                    const QString &formSite, const QString &selectedSite)
{
    // The tests run from general to special. A record is not offered to itself, and projects skip
    // the site rules. With a form site, a row of another site is dropped but a row without a site
    // stays. Only materials on a form without a site are narrowed to the workspace's selected
    // site, and there a row without a site is dropped as well.
    if (excludedID && *excludedID == recordID(row))
        return false;
    if (lookup == QLatin1String("projects"))
        return true;
    const QString rowSite = fieldText(row, QStringLiteral("project_id"));
    if (!formSite.isEmpty() && !rowSite.isEmpty() && rowSite != formSite)
        return false;
    if (lookup != QLatin1String("materials") || !formSite.isEmpty())
        return true;
    return selectedSite.isEmpty() || rowSite == selectedSite;
}

QList<Record> lookupRows(const QList<Record> &rows, const QString &lookup, const std::optional<QString> &excludedID,
                         const QString &formSite, const QString &selectedSite)
{
    // Each title is built once and kept beside its row, so the sort does not rebuild titles for
    // its comparisons.
    QList<std::pair<QString, Record>> kept;
    for (const Record &row : rows)
        if (lookupIncludes(row, lookup, excludedID, formSite, selectedSite))
            kept.append({recordTitle(row), row});
    // Code point order: UTF-16 units compared as scalar values.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
        return a.first.toUcs4() < b.first.toUcs4();
    });
    QList<Record> result;
    for (const auto &entry : kept)
        result.append(entry.second);
    return result;
}

QVariantList lookupChoices(const FieldSpec &field, const QList<Record> &rows)
{
    QVariantList choices{choice(QString(), field.isRequired() ? QStringLiteral("Choose…") : QStringLiteral("None"))};
    for (const Record &row : rows)
        choices.append(choice(recordID(row), recordTitle(row)));
    return choices;
}

} // namespace editor

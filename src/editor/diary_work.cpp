/*
 * Turns held activity and inspection records into payload rows, menu entries and rows to draw,
 * without touching any editor state. Activity texts stay as typed while they are edited and become
 * numbers only in normalisedActivityRow, which is the place that refuses a bad row. The drawing
 * functions never throw: they copy the held texts and add a unit and label. Task names and units
 * go through activityName, so its fallbacks apply wherever a unit is shown.
 */
#include "diary_work.h"

#include "editor_rules.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/schema/crew_preview.h"

namespace editor {

namespace {

QVariantMap choice(const QString &id, const QString &title)
{
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

// Blank once spaces and line breaks are gone from both ends (a tab is not
// blank, and so reads as no number).
bool isBlank(const QString &text)
{
    // An empty text never enters the loop and counts as blank, which is how a quantity left empty
    // becomes 0.
    for (const QChar c : text)
        if (c != u' ' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

} // namespace

QString activityRowMessage()
{
    return QStringLiteral("Each work activity needs a task and labour hours. Any quantity entered must be zero or greater.");
}

Record normalisedActivityRow(const Record &row)
{
    const auto refuse = [] { return TarvelError::message(activityRowMessage()); };
    if (fieldText(row, QStringLiteral("task_id")).isEmpty())
        throw refuse();
    const QString quantityText = fieldText(row, QStringLiteral("quantity"));
    // Only the quantity has a default for blank text. Hours go straight to decimalNumber, and an
    // empty result refuses the row.
    const std::optional<double> quantity = isBlank(quantityText) ? std::optional<double>(0) : decimalNumber(quantityText);
    const std::optional<double> hours = decimalNumber(fieldText(row, QStringLiteral("hours")));
    // The two optionals are tested before they are dereferenced, so these conditions must keep
    // their order. Hours equal to maximumActivityHours still pass.
    if (!quantity || !hours || *quantity < 0 || *hours < 0 || *hours > maximumActivityHours)
        throw refuse();
    // "-0" reads as zero and is sent as 0.
    const auto plain = [](double number) { return number == 0 ? 0.0 : number; };
    // Built from scratch, so other keys of the held row do not reach the payload. The task and
    // notes keep their held JSON values, while a quantity typed as "2.5" goes out as the number
    // 2.5.
    return Record{{"task_id", row.value(QLatin1String("task_id"))},
                  {"quantity", plain(*quantity)},
                  {"hours", plain(*hours)},
                  {"notes", row.contains(QLatin1String("notes")) ? row.value(QLatin1String("notes")) : JSONValue(QString())}};
}

Record newActivityRow()
{
    return Record{{"task_id", QString()}, {"quantity", 0}, {"hours", 0}, {"notes", QString()}};
}

Record newInspectionItem()
{
    // The result is the first id that inspectionResults offers; the two texts must stay equal.
    return Record{{"label", QString()}, {"result", QStringLiteral("Not applicable")}, {"comments", QString()}};
}

QVariantList inspectionResults()
{
    QVariantList results;
    for (const char *result : {"Not applicable", "Pass", "Fail"})
        results.append(choice(QLatin1String(result), QLatin1String(result)));
    return results;
}

QVariantList taskChoices(const QList<Record> &tasks, const QList<Record> &catalogue, const QString &siteID)
{
    QVariantList choices{choice(QString(), QStringLiteral("Choose task"))};
    // Only the tasks are filtered by site. Catalogue entries belong to no site here and are
    // offered for any siteID.
    for (const Record &task : tasks)
        if (fieldText(task, QStringLiteral("project_id")) == siteID)
            choices.append(choice(recordID(task), joinShown({recordTitle(task), fieldText(task, QStringLiteral("unit"))})));
    for (const Record &entry : catalogue)
        choices.append(choice(recordID(entry), fieldText(entry, QStringLiteral("name"))));
    return choices;
}

ActivityName activityName(const std::optional<Record> &task, const QList<Record> &catalogue, const QString &taskID)
{
    if (task)
        return {recordTitle(*task), fieldText(*task, QStringLiteral("unit"))};
    // A matching catalogue entry without a unit gives an empty unit; the fallback "units" is used
    // only when nothing matches.
    for (const Record &entry : catalogue)
        if (recordID(entry) == taskID)
            return {fieldText(entry, QStringLiteral("name")), fieldText(entry, QStringLiteral("unit"))};
    return {taskID.isEmpty() ? QStringLiteral("—") : QStringLiteral("Unavailable"), QStringLiteral("units")};
}

QString activityUnit(const std::optional<Record> &task, const QList<Record> &catalogue, const QString &taskID)
{
    return activityName(task, catalogue, taskID).unit;
}

bool overAllocated(double allocated, double attendance)
{
    // The margin keeps small rounding differences in summed hours from raising the warning: 8.005
    // against 8 is accepted, 8.02 is not. RecordEditor applies the same margin before it submits a
    // diary.
    return allocated > attendance + 0.01;
}

QString quantityLabel(const QString &unit)
{
    return joinShown({QStringLiteral("Installed quantity"), unit, QStringLiteral("optional")});
}

QList<QVariantMap> activityRows(const QList<Record> &activities, const QStringList &units)
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < activities.size(); ++i) {
        const Record &activity = activities.at(i);
        // units runs parallel to activities by index. value(i) returns an empty text past its end,
        // so a shorter list only drops the unit from the label.
        rows.append(QVariantMap{{QStringLiteral("taskID"), fieldText(activity, QStringLiteral("task_id"))},
                                {QStringLiteral("quantity"), fieldText(activity, QStringLiteral("quantity"))},
                                {QStringLiteral("hours"), fieldText(activity, QStringLiteral("hours"))},
                                {QStringLiteral("notes"), fieldText(activity, QStringLiteral("notes"))},
                                {QStringLiteral("unit"), units.value(i)},
                                {QStringLiteral("quantityLabel"), quantityLabel(units.value(i))},
                                {QStringLiteral("exists"), true}});
    }
    // This row is only drawn, not held. RecordEditor::setRowFieldText creates the real activity
    // when index 0 is first edited, so it must stay the sole row of an empty list.
    if (rows.isEmpty())
        rows.append(QVariantMap{{QStringLiteral("taskID"), QString()},
                                {QStringLiteral("quantity"), QString()},
                                {QStringLiteral("hours"), QString()},
                                {QStringLiteral("notes"), QString()},
                                {QStringLiteral("unit"), units.value(0)},
                                {QStringLiteral("quantityLabel"), quantityLabel(units.value(0))},
                                {QStringLiteral("exists"), false}});
    return rows;
}

QList<QVariantMap> inspectionRows(const QList<Record> &items)
{
    QList<QVariantMap> rows;
    for (const Record &item : items)
        rows.append(QVariantMap{{QStringLiteral("label"), fieldText(item, QStringLiteral("label"))},
                                {QStringLiteral("result"), fieldText(item, QStringLiteral("result"))},
                                {QStringLiteral("comments"), fieldText(item, QStringLiteral("comments"))}});
    return rows;
}

} // namespace editor

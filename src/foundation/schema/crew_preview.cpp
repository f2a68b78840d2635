/*
 * Selects the planned crew entries that can become attendance rows of a diary, and turns crew
 * times, breaks and activity hours into totals. The preview filters entries by site, date and
 * visit, counts the matches by employee, and uses those counts and the existing attendance to
 * decide what is added, split or kept. The numeric part is layered: text parsing feeds the row
 * readers, and these feed the sums. In the row readers an empty optional means refused, which is
 * different from 0; the sums turn it into 0.
 */
#include "crew_preview.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

bool matchesVisit(const Record &entry, const std::optional<Record> &visit)
{
    if (!visit)
        return true;
    if (fieldText(entry, QStringLiteral("id")) == fieldText(*visit, QStringLiteral("id")))
        return true;
    // Without this check, a visit that names no task would match unrelated entries that also lack
    // one and happen to share its times.
    if (fieldText(*visit, QStringLiteral("task_id")).isEmpty())
        return false;
    for (const char *key : {"task_id", "start_time", "finish_time"})
        if (fieldText(entry, QLatin1String(key)) != fieldText(*visit, QLatin1String(key)))
            return false;
    return true;
}

// Plain text order by code point: UTF-8 bytes sort the same way.
void sortByCodePoint(QStringList &list)
{
    // QString's own comparison goes by UTF-16 units, which puts characters above U+FFFF (stored as
    // surrogates from 0xD800) before U+E000 to U+FFFF.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
}

} // namespace

DiaryCrewPreview buildCrewPreview(const QList<Record> &entries, const QList<Record> &attendance,
                                  const QString &siteID, const QString &date, const std::optional<Record> &visit)
{
    const QString employeeKey = QStringLiteral("employee_id");
    QList<Record> matching;
    for (const Record &entry : entries)
        if (fieldText(entry, QStringLiteral("project_id")) == siteID && fieldText(entry, QStringLiteral("date")) == date
            && matchesVisit(entry, visit))
            matching.append(entry);

    QMap<QString, int> groupSizes;
    for (const Record &entry : matching)
        ++groupSizes[fieldText(entry, employeeKey)];
    QSet<QString> present;
    for (const Record &row : attendance)
        present.insert(fieldText(row, employeeKey));

    DiaryCrewPreview preview;
    // The two tests are independent, so an employee with two matching entries who already has
    // attendance is listed in both split and kept.
    for (auto it = groupSizes.begin(); it != groupSizes.end(); ++it) {
        if (it.value() > 1)
            preview.split.append(it.key());
        if (present.contains(it.key()))
            preview.kept.append(it.key());
    }
    sortByCodePoint(preview.split);
    sortByCodePoint(preview.kept);

    for (const Record &entry : matching) {
        const QString employee = fieldText(entry, employeeKey);
        if (present.contains(employee) || groupSizes.value(employee) > 1)
            continue;
        Record row;
        for (const char *key : {"employee_id", "start_time", "finish_time", "break_minutes"}) {
            const JSONValue value = entry.value(QLatin1String(key));
            // A missing key is written as null, because inserting an undefined value would leave
            // the key out and the row must hold all four.
            row.insert(QLatin1String(key), value.isUndefined() ? JSONValue() : value);
        }
        preview.additions.append(row);
    }
    preview.total = matching.size();
    return preview;
}

bool isDecimalText(const QString &text)
{
    // A digit is needed on at least one side of the point: "5." and ".5" match, "." does not.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return decimal.match(text).hasMatch();
}

std::optional<double> decimalNumber(const QString &text)
{
    if (!isDecimalText(text))
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<double> boundedRowNumber(const Record &row, const QString &key, double maximum)
{
    const JSONValue value = row.value(key);
    const std::optional<double> number = json::readableNumber(value);
    // Text that is decimal in form but gave no readable number, such as "1e999", is refused, while
    // "ten" counts as 0.
    if (!number)
        return value.isString() && isDecimalText(value.toString()) ? std::nullopt : std::optional<double>(0);
    // Written as a negated range so that NaN, which fails both comparisons, would be refused as
    // well.
    if (!(*number >= 0 && *number <= maximum))
        return std::nullopt;
    return *number;
}

std::optional<double> crewTimeMinutes(const QString &text)
{
    QList<double> numbers;
    // "07:30" gives 7 and 30, so 450 minutes. "7:30:00" gives three numbers and "07:xx" one, so
    // both read as 0.
    for (const QString &piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double number = parseNumberText(piece, &ok);
        if (ok)
            numbers.append(number);
    }
    if (numbers.size() != 2)
        return 0;
    const double hours = numbers[0], minutes = numbers[1];
    if (!(hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60))
        return std::nullopt;
    return hours * 60 + minutes;
}

std::optional<double> crewRowMinutes(const Record &row)
{
    const std::optional<double> start = crewTimeMinutes(fieldText(row, QStringLiteral("start_time")));
    const std::optional<double> finish = crewTimeMinutes(fieldText(row, QStringLiteral("finish_time")));
    const std::optional<double> unpaid = boundedRowNumber(row, QStringLiteral("break_minutes"), maximumBreakMinutes);
    if (!start || !finish || !unpaid)
        return std::nullopt;
    // From 08:00 to 16:30 with a 30 minute break this is 990 - 480 - 30 = 480. A finish before the
    // start gives a negative result, not a refusal.
    return *finish - *start - *unpaid;
}

double crewRowsHours(const QList<Record> &rows)
{
    double hours = 0;
    for (const Record &row : rows)
        hours += std::max(0.0, crewRowMinutes(row).value_or(0) / 60);
    return hours;
}

std::optional<double> activityRowHours(const Record &row)
{
    const JSONValue hours = row.value(QStringLiteral("hours"));
    // Text is tested first because boundedRowNumber would count "" or "ten" as 0. A missing or
    // null value is not text and still reads as 0.
    if (hours.isString() && !decimalNumber(hours.toString()))
        return std::nullopt;
    return boundedRowNumber(row, QStringLiteral("hours"), maximumActivityHours);
}

JSONValue typedActivityHours(const QString &text)
{
    // The range is not checked here: "1500" is kept as the number 1500, which activityRowHours
    // then refuses.
    const std::optional<double> number = decimalNumber(text);
    if (!number)
        return text;
    // "-0" reads as zero and is kept as 0.
    return *number == 0 ? 0.0 : *number;
}

double activityRowsHours(const QList<Record> &rows)
{
    double hours = 0;
    for (const Record &row : rows)
        hours += activityRowHours(row).value_or(0);
    return hours;
}

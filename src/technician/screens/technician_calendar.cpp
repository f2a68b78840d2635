/*
 * Shows the worker's planned shifts as a month grid and as the list of visits on one chosen day.
 * The free functions read shifts from the profile and work out the grid's dates; the controller
 * holds the chosen day and the shown month, which can differ. Whatever changes either of them, or
 * the workspace, goes through updateRows, which rebuilds both lists. Days are matched to shifts as
 * "yyyy-MM-dd" text.
 */
#include "technician/screens/technician_calendar.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

#include <QLocale>
#include <QSet>

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

// With no workspace the profile is an undefined value, so callers need no null check of their own.
JSONValue profileOf(const TechnicianWorkspace *workspace)
{
    return workspace ? workspace->profileValue() : JSONValue(QJsonValue::Undefined);
}

// A fixed locale keeps month and weekday names independent of the device's language.
const QLocale &australian()
{
    static const QLocale locale(QLocale::English, QLocale::Australia);
    return locale;
}

// The format has to equal that of the shifts' "date" field, because the two are compared as
// strings.
QString keyOf(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// The business day of today.
QDate businessToday() { return QDate::fromString(formatDateKey(currentInstant()), QStringLiteral("yyyy-MM-dd")); }

} // namespace

namespace technician {

QList<Record> shiftsOn(const JSONValue &profile, const QString &dayKey)
{
    QList<Record> shifts;
    for (const Record &shift : listOf(json::lookup(profile, QStringLiteral("shifts"))))
        if (text(shift, "date") == dayKey)
            shifts.append(shift);
    return shifts;
}

// Gathered once per rebuild, so the grid's days, up to 42 of them, are looked up without going
// through the shifts each time. Several shifts on one day count once.
QSet<QString> shiftDays(const JSONValue &profile)
{
    QSet<QString> days;
    for (const Record &shift : listOf(json::lookup(profile, QStringLiteral("shifts"))))
        days.insert(text(shift, "date"));
    return days;
}

// The page is made of whole weeks, Monday to Sunday, and so borrows days from the neighbouring
// months. An invalid year or month gives an empty page.
QList<QDate> monthPage(int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    // 1 May 2024 is a Wednesday (3), so the page starts 2 days earlier, on Monday 29 April.
    const QDate start = first.addDays(1 - first.dayOfWeek()); // Monday is 1
    const QDate last = first.addDays(first.daysInMonth() - 1);
    // 31 May 2024 is a Friday (5), so 2 days are added and the page ends on Sunday 2 June, 35 days
    // in all.
    const QDate end = last.addDays(7 - last.dayOfWeek());
    QList<QDate> days;
    for (QDate day = start; day <= end; day = day.addDays(1))
        days.append(day);
    return days;
}

QString shiftTimeLine(const Record &shift)
{
    const QString task = text(shift, "task_name");
    return joinShown({timeRange(text(shift, "start_time"), text(shift, "finish_time")),
                      task.isEmpty() ? QStringLiteral("Site visit") : task});
}

} // namespace technician

// m_month is computed from m_day, so the class must declare m_day first: members are initialised
// in declaration order.
TechnicianCalendarController::TechnicianCalendarController(QObject *parent)
    : TechnicianScreen(parent)
    , m_day(businessToday())
    , m_month(m_day.year(), m_day.month(), 1)
    , m_days(new RowModel({"key", "day", "inMonth", "today", "chosen", "hasVisits", "accessibleName"}, this))
    , m_visits(new RowModel({"key", "siteName", "timeLine", "address", "notes", "accessibleName"}, this))
{
    // Fills the grid at once, without waiting for a workspace update.
    updateRows();
}

QString TechnicianCalendarController::dayKey() const { return keyOf(m_day); }

void TechnicianCalendarController::setDayKey(const QString &key)
{
    const QDate day = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    // An unreadable key leaves the chosen day as it was and sends no signal.
    if (!day.isValid() || day == m_day)
        return;
    m_day = day;
    const QDate month(day.year(), day.month(), 1);
    // Choosing a borrowed day turns the page: 29 April picked on the May page shows April.
    const bool monthMoved = month != m_month;
    m_month = month;
    // Day, month and rows are all in place before the signals, so a handler never sees the new day
    // with old rows.
    updateRows();
    emit dayChanged();
    if (monthMoved)
        emit monthChanged();
}

QString TechnicianCalendarController::sectionTitle() const
{
    return QStringLiteral("Your visits · ") + displayDate(dayKey());
}

QString TechnicianCalendarController::monthTitle() const
{
    return australian().standaloneMonthName(m_month.month()) + u' ' + QString::number(m_month.year());
}

QStringList TechnicianCalendarController::weekdays() const
{
    QStringList names;
    // Qt numbers Monday 1 to Sunday 7, the same order as the columns of monthPage.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        names.append(australian().dayName(day, QLocale::ShortFormat));
    return names;
}

bool TechnicianCalendarController::linkNoteShown() const
{
    // The note goes away only for exactly "Yes".
    return json::text(json::lookup(profileOf(workspace()), QStringLiteral("schedule_linked"))) != QLatin1String("Yes");
}

void TechnicianCalendarController::showMonth(int offset)
{
    if (offset == 0)
        return;
    // m_month stands on the first of a month, so addMonths never has to shorten the day. The
    // chosen day and its visits stay while the page moves.
    m_month = m_month.addMonths(offset);
    updateRows();
    emit monthChanged();
}

void TechnicianCalendarController::workspaceUpdated() { updateRows(); }

void TechnicianCalendarController::updateRows()
{
    const JSONValue profile = profileOf(workspace());
    const QSet<QString> planned = technician::shiftDays(profile);
    // Read anew on each rebuild, so after midnight the mark moves with the next one.
    const QDate today = businessToday();

    QList<QVariantMap> days;
    for (const QDate &day : technician::monthPage(m_month.year(), m_month.month())) {
        const QString key = keyOf(day);
        const bool hasVisits = planned.contains(key);
        // Comparing the month number without the year is enough, as a page reaches at most six
        // days into its neighbours.
        days.append({
            {QStringLiteral("key"), key},
            {QStringLiteral("day"), QString::number(day.day())},
            {QStringLiteral("inMonth"), day.month() == m_month.month()},
            {QStringLiteral("today"), day == today},
            {QStringLiteral("chosen"), day == m_day},
            {QStringLiteral("hasVisits"), hasVisits},
            {QStringLiteral("accessibleName"),
             displayDate(key) + (hasVisits ? QStringLiteral(", visits planned") : QString())},
        });
    }
    m_days->setRows(days);

    QList<QVariantMap> visits;
    for (const Record &shift : technician::shiftsOn(profile, dayKey())) {
        const QString siteName = technician::visitSiteName(shift);
        const QString timeLine = technician::shiftTimeLine(shift);
        const QString address = text(shift, "project_address");
        const QString notes = text(shift, "notes");
        // Site name and time line are always spoken; address and notes join only when filled, so
        // no empty pause is read between commas.
        QStringList lines{siteName, timeLine};
        for (const QString &line : {address, notes})
            if (!line.isEmpty())
                lines.append(line);
        visits.append({
            {QStringLiteral("key"), recordID(shift)},
            {QStringLiteral("siteName"), siteName},
            {QStringLiteral("timeLine"), timeLine},
            {QStringLiteral("address"), address},
            {QStringLiteral("notes"), notes},
            {QStringLiteral("accessibleName"), lines.join(QStringLiteral(", "))},
        });
    }
    m_visits->setRows(visits);
}

#pragma once

#include "foundation/model/json.h"
#include "technician/screens/technician_screen.h"
#include "ui/row_model.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The dates behind the technician's calendar. Days are business days (the
// calendar of "Australia/Perth", whatever the device's zone); weeks start on
// Monday.
namespace technician {

// The shifts of the profile planned for the day: those whose "date" text is
// exactly the day key ("yyyy-MM-dd"), in the profile's order.
QList<Record> shiftsOn(const JSONValue &profile, const QString &dayKey);
// The day keys of the profile's shifts, each once.
QSet<QString> shiftDays(const JSONValue &profile);
// The days a month page shows: whole weeks from the Monday on or before the
// first of the month to the Sunday on or after its last day (four to six weeks).
QList<QDate> monthPage(int year, int month);
// The second line of a shift row: "07:00–12:30 · " and the task name, or
// "Site visit" when the shift names none.
QString shiftTimeLine(const Record &shift);

} // namespace technician

// The technician's calendar: a month page to choose a day on (it opens on the
// business day of today), the visits planned for the chosen day, and the
// notes about crew records and timesheets. It changes nothing.
class TechnicianCalendarController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    // The chosen day, "yyyy-MM-dd"; a text that is not a date is ignored.
    Q_PROPERTY(QString dayKey READ dayKey WRITE setDayKey NOTIFY dayChanged)
    // "Your visits · " and the chosen day ("d MMM yyyy").
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY dayChanged)
    // The month shown on the page, "December 2026".
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    // "Mon" … "Sun", the page's column headings.
    Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
    // Rows: key, day, inMonth, today, chosen, hasVisits, accessibleName.
    Q_PROPERTY(RowModel *days READ days CONSTANT)
    // Rows: key, siteName, timeLine, address, notes, accessibleName.
    Q_PROPERTY(RowModel *visits READ visits CONSTANT)
    // The worker's account is not linked to a crew record.
    Q_PROPERTY(bool linkNoteShown READ linkNoteShown NOTIFY changed)

public:
    explicit TechnicianCalendarController(QObject *parent = nullptr);

    QString dayKey() const;
    void setDayKey(const QString &key);
    QString sectionTitle() const;
    QString monthTitle() const;
    QStringList weekdays() const;
    RowModel *days() const { return m_days; }
    RowModel *visits() const { return m_visits; }
    bool linkNoteShown() const;

    // Shows the month `offset` months before (negative) or after the one shown.
    Q_INVOKABLE void showMonth(int offset);
    // Chooses a day of the page; its month is shown.
    Q_INVOKABLE void choose(const QString &key) { setDayKey(key); }

signals:
    void dayChanged();
    void monthChanged();

protected:
    void workspaceUpdated() override;

private:
    void updateRows();

    QDate m_day;
    QDate m_month; // the first day of the month shown
    RowModel *m_days;
    RowModel *m_visits;
};

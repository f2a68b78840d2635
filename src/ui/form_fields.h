#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What the form components read from typed text, and how they write values
// back. Values travel as the wire forms: dates "yyyy-MM-dd", times "HH:mm".

// A date typed as "yyyy-MM-dd", "d MMM yyyy" (month name short or long, any
// case) or "d/M/yyyy" ("d/M/yy" is in 2000–2099); surrounding spaces ignored.
// Nothing for any other text or a day the calendar lacks (30 Feb).
std::optional<QDate> parseDateText(const QString &text);
// "d MMM yyyy" in English month names ("5 Mar 2025"); "" for an invalid date.
QString dateFieldText(const QDate &date);
// A time typed as "H:mm", "HH:mm", "H.mm", "HHmm" or a bare hour "H";
// hours 0–23, minutes 0–59. Nothing for any other text.
std::optional<QTime> parseTimeText(const QString &text);
// "HH:mm"; "" for an invalid time.
QString timeFieldText(const QTime &time);
// A decimal number as typed: optional sign, digits with optional "," digit
// grouping, optional "." and decimals; surrounding spaces ignored. Nothing for
// an empty text, exponents, hexadecimal or any other character.
std::optional<double> parseNumberField(const QString &text);

// The state of a date picker: the chosen date, the text shown for it, the
// month the calendar shows and the error line of a text that is not a date.
class DateFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The chosen date as "yyyy-MM-dd"; "" for none.
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    // "d MMM yyyy", or "" for none.
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    Q_PROPERTY(QDate date READ date NOTIFY valueChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // The month on the calendar: year and month (0–11, as MonthGrid counts),
    // and its title ("March 2025").
    Q_PROPERTY(int shownYear READ shownYear NOTIFY shownMonthChanged)
    Q_PROPERTY(int shownMonth READ shownMonth NOTIFY shownMonthChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY shownMonthChanged)

public:
    explicit DateFieldModel(QObject *parent = nullptr);

    QString value() const;
    // A value that is not a wire date clears the date.
    void setValue(const QString &value);
    QString text() const { return dateFieldText(m_date); }
    QDate date() const { return m_date; }
    QString error() const { return m_error; }
    int shownYear() const { return m_shown.year(); }
    int shownMonth() const { return m_shown.month() - 1; }
    QString monthTitle() const;

    // The typed text: a date chooses it, "" clears the date, anything else
    // keeps the date and sets the error line.
    Q_INVOKABLE void commit(const QString &text);
    // A day tapped on the calendar; chooseDay takes the month as MonthGrid
    // counts it (0–11).
    Q_INVOKABLE void choose(const QDate &date);
    Q_INVOKABLE void chooseDay(int year, int month, int day) { choose(QDate(year, month + 1, day)); }
    Q_INVOKABLE bool isChosenDay(int year, int month, int day) const
    {
        return m_date.isValid() && m_date == QDate(year, month + 1, day);
    }
    Q_INVOKABLE void showMonth(int offset);
    // Shows the chosen month again (today's when none), when the calendar opens.
    Q_INVOKABLE void showChosenMonth();

    // Today's date in the business zone; tests put another in place.
    void setToday(const QDate &today) { m_today = today; }

signals:
    void valueChanged();
    void errorChanged();
    void shownMonthChanged();
    // The member picked or typed a date (not emitted for setValue).
    void edited(const QString &value);

private:
    void setDate(const QDate &date, bool edited);
    void setError(const QString &error);
    void setShown(const QDate &month);
    QDate today() const;

    QDate m_date;
    QDate m_shown;
    QDate m_today;
    QString m_error;
};

// The state of an hour-and-minute field.
class TimeFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // "HH:mm"; "" for none.
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int hour READ hour NOTIFY valueChanged)
    Q_PROPERTY(int minute READ minute NOTIFY valueChanged)
    // What the spin boxes show: the chosen time, else the current time in the
    // business zone (nothing is written until the member sets one).
    Q_PROPERTY(int shownHour READ shownHour NOTIFY valueChanged)
    Q_PROPERTY(int shownMinute READ shownMinute NOTIFY valueChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit TimeFieldModel(QObject *parent = nullptr);

    QString value() const { return timeFieldText(m_time); }
    void setValue(const QString &value);
    int hour() const { return m_time.isValid() ? m_time.hour() : -1; }
    int minute() const { return m_time.isValid() ? m_time.minute() : -1; }
    int shownHour() const { return shownTime().hour(); }
    int shownMinute() const { return shownTime().minute(); }
    // The current time the spin boxes show while none is chosen; tests put another in place.
    void setNow(const QTime &now) { m_now = now; }
    QString error() const { return m_error; }

    // The typed text: a time chooses it (written back as "HH:mm"), "" clears
    // it, anything else keeps it and sets the error line.
    Q_INVOKABLE void commit(const QString &text);
    // The hour and minute chosen with the spin boxes.
    Q_INVOKABLE void choose(int hour, int minute);

signals:
    void valueChanged();
    void errorChanged();
    void edited(const QString &value);

private:
    void setTime(const QTime &time, bool edited);
    void setError(const QString &error);
    QTime shownTime() const;

    QTime m_time;
    QTime m_now;
    QString m_error;
};

// The state of a number field: the value, its limits and decimals.
class NumberFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The number, or undefined for none.
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    // The value as shown: no grouping, at most `decimals` decimals.
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals NOTIFY limitsChanged)
    Q_PROPERTY(QVariant minimum READ minimum WRITE setMinimum NOTIFY limitsChanged)
    Q_PROPERTY(QVariant maximum READ maximum WRITE setMaximum NOTIFY limitsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit NumberFieldModel(QObject *parent = nullptr);

    QVariant value() const { return m_value ? QVariant(*m_value) : QVariant(); }
    void setValue(const QVariant &value);
    QString text() const;
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);
    QVariant minimum() const { return m_minimum ? QVariant(*m_minimum) : QVariant(); }
    void setMinimum(const QVariant &minimum);
    QVariant maximum() const { return m_maximum ? QVariant(*m_maximum) : QVariant(); }
    void setMaximum(const QVariant &maximum);
    QString error() const { return m_error; }

    // The typed text: a number within the limits with no more decimals than
    // allowed becomes the value, "" clears it, anything else keeps the value
    // and sets the error line.
    Q_INVOKABLE void commit(const QString &text);

signals:
    void valueChanged();
    void limitsChanged();
    void errorChanged();
    void edited(const QVariant &value);

private:
    void setError(const QString &error);

    std::optional<double> m_value;
    int m_decimals = 2;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    QString m_error;
};

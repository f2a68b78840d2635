#pragma once

#include "foundation/model/json.h"
#include "foundation/model/workspace_user.h"
#include "foundation/schema/tarvel_schema.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

class Workspace;

// The record editor's rules that need no editor: which fields a member sees and
// sends, the diary's hours, the repeat block of a new planned visit, the
// diary safety check and the choices of the menus.
namespace editor {

// Whether the member may see and send the field: admins and managers every
// field; anyone else (nobody signed in included) no sensitive field and none
// of the restricted keys ("rate", "licences", "budget", …, "amount").
bool roleAllows(const FieldSpec &field, const std::optional<WorkspaceUser> &user);

// A field drawn in the record-fields section: allowed by the role and, for a
// diary, neither a long text (drawn with the diary's notes) nor "status" (the
// save sets it).
bool fieldVisible(const FieldSpec &field, const QString &module, const std::optional<WorkspaceUser> &user);
// A diary's long texts, drawn in "Site conditions & notes".
bool isDiaryNote(const FieldSpec &field, const QString &module, const std::optional<WorkspaceUser> &user);

// Sum over crew rows of max(0, (finish − start − break) ÷ 60), the rows read
// by crewRowMinutes (a row with a time outside a day or a negative break
// counts 0).
double attendanceHours(const QList<Record> &rows);
// Sum of the work activities' "hours" (unreadable values count 0).
double allocatedHours(const QList<Record> &rows);
// Whether a crew row's worked minutes (finish − start − break, no wrap past
// midnight) are not above zero, or cannot be counted: the row editor's shift hint.
bool shiftHint(const Record &row);
// The attendance row in the form it is sent: exactly employee_id, start_time
// ("07:00" when absent), finish_time ("15:30" when absent) and break_minutes as
// a number. Throws TarvelError when no employee is chosen or the break does not
// read as one finite number of at least zero. The row is left as it is.
Record normalisedAttendanceRow(const Record &row);
// A new crew row: no employee yet, 07:00 to 15:30 with a 30 minute break.
Record newAttendanceRow();
// "<employee> · <start>–<finish> · <break> min break"; a break not yet given
// (none, null or blank, as an imported shift without one) reads
// "break not entered" in place of a number.
QString attendanceRowText(const Record &row, const QString &employee);
// The latest submitted diary of the site dated before `date` (texts compared
// as they stand; the first of equal dates in list order), none for no date.
std::optional<Record> previousSubmittedVisit(const QList<Record> &diaries, const QString &siteID, const QString &date);
// Hours as the status line shows them: no trailing zeros ("8", "7.5").
QString hoursText(double hours);

// A repeat setting read as a whole number: a boolean 1 or 0, a number itself,
// a numeric text its value, anything else 0; the whole-number part, clamped
// into [minimum, maximum].
int repeatNumber(const JSONValue &value, int whenAbsent, int minimum, int maximum);
// The "repeat" object of a new planned visit, none while the interval is below 1.
std::optional<Record> repeatObject(const Record &values);

// Entries {id, title} of a select menu: "Choose…" under the stored text first
// when the stored text is not one of the options, then one per option.
QVariantList selectChoices(const QStringList &options, const QString &stored);
// The options of a select field: a task's "category" from the company's work
// categories (`categories`, undefined when they are not synced), else the
// schema's options.
QStringList fieldOptions(const FieldSpec &field, const QString &module, const JSONValue &categories);

// Whether a lookup offers a record, for a form whose own site is formSite.
bool lookupIncludes(const Record &row, const QString &lookup, const std::optional<QString> &excludedID,
                    const QString &formSite, const QString &selectedSite);
// The rows a lookup offers, in title order (plain text order, stable).
QList<Record> lookupRows(const QList<Record> &rows, const QString &lookup, const std::optional<QString> &excludedID,
                         const QString &formSite, const QString &selectedSite);
// Entries {id, title}: the empty entry ("Choose…" when required, else "None"),
// then one per row.
QVariantList lookupChoices(const FieldSpec &field, const QList<Record> &rows);

} // namespace editor

/*
 * Presents the diary's crew rows for editing and previews crew taken from assignments, a visit or
 * an earlier diary. The attendance itself belongs to the diary controller: edits copy its list,
 * change the copy and hand it back through replaceAttendance(), while refresh() rebuilds the table
 * and the menu from it. A preview is held here and leaves the attendance alone until
 * addPreviewedCrew() appends its additions.
 */
#include "field_diary_crew.h"

#include "diary_rules.h"
#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "technician_diary_controller.h"
#include "ui/row_model.h"

#include <QSet>

namespace {

QString textOf(const Record &record, const QString &key)
{
    return json::text(record.value(key));
}

} // namespace

// The role names given to the models must match the map keys filled in by setPreview() and
// refresh(), or those values do not reach the screen.
FieldDiaryCrew::FieldDiaryCrew(TechnicianDiaryController *diary)
    : QObject(diary)
    , m_diary(diary)
    , m_previewRows(new RowModel({"line"}, this))
    , m_crewRows(new RowModel({"title", "start", "startInError", "finish", "finishInError", "breakText", "breakInError"}, this))
    , m_crewMenu(new RowModel({"id", "title"}, this))
{
    connect(diary, &TechnicianDiaryController::changed, this, &FieldDiaryCrew::changed);
}

void FieldDiaryCrew::setImportDate(const QString &date)
{
    if (m_importDate == date)
        return;
    m_importDate = date;
    emit importDateChanged();
}

// The summary texts read the stored preview, so it is set before the signal goes out. Passing no
// preview clears the lines.
void FieldDiaryCrew::setPreview(const std::optional<DiaryCrewPreview> &preview)
{
    m_preview = preview;
    QList<QVariantMap> lines;
    if (preview) {
        const QList<Record> crew = m_diary->fieldList(QStringLiteral("crew"));
        for (const Record &row : preview->additions) {
            lines.append({{QStringLiteral("line"),
                           joinShown({diary::crewTitle(crew, textOf(row, QStringLiteral("employee_id"))),
                                      timeRange(textOf(row, QStringLiteral("start_time")), textOf(row, QStringLiteral("finish_time"))),
                                      phraseShown({}, textOf(row, QStringLiteral("break_minutes")), QStringLiteral(" min break"))})}});
        }
    }
    m_previewRows->setRows(lines);
    emit previewChanged();
}

// Tests for the key alone, so an empty `_visit` object still counts as a visit.
bool FieldDiaryCrew::hasVisit() const
{
    return m_diary->record().contains(QStringLiteral("_visit"));
}

QString FieldDiaryCrew::visitLine() const
{
    const Record visit = m_diary->record().value(QStringLiteral("_visit")).toObject();
    return QStringLiteral("Current visit: ")
           + joinShown({textOf(visit, QStringLiteral("task_name")),
                        timeRange(textOf(visit, QStringLiteral("start_time")), textOf(visit, QStringLiteral("finish_time")))});
}

QString FieldDiaryCrew::previousCrewLabel() const
{
    // The same lookup as in previewPreviousCrew(), so the date on the label belongs to the diary
    // whose crew is previewed.
    const std::optional<Record> previous =
        diary::previousVisit(m_diary->fieldList(QStringLiteral("diaries")), m_diary->record());
    if (!previous)
        return {};
    return QStringLiteral("Preview previous crew · ") + displayDate(textOf(*previous, QStringLiteral("date")));
}

QString FieldDiaryCrew::previewSummary() const
{
    return m_preview ? diary::previewSummary(*m_preview) : QString();
}

QString FieldDiaryCrew::previewTotal() const
{
    if (!m_preview)
        return {};
    return QStringLiteral("Preview total: %1 crew hours to add").arg(diary::previewHours(m_preview->additions), 0, 'f', 2);
}

QString FieldDiaryCrew::previewSplit() const
{
    if (!m_preview || m_preview->split.isEmpty())
        return {};
    const QList<Record> crew = m_diary->fieldList(QStringLiteral("crew"));
    QStringList names;
    // The id serves as its own fallback, so people missing from the crew list stay distinguishable
    // instead of sharing one generic title.
    for (const QString &id : m_preview->split)
        names.append(diary::crewTitle(crew, id, id));
    return QStringLiteral("Split shifts need manual confirmation: ") + names.join(QStringLiteral(", "));
}

void FieldDiaryCrew::refresh()
{
    const QList<Record> crew = m_diary->fieldList(QStringLiteral("crew"));
    QList<QVariantMap> crewRows;
    QSet<QString> present;
    // After a save refused the crew, the times and breaks it refused.
    const bool checked = m_diary->fieldErrors().contains(QStringLiteral("crew"));
    // Each row is judged again here, because the save's error names no row and stops at the first
    // refused one; this way every wrong time is marked. Before a refused save nothing is marked,
    // so half-typed times stay plain.
    const auto refusedTime = [checked](const Record &row, const QString &key) {
        return checked && !crewTimeMinutes(fieldText(row, key));
    };
    for (const Record &row : m_diary->attendance()) {
        const QString id = textOf(row, QStringLiteral("employee_id"));
        // Collected while the rows are built because the menu below leaves out members who already
        // have one; two rows of one person make a single entry.
        present.insert(id);
        crewRows.append(
            {{QStringLiteral("title"), diary::crewTitle(crew, id)},
             {QStringLiteral("start"), textOf(row, QStringLiteral("start_time"))},
             {QStringLiteral("startInError"), refusedTime(row, QStringLiteral("start_time"))},
             {QStringLiteral("finish"), textOf(row, QStringLiteral("finish_time"))},
             {QStringLiteral("finishInError"), refusedTime(row, QStringLiteral("finish_time"))},
             {QStringLiteral("breakText"), textOf(row, QStringLiteral("break_minutes"))},
             {QStringLiteral("breakInError"),
              checked && !boundedRowNumber(row, QStringLiteral("break_minutes"), maximumBreakMinutes)}});
    }
    m_crewRows->setRows(crewRows);

    QList<QVariantMap> menu;
    for (const Record &member : crew) {
        const QString id = textOf(member, QStringLiteral("id"));
        if (!present.contains(id))
            menu.append({{QStringLiteral("id"), id}, {QStringLiteral("title"), recordTitle(member)}});
    }
    m_crewMenu->setRows(menu);
}

QString FieldDiaryCrew::rowText(int index, const QString &key) const
{
    const QList<Record> &rows = m_diary->attendance();
    if (index < 0 || index >= rows.size())
        return {};
    return textOf(rows[index], key);
}

// `numeric` stores a parsed number instead of the typed text, as for break minutes. An index
// outside the list is ignored.
void FieldDiaryCrew::setRowText(int index, const QString &key, const QString &text, bool numeric)
{
    QList<Record> rows = m_diary->attendance();
    if (index < 0 || index >= rows.size())
        return;
    const JSONValue value = numeric ? JSONValue(parseNumberText(text)) : JSONValue(text);
    // An unchanged value ends here, so the attendance is not replaced when a field hands back what
    // it already shows.
    if (rows[index].value(key) == value)
        return;
    rows[index].insert(key, value);
    m_diary->replaceAttendance(rows);
}

// The default shift comes to 8 hours: 07:00 to 15:30 is 510 minutes, and the 30-minute break
// leaves 480.
void FieldDiaryCrew::addCrewMember(const QString &employeeID)
{
    m_diary->replaceAttendance(m_diary->attendance()
                               + QList<Record>{{{QStringLiteral("employee_id"), employeeID},
                                                {QStringLiteral("start_time"), QStringLiteral("07:00")},
                                                {QStringLiteral("finish_time"), QStringLiteral("15:30")},
                                                {QStringLiteral("break_minutes"), 30}}});
}

void FieldDiaryCrew::removeCrewMember(int index)
{
    QList<Record> rows = m_diary->attendance();
    if (index < 0 || index >= rows.size())
        return;
    rows.removeAt(index);
    m_diary->replaceAttendance(rows);
}

// The three kinds of preview all pass through here, so each is built on the attendance, site and
// import date of that moment and replaces the one before.
void FieldDiaryCrew::showPreview(const QList<Record> &rows, const std::optional<Record> &visit)
{
    setPreview(buildCrewPreview(rows, m_diary->attendance(), m_diary->projectID(), m_importDate, visit));
}

void FieldDiaryCrew::previewPlannedCrew()
{
    showPreview(m_diary->fieldList(QStringLiteral("assignments")), std::nullopt);
}

void FieldDiaryCrew::previewVisitCrew()
{
    // Starts from the same assignments as previewPlannedCrew(), which passes no visit.
    showPreview(m_diary->fieldList(QStringLiteral("assignments")),
                m_diary->record().value(QStringLiteral("_visit")).toObject());
}

void FieldDiaryCrew::previewPreviousCrew()
{
    const std::optional<Record> previous =
        diary::previousVisit(m_diary->fieldList(QStringLiteral("diaries")), m_diary->record());
    if (!previous)
        return;
    // The earlier rows are re-dated first, so they carry the import date that showPreview() also
    // gives the builder.
    showPreview(diary::previousCrewRows(*previous, m_diary->record(), m_importDate), std::nullopt);
}

void FieldDiaryCrew::addPreviewedCrew()
{
    if (!m_preview)
        return;
    // The additions are copied out first because clearing the preview destroys them. Clearing it
    // before the attendance changes also means a second call finds no preview and adds nobody
    // twice.
    const QList<Record> additions = m_preview->additions;
    setPreview(std::nullopt);
    m_diary->replaceAttendance(m_diary->attendance() + additions);
}

/*
 * Manages the diary's attendance rows and the import of a crew from the previous submitted visit
 * or from planned assignments. An import has two steps: previewCrew() remembers the source and
 * holds a preview for the text lines to describe, then addPreviewedCrew() appends the additions to
 * the attendance. The rows themselves live in the editor, and changes go through it. Choosing
 * another source date discards the held preview.
 */
#include "editor/diary_crew.h"

#include "editor/crew_row_model.h"
#include "editor/diary_review.h"
#include "editor/editor_rules.h"
#include "editor/record_editor.h"
#include "foundation/model/display_text.h"
#include "foundation/schema/tarvel_schema.h"
#include "workspace/workspace.h"

DiaryCrew::DiaryCrew(RecordEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_crewRows(new CrewRowModel(this))
{
    connect(editor, &RecordEditor::valuesChanged, this, &DiaryCrew::changed);
    connect(editor, &RecordEditor::stateChanged, this, &DiaryCrew::changed);
}

bool DiaryCrew::hasPreviousVisit() const
{
    return m_editor->review()->previousSubmittedVisit().has_value();
}

void DiaryCrew::refresh()
{
    // While the number of people is unchanged, the row model updates in place and the entry being
    // typed in keeps its focus.
    m_crewRows->setRows(m_editor->attendance());
}

QVariantList DiaryCrew::employeeChoices() const
{
    Workspace *workspace = m_editor->workspace();
    // The first choice has an empty id, the same value a row has before an employee is picked, and
    // is offered even without a workspace.
    QVariantList choices{QVariantMap{{"id", QString()}, {"title", QStringLiteral("Choose employee")}}};
    if (workspace)
        for (const Record &employee : workspace->records(QStringLiteral("employees"), false))
            choices.append(QVariantMap{{"id", recordID(employee)}, {"title", recordTitle(employee)}});
    return choices;
}

QString DiaryCrew::crewSourceDate() const
{
    const Record &values = m_editor->values();
    const QString chosen = ::fieldText(values, QStringLiteral("_crew_source_date"));
    // Until a source date is chosen, the diary's own date is used.
    return chosen.isEmpty() ? ::fieldText(values, QStringLiteral("date")) : chosen;
}

void DiaryCrew::setCrewSourceDate(const QString &date)
{
    m_editor->setValue(QStringLiteral("_crew_source_date"), date);
    // The held preview was made for the old date, so it must not stay on screen beside the new
    // one.
    setCrewPreview(std::nullopt);
}

DiaryCrewPreview DiaryCrew::makeCrewPreview(const QString &source) const
{
    Workspace *workspace = m_editor->workspace();
    const Record &values = m_editor->values();
    QList<Record> rows;
    QString date;
    // Any source other than "previous" means the planned assignments. If there is no previous
    // visit, rows and date both stay empty.
    if (source == QLatin1String("previous")) {
        if (const std::optional<Record> visit = m_editor->review()->previousSubmittedVisit()) {
            const QString id = recordID(*visit);
            date = ::fieldText(*visit, QStringLiteral("date"));
            if (workspace)
                rows = workspace->recordsWhere(QStringLiteral("timesheets"), false, QStringLiteral("diary_id"), id);
        }
    } else {
        date = crewSourceDate();
        if (workspace)
            rows = workspace->records(QStringLiteral("assignments"), false);
    }
    // The present attendance goes in as well, since the preview tells people to add from people
    // already there.
    return buildCrewPreview(rows, m_editor->attendance(), ::fieldText(values, QStringLiteral("project_id")), date);
}

void DiaryCrew::setCrewPreview(const std::optional<DiaryCrewPreview> &preview)
{
    // Clearing what is already clear emits nothing; setting a preview always emits, without
    // comparing it to the old one.
    if (!preview && !m_crewPreview)
        return;
    m_crewPreview = preview;
    emit crewPreviewChanged();
}

void DiaryCrew::previewCrew(const QString &source)
{
    // Set before the preview, because crewPreviewChanged makes readers call
    // crewPreviewSourceLine(), which depends on the source.
    m_crewSource = source;
    setCrewPreview(makeCrewPreview(source));
}

void DiaryCrew::addPreviewedCrew()
{
    // The preview is built again instead of using the held one, so attendance edited since it was
    // shown is taken into account. What is added can therefore differ from the lines displayed.
    const DiaryCrewPreview preview = makeCrewPreview(m_crewSource);
    setCrewPreview(std::nullopt);
    // Nothing to add leaves the attendance untouched, though the preview has already been closed.
    if (preview.additions.isEmpty())
        return;
    m_editor->setAttendance(m_editor->attendance() + preview.additions);
}

void DiaryCrew::addCrewMember()
{
    m_editor->setAttendance(m_editor->attendance() + QList<Record>{editor::newAttendanceRow()});
}

void DiaryCrew::removeCrewMember(int index)
{
    m_editor->removeRow(QStringLiteral("attendance"), index);
}

QString DiaryCrew::crewPreviewSourceLine() const
{
    if (!m_crewPreview)
        return {};
    const bool previous = m_crewSource == QLatin1String("previous");
    QString date = crewSourceDate();
    if (previous) {
        // The previous visit is looked up afresh, as the preview is not asked for its date; if the
        // visit is gone, the date is empty.
        const std::optional<Record> visit = m_editor->review()->previousSubmittedVisit();
        date = visit ? ::fieldText(*visit, QStringLiteral("date")) : QString();
    }
    return joinShown({previous ? QStringLiteral("Previous submitted visit") : QStringLiteral("Planned visit"), date})
           + QStringLiteral(". Confirm actual times after importing.");
}

QString DiaryCrew::crewPreviewCountLine() const
{
    if (!m_crewPreview)
        return {};
    // With three additions and two kept this reads "3 people to add · 2 existing people kept".
    return QString::number(m_crewPreview->additions.size()) + QStringLiteral(" people to add · ")
           + QString::number(m_crewPreview->kept.size()) + QStringLiteral(" existing people kept");
}

QStringList DiaryCrew::crewPreviewLines() const
{
    return m_crewPreview ? attendanceLines(m_crewPreview->additions) : QStringList();
}

QStringList DiaryCrew::attendanceLines(const QList<Record> &rows) const
{
    Workspace *workspace = m_editor->workspace();
    QStringList lines;
    // Names come from the workspace; without one the employee id itself is shown.
    for (const Record &row : rows)
        lines.append(editor::attendanceRowText(
            row, workspace ? workspace->displayValue(QStringLiteral("employee_id"), row.value(QLatin1String("employee_id")))
                           : ::fieldText(row, QStringLiteral("employee_id"))));
    return lines;
}

QString DiaryCrew::crewPreviewSplitLine() const
{
    Workspace *workspace = m_editor->workspace();
    // No preview and no split shifts both give an empty line. Otherwise the held ids are turned
    // into names, or shown as they are without a workspace.
    if (!m_crewPreview || m_crewPreview->split.isEmpty())
        return {};
    QStringList names;
    for (const QString &id : m_crewPreview->split)
        names.append(workspace ? workspace->displayValue(QStringLiteral("employee_id"), id) : id);
    return QStringLiteral("Split shifts need manual confirmation: ") + names.join(QStringLiteral(", "))
           + QStringLiteral(". These people will not be imported.");
}

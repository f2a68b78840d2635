/*
 * Derives what the diary editor shows of the previous visit and of the diary about to be
 * submitted. Nothing is stored between calls except the two row models: the getters read the
 * editor's values and the workspace's records afresh, and refresh(), run on the editor's signals,
 * refills the models and tells the bound properties to read again. The one method that changes the
 * diary is carryForwardNotes(), which writes through the editor.
 */
#include "diary_review.h"

#include "diary_photo_queue.h"
#include "diary_activities.h"
#include "diary_crew.h"
#include "editor_rules.h"
#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "record_editor.h"
#include "ui/row_model.h"
#include "workspace/workspace.h"

#include <QJsonArray>
#include <algorithm>

namespace {

// The same key is read from the previous visit's record and written in this diary's form.
const QString tomorrowKey = QStringLiteral("tomorrow");

QString hours(double value)
{
    return editor::hoursText(value) + QStringLiteral(" h");
}

} // namespace

DiaryReview::DiaryReview(RecordEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_summary(new RowModel({"title", "value"}, this))
    , m_activities(new RowModel({"line", "notes"}, this))
{
    // These two connections are the only triggers here, so state held elsewhere, such as a running
    // photo import, has to reach this object through the editor's stateChanged.
    connect(editor, &RecordEditor::valuesChanged, this, &DiaryReview::refresh);
    connect(editor, &RecordEditor::stateChanged, this, &DiaryReview::refresh);
}

void DiaryReview::refresh()
{
    // Both models are filled before changed() is emitted, so a listener finds them in step with
    // the properties it reads again.
    m_summary->setRows(summaryRows());
    m_activities->setRows(activityRows());
    emit changed();
}

// --- Previous visit -----------------------------------------------------------------

std::optional<Record> DiaryReview::previousSubmittedVisit() const
{
    Workspace *workspace = m_editor->workspace();
    if (!workspace)
        return std::nullopt;
    // Site and date come from the form's current values, not from a stored row, so choosing
    // another site or date can give another visit.
    return editor::previousSubmittedVisit(workspace->records(QStringLiteral("diaries"), false),
                                          fieldText(m_editor->values(), QStringLiteral("project_id")),
                                          fieldText(m_editor->values(), QStringLiteral("date")));
}

std::optional<Record> DiaryReview::previousVisit() const
{
    return m_editor->isDiary() ? previousSubmittedVisit() : std::nullopt;
}

bool DiaryReview::showsPreviousVisit() const
{
    const std::optional<Record> visit = previousVisit();
    // A visit with neither next-visit notes nor problems counts as nothing to show; one of the two
    // is enough.
    return visit && (!fieldText(*visit, tomorrowKey).isEmpty() || !fieldText(*visit, QStringLiteral("problems")).isEmpty());
}

QString DiaryReview::previousVisitTitle() const
{
    const std::optional<Record> visit = previousVisit();
    return QStringLiteral("Previous visit · ") + displayDate(visit ? fieldText(*visit, QStringLiteral("date")) : QString());
}

QString DiaryReview::previousTomorrow() const
{
    const std::optional<Record> visit = previousVisit();
    return visit ? fieldText(*visit, tomorrowKey) : QString();
}

QString DiaryReview::previousProblems() const
{
    const std::optional<Record> visit = previousVisit();
    return visit ? fieldText(*visit, QStringLiteral("problems")) : QString();
}

QString DiaryReview::carriedNotes(const QString &current, const QString &previous)
{
    QStringList texts;
    // This diary's text comes first: "Order tiles" and "Call supplier" give two lines in that
    // order, and an empty side leaves no stray line break.
    for (const QString &text : {current, previous})
        if (!text.isEmpty())
            texts.append(text);
    return texts.join(QLatin1Char('\n'));
}

void DiaryReview::carryForwardNotes()
{
    const std::optional<Record> visit = previousVisit();
    // Without a previous visit the form is not touched, so its value is not rewritten for nothing.
    if (!visit)
        return;
    m_editor->setValue(tomorrowKey, carriedNotes(fieldText(m_editor->values(), tomorrowKey), fieldText(*visit, tomorrowKey)));
}

// --- Review -------------------------------------------------------------------------

QList<QVariantMap> DiaryReview::summaryRows() const
{
    const Record &values = m_editor->values();
    const Workspace *workspace = m_editor->workspace();
    // A diary without a safety review yields an empty object here, so the SWMS and JSA counts
    // below become 0 without a special case.
    const Record review = values.value(QLatin1String("safety_review")).toObject();
    const double attendance = m_editor->attendanceHours();
    const double allocated = m_editor->allocatedHours();
    const QJsonValue attachment = review.value(QLatin1String("attachment"));
    // Both an absent key and a stored null mean that no file is attached.
    const QString pdf = attachment.isUndefined() || attachment.isNull()
                            ? QStringLiteral("None attached")
                            : fieldText(attachment.toObject(), QStringLiteral("filename"));
    // The workspace turns the site's id into its display text; without a workspace the bare id is
    // shown.
    const QString site = workspace ? workspace->displayValue(QStringLiteral("project_id"), values.value(QLatin1String("project_id")))
                                   : fieldText(values, QStringLiteral("project_id"));
    const auto row = [](const QString &title, const QString &value) {
        return QVariantMap{{"title", title}, {"value", value}};
    };
    // Unallocated labour is held at zero: 16 hours attended with 12 allocated leave 4, while 16
    // with 18 show 0 and not -2. The photograph count takes in both the new rows and those already
    // saved.
    return {
        row(QStringLiteral("Site"), site),
        // While the date typed does not read, no date: not the last one that did.
        row(QStringLiteral("Work date"),
            displayDate(m_editor->unreadable(QStringLiteral("date")) ? QString() : fieldText(values, QStringLiteral("date")))),
        row(QStringLiteral("Crew members"), QString::number(m_editor->attendance().size())),
        row(QStringLiteral("Attendance"), hours(attendance)),
        row(QStringLiteral("Allocated labour"), hours(allocated)),
        row(QStringLiteral("Activities"), QString::number(m_editor->activities().size())),
        row(QStringLiteral("SWMS linked"), QString::number(review.value(QLatin1String("swms_refs")).toArray().size())),
        row(QStringLiteral("JSA steps"), QString::number(review.value(QLatin1String("steps")).toArray().size())),
        row(QStringLiteral("JSA PDF"), pdf),
        row(QStringLiteral("Photographs"),
            QString::number(m_editor->photos()->count())),
        row(QStringLiteral("Unallocated labour"), hours(std::max(attendance - allocated, 0.0))),
    };
}

QStringList DiaryReview::crewLines() const
{
    return m_editor->crew()->attendanceLines(m_editor->attendance());
}

QList<QVariantMap> DiaryReview::activityRows() const
{
    QList<QVariantMap> rows;
    for (const Record &row : m_editor->activities()) {
        // Named as the work stage names it: a task, else a catalogue activity.
        const editor::ActivityName name = m_editor->work()->activityName(row);
        // Quantity and unit are joined by a space first and enter the line as one part, so 12 and
        // "m" stand together as "12 m" between the name and the hours.
        rows.append(QVariantMap{
            {"line", joinShown({name.title,
                                joinShown({fieldText(row, QStringLiteral("quantity")), name.unit}, QStringLiteral(" ")),
                                phraseShown({}, fieldText(row, QStringLiteral("hours")), QStringLiteral(" h"))})},
            {"notes", fieldText(row, QStringLiteral("notes"))}});
    }
    return rows;
}

bool DiaryReview::editsSubmittedDiary() const
{
    // The status is read from the row being edited, not from the form, so it tells what the diary
    // was when opened and not what it is about to become.
    return !m_editor->isNew()
           && fieldText(m_editor->destination().rowObject(), QStringLiteral("status")) == QLatin1String("Submitted");
}

bool DiaryReview::showsSubmittedWarning() const
{
    return editsSubmittedDiary();
}

QString DiaryReview::submitLabel() const
{
    // An unfinished posting takes precedence over the ordinary labels. While it is busy the label
    // is "Saving…"; once it has stopped, the stored post id tells how far it came: without one the
    // diary itself must be retried, with one only photographs remain.
    if (m_editor->diaryPostPending()) {
        if (m_editor->busy())
            return QStringLiteral("Saving…");
        return fieldText(m_editor->values(), QStringLiteral("_diary_post_id")).isEmpty() ? QStringLiteral("Retry save")
                                                                                          : QStringLiteral("Retry remaining photos");
    }
    return editsSubmittedDiary() ? QStringLiteral("Save changes") : QStringLiteral("Submit diary");
}

bool DiaryReview::submitEnabled() const
{
    // A running import also blocks submission, since it could still add rows after the diary's
    // photographs had been collected.
    return !m_editor->busy() && !m_editor->photos()->selecting();
}

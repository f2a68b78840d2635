/*
 * Builds the two display texts from the editor's current state at each read; nothing is cached
 * here. The editor's stateChanged is forwarded as changed, which makes bound QML read them again.
 * The status line joins the diary's status with a save state taken from the first condition that
 * holds.
 */
#include "editor/diary_status.h"

#include "editor/diary_photo_queue.h"
#include "editor/editor_rules.h"
#include "editor/record_editor.h"
#include "foundation/model/display_text.h"
#include "foundation/model/dates.h"

DiaryStatus::DiaryStatus(RecordEditor *editor)
    : QObject(editor)
    , m_editor(editor)
{
    connect(editor, &RecordEditor::stateChanged, this, &DiaryStatus::changed);
}

QString DiaryStatus::statusText() const
{
    const Record &values = m_editor->values();
    // While a posting is pending, the status comes from the payload being sent, because the form's
    // own status can still read Draft when that payload says Submitted.
    const QString status = m_editor->diaryPostPending()
                               ? fieldText(values.value(QLatin1String("_diary_post_record")).toObject(), QStringLiteral("status"))
                               : fieldText(values, QStringLiteral("status"));
    return status.isEmpty() ? QStringLiteral("Draft") : status;
}

QString DiaryStatus::saveStatusText() const
{
    // The order decides: a running action hides a pending posting, and that hides the time of the
    // device draft. An empty _diary_post_id means the diary itself is not yet confirmed; once it
    // is set, only photographs remain.
    if (m_editor->busy())
        return QStringLiteral("Saving…");
    if (m_editor->diaryPostPending())
        return fieldText(m_editor->values(), QStringLiteral("_diary_post_id")).isEmpty()
                   ? QStringLiteral("Waiting for confirmation · retry save")
                   : QStringLiteral("Diary recorded · photographs pending");
    if (const std::optional<QDateTime> &saved = m_editor->deviceSavedAt())
        return QStringLiteral("Saved on this device · ") + formatTimeKey(*saved);
    if (m_editor->isNew())
        return QStringLiteral("New diary");
    return joinShown({QStringLiteral("Server version"), fieldText(m_editor->destination().rowObject(), QStringLiteral("updated_at"))});
}

QString DiaryStatus::line() const
{
    return statusText() + QStringLiteral(" · ") + saveStatusText();
}

QString DiaryStatus::totals() const
{
    return editor::hoursText(m_editor->attendanceHours()) + QStringLiteral(" crew h · ")
           + editor::hoursText(m_editor->allocatedHours()) + QStringLiteral(" allocated h · ")
           + QString::number(m_editor->photos()->count()) + QStringLiteral(" photos");
}

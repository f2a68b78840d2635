/*
 * Reads and writes the repeat choices of a new visit directly in the record editor's values and
 * keeps no copy of its own. A setter calls the editor's setValue(), and the editor's valuesChanged
 * comes back as changed, which makes QML read every property again. An interval of 0 stands for a
 * visit that does not repeat.
 */
#include "editor/repeat_visit.h"

#include "editor/editor_rules.h"
#include "editor/record_editor.h"

#include <algorithm>

RepeatVisit::RepeatVisit(RecordEditor *editor) : QObject(editor), m_editor(editor)
{
    connect(editor, &RecordEditor::destinationChanged, this, &RepeatVisit::shownChanged);
    connect(editor, &RecordEditor::valuesChanged, this, &RepeatVisit::changed);
}

bool RepeatVisit::showsRepeat() const
{
    return m_editor->destination().entity == QLatin1String("assignments") && m_editor->isNew();
}

int RepeatVisit::repeatInterval(bool forStepper) const
{
    const JSONValue value = m_editor->values().value(QLatin1String("_repeat_interval"));
    if (forStepper)
        return editor::repeatNumber(value, 1, 1, 365);
    return editor::repeatNumber(value, 0, 0, 365);
}

void RepeatVisit::setRepeatOn(bool on)
{
    // Without this return, switching on a repeat of every 3 weeks again would put its interval
    // back to 1.
    if (on == repeatOn())
        return;
    m_editor->setValue(QStringLiteral("_repeat_interval"), on ? 1 : 0);
}

void RepeatVisit::setRepeatInterval(int interval)
{
    // An interval of 0 is stored as 1 and 400 as 365, so only setRepeatOn(false) can switch the
    // repeat off.
    m_editor->setValue(QStringLiteral("_repeat_interval"), std::clamp(interval, 1, 365));
}

QString RepeatVisit::repeatUnit() const
{
    const QString unit = ::fieldText(m_editor->values(), QStringLiteral("_repeat_unit"));
    // The default is only reported, not written into the editor's values.
    return unit.isEmpty() ? QStringLiteral("weeks") : unit;
}

void RepeatVisit::setRepeatUnit(const QString &unit)
{
    m_editor->setValue(QStringLiteral("_repeat_unit"), unit);
}

int RepeatVisit::repeatCount() const
{
    return editor::repeatNumber(m_editor->values().value(QLatin1String("_repeat_count")), 4, 2, 52);
}

void RepeatVisit::setRepeatCount(int count)
{
    m_editor->setValue(QStringLiteral("_repeat_count"), std::clamp(count, 2, 52));
}

QString RepeatVisit::repeatEveryText() const
{
    return QStringLiteral("Every ") + QString::number(repeatInterval());
}

QString RepeatVisit::repeatCountText() const
{
    return QStringLiteral("Visits including first: ") + QString::number(repeatCount());
}

QVariantList RepeatVisit::repeatUnits() const
{
    return {QVariantMap{{"id", "days"}, {"title", "Days"}}, QVariantMap{{"id", "weeks"}, {"title", "Weeks"}},
            QVariantMap{{"id", "months"}, {"title", "Calendar months"}}};
}

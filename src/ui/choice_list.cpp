/*
 * Keeps the title of the chosen entry in step with the choices and the selection: both setters end
 * in updateTitle(), which caches the result and signals only a real change.
 */
#include "ui/choice_list.h"

#include <QVariantMap>

namespace {

QString field(const QVariant &entry, const char *name)
{
    return entry.toMap().value(QLatin1String(name)).toString();
}

} // namespace

QString ChoiceList::selectedTitle(const QVariantList &choices, const QString &selection)
{
    for (const QVariant &entry : choices) {
        // A missing id reads as empty, so such an entry matches an empty selection.
        if (field(entry, "id") == selection)
            return field(entry, "title");
    }
    return QStringLiteral("Choose…");
}

void ChoiceList::setChoices(const QVariantList &choices)
{
    if (m_choices == choices)
        return;
    m_choices = choices;
    // Handlers of this signal still read the old title.
    emit choicesChanged();
    updateTitle();
}

void ChoiceList::setSelection(const QString &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
    updateTitle();
}

QString ChoiceList::selectedTitle() const
{
    return m_title;
}

void ChoiceList::updateTitle()
{
    const QString title = selectedTitle(m_choices, m_selection);
    if (title == m_title)
        return;
    m_title = title;
    emit selectedTitleChanged();
}

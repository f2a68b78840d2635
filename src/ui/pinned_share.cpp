/*
 * Recomputes whether the parts stay pinned after each changed input, and announces the answer only
 * when it flips: on a page of 600, parts of 200 stay pinned and 201 do not.
 */
#include "pinned_share.h"

PinnedShare::PinnedShare(QObject *parent)
    : QObject(parent)
{
}

void PinnedShare::setPage(qreal page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit inputsChanged();
    update();
}

void PinnedShare::setParts(qreal parts)
{
    if (m_parts == parts)
        return;
    m_parts = parts;
    emit inputsChanged();
    update();
}

void PinnedShare::update()
{
    const bool pinned = pinnable(m_parts, m_page);
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    emit pinnedChanged();
}

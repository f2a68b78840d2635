/*
 * Scrolls a view by computing one target position in a pure function and writing it to the view's
 * contentY property. Two paths lead there: the window's focus item changing, and a call to
 * reveal(), which scrolls at once and again after the next frame is laid out. The focus connection
 * belongs to the window the view sits in, so it is remade whenever the view or its window changes.
 */
#include "scroll_into_view.h"

#include <QQuickWindow>
#include <algorithm>

qreal revealedContentY(qreal contentY, qreal viewHeight, qreal lowest, qreal highest, qreal top, qreal bottom,
                       qreal margin)
{
    // Content shorter than the view puts highest below lowest, and std::clamp needs ordered
    // bounds: content of 300 in a view of 500 gives -200, raised here to 0.
    highest = std::max(lowest, highest);
    qreal wanted = contentY;
    // With contentY 100, a view of 400, a margin of 16 and a part from 380 to 450, wanted becomes
    // 100 + 450 - 384 = 166.
    if (bottom > viewHeight - margin)
        wanted = contentY + bottom - (viewHeight - margin);
    // The top wins over the bottom: a part taller than the view shows from its start.
    if (top - (wanted - contentY) < margin)
        wanted = contentY + top - margin;
    return std::clamp(wanted, lowest, highest);
}

ScrollIntoView::ScrollIntoView(QObject *parent)
    : QObject(parent)
{
}

void ScrollIntoView::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    disconnect(m_windowFollow);
    m_view = view;
    if (view)
        m_windowFollow = connect(view, &QQuickItem::windowChanged, this, &ScrollIntoView::followWindow);
    // windowChanged only tells of later moves, so a view already in a window is picked up here.
    followWindow();
    emit viewChanged();
}

void ScrollIntoView::setMargin(qreal margin)
{
    if (qFuzzyCompare(m_margin, margin))
        return;
    m_margin = margin;
    emit marginChanged();
}

void ScrollIntoView::followWindow()
{
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    if (window == m_window)
        return;
    disconnect(m_focusFollow);
    // A second scroll still pending waits on the old window's frame, so it is dropped too.
    disconnect(m_laidOut);
    m_window = window;
    if (window)
        m_focusFollow = connect(window, &QQuickWindow::activeFocusItemChanged, this, &ScrollIntoView::focusMoved);
}

void ScrollIntoView::focusMoved()
{
    if (!m_window || !m_view)
        return;
    QQuickItem *focused = m_window->activeFocusItem();
    // The window reports focus changes anywhere in it, including outside this view.
    auto *content = m_view->property("contentItem").value<QQuickItem *>();
    if (focused && content && content->isAncestorOf(focused))
        scrollTo(focused);
}

void ScrollIntoView::reveal(QQuickItem *item)
{
    if (!item || !m_view)
        return;
    scrollTo(item);
    // Again once the next frame's layout has placed and sized it.
    if (QQuickWindow *window = m_view->window()) {
        // A newer reveal replaces one still waiting, so only the latest item is scrolled to again.
        disconnect(m_laidOut);
        QPointer<QQuickItem> target(item);
        m_laidOut = connect(
            window, &QQuickWindow::afterAnimating, this,
            [this, target] {
                // Runs once; left connected, it would pull the view back to the item on every
                // frame.
                disconnect(m_laidOut);
                if (target)
                    scrollTo(target);
            });
        // An idle window renders no frame, and the second scroll would wait until something else
        // caused one.
        window->update();
    }
}

void ScrollIntoView::scrollTo(QQuickItem *item)
{
    if (!m_view || !item->isVisible())
        return;
    // An item outside the content (a bar pinned below the view) is in sight as it is.
    auto *content = m_view->property("contentItem").value<QQuickItem *>();
    if (!content || !content->isAncestorOf(item))
        return;
    // Edges relative to the view at its present scroll position, as revealedContentY() expects.
    const QRectF shown = item->mapRectToItem(m_view, QRectF(QPointF(), item->size()));
    const qreal contentY = m_view->property("contentY").toReal();
    const qreal originY = m_view->property("originY").toReal();
    const qreal contentHeight = m_view->property("contentHeight").toReal();
    const qreal wanted = revealedContentY(contentY, m_view->height(), originY,
                                          originY + contentHeight - m_view->height(), shown.top(), shown.bottom(),
                                          m_margin);
    if (!qFuzzyCompare(wanted, contentY))
        m_view->setProperty("contentY", wanted);
}

/*
 * Decides whether a bar's title fits beside its buttons and writes the answer to the buttons. Each
 * setter stores a changed value and emits inputsChanged, which the constructor ties to update().
 * The setters that take items first call follow(), which rebuilds the connections to the rows and
 * buttons, so later changes there reach update() too.
 */
#include "ui/bar_fit.h"

#include <QMetaProperty>
#include <algorithm>

namespace {

const char fullWidthName[] = "fullWidth";
const char compactName[] = "compact";

} // namespace

BarFit::BarFit(QObject *parent) : QObject(parent)
{
    connect(this, &BarFit::inputsChanged, this, &BarFit::update);
}

void BarFit::setLeading(QQuickItem *row)
{
    if (m_leading == row)
        return;
    m_leading = row;
    follow();
    emit inputsChanged();
}

void BarFit::setTrailing(QQuickItem *row)
{
    if (m_trailing == row)
        return;
    m_trailing = row;
    follow();
    emit inputsChanged();
}

void BarFit::setBack(QQuickItem *button)
{
    if (m_back == button)
        return;
    m_back = button;
    follow();
    emit inputsChanged();
}

void BarFit::setTitleWidth(qreal width)
{
    // The tolerance is relative, so against 0 only an exact 0 matches and the first nonzero width
    // gets through.
    if (qFuzzyCompare(m_titleWidth, width))
        return;
    m_titleWidth = width;
    emit inputsChanged();
}

void BarFit::setAvailable(qreal width)
{
    if (qFuzzyCompare(m_available, width))
        return;
    m_available = width;
    emit inputsChanged();
}

void BarFit::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(m_spacing, spacing))
        return;
    m_spacing = spacing;
    emit inputsChanged();
}

QList<QQuickItem *> BarFit::buttonsOf(QQuickItem *row)
{
    QList<QQuickItem *> buttons;
    if (!row)
        return buttons;
    for (QQuickItem *child : row->childItems())
        if (child->metaObject()->indexOfProperty(fullWidthName) >= 0)
            buttons.append(child);
    return buttons;
}

qreal BarFit::shownWidth(const QList<QQuickItem *> &buttons)
{
    qreal width = 0;
    // A hidden button adds nothing, which is why follow() also listens to visibleChanged.
    for (QQuickItem *button : buttons)
        if (button->isVisible())
            width += button->property(fullWidthName).toReal();
    return width;
}

void BarFit::follow()
{
    // Old connections go first; otherwise each run would add a second set and buttons that left a
    // row would still trigger update().
    for (const QMetaObject::Connection &connection : std::as_const(m_followed))
        disconnect(connection);
    m_followed.clear();
    // The notifier of fullWidth is known only at run time, so the connection is made by method
    // index, which needs update() to stay invokable.
    const int updateIndex = metaObject()->indexOfMethod("update()");
    QList<QQuickItem *> buttons;
    for (QQuickItem *row : {m_leading.data(), m_trailing.data()}) {
        if (!row)
            continue;
        m_followed.append(connect(row, &QQuickItem::childrenChanged, this, [this] {
            // Once the change is done: a child added is not yet whole.
            QMetaObject::invokeMethod(this, &BarFit::follow, Qt::QueuedConnection);
        }));
        buttons += buttonsOf(row);
    }
    if (m_back)
        buttons.append(m_back);
    for (QQuickItem *button : std::as_const(buttons)) {
        // The back button is not filtered by buttonsOf(). Without a fullWidth its property is
        // invalid, has no notifier, and only its visibility is followed.
        const QMetaProperty width = button->metaObject()->property(button->metaObject()->indexOfProperty(fullWidthName));
        if (width.hasNotifySignal())
            m_followed.append(QMetaObject::connect(button, width.notifySignalIndex(), this, updateIndex));
        m_followed.append(connect(button, &QQuickItem::visibleChanged, this, &BarFit::update));
    }
    // A change of children arrives here without inputsChanged, so the result is refreshed
    // directly.
    update();
}

void BarFit::update()
{
    const qreal leadingWidth = shownWidth(buttonsOf(m_leading)) + (m_back && m_back->isVisible()
                                                                        ? m_back->property(fullWidthName).toReal()
                                                                        : 0);
    const qreal trailingWidth = shownWidth(buttonsOf(m_trailing));
    // The wider side is counted twice, as if both sides were that wide. With title 200, sides 80
    // and 120 and spacing 10, the need is 200 + 240 + 20 = 460: a bar of 460 is not crowded, one
    // of 459 is.
    const bool crowded = m_titleWidth + 2 * std::max(leadingWidth, trailingWidth) + 2 * m_spacing > m_available;
    if (m_crowded != crowded) {
        m_crowded = crowded;
        emit crowdedChanged();
    }
    // Runs even when m_crowded stayed the same, so a button just added gets the current state;
    // hidden ones are included and are right when shown.
    QList<QQuickItem *> buttons = buttonsOf(m_leading) + buttonsOf(m_trailing);
    if (m_back)
        buttons.append(m_back);
    for (QQuickItem *button : std::as_const(buttons))
        if (button->property(compactName).toBool() != m_crowded)
            button->setProperty(compactName, m_crowded);
}

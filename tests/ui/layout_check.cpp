#include "ui/layout_check.h"

#include <QQuickWindow>
#include <QStringList>

namespace {

// An item that shows a text (a text item with something to show) or is a control.
bool showsTextOrControl(const QQuickItem *item)
{
    if (item->inherits("QQuickControl") || item->inherits("QQuickTextField") || item->inherits("QQuickTextArea"))
        return true;
    return (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
           && !item->property("text").toString().isEmpty();
}

QString describe(const QQuickItem *item)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
}

} // namespace

namespace {

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Where a text draws its glyphs, in scene coordinates: a text that neither
// elides nor wraps draws past its own box when it is given too little room.
QRectF drawnRect(const QQuickItem *text)
{
    // A one-line input scrolls its text inside its own box.
    if (text->inherits("QQuickTextInput"))
        return text->mapRectToScene(QRectF(QPointF(), text->size()));
    QRectF box = text->boundingRect();
    if (text->inherits("QQuickText")) {
        // The laid-out lines, placed by the text's alignment.
        const qreal width = text->property("contentWidth").toReal();
        const qreal height = text->property("contentHeight").toReal();
        qreal x = 0;
        qreal y = 0;
        const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
        if (horizontal & Qt::AlignRight)
            x = text->width() - width;
        else if (horizontal & Qt::AlignHCenter)
            x = (text->width() - width) / 2;
        const int vertical = text->property("verticalAlignment").toInt();
        if (vertical & Qt::AlignBottom)
            y = text->height() - height;
        else if (vertical & Qt::AlignVCenter)
            y = (text->height() - height) / 2;
        box = QRectF(x, y, width, height);
    }
    return text->mapRectToScene(box);
}

// A control people use (a scroll bar comes and goes with its view).
bool isControl(const QQuickItem *item)
{
    return (item->inherits("QQuickControl") && !item->inherits("QQuickScrollBar"))
           || item->inherits("QQuickTextField") || item->inherits("QQuickTextArea");
}

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

// An item a view holds but has not placed: a menu gives its entries to its
// list, which draws only those it has laid out in its content (the others
// wait beside it, culled). The view's own scroll bars sit beside the content too.
bool heldUnplaced(const QQuickItem *item)
{
    const QQuickItem *view = item->parentItem();
    if (!view || !view->inherits("QQuickItemView") || item->inherits("QQuickScrollBar")
        || item->inherits("QQuickScrollIndicator"))
        return false;
    return item != view->property("contentItem").value<QQuickItem *>();
}

// The root of the layer an item is drawn in: the popup it belongs to (a
// sheet, dialog or menu over the window), or the window's content.
const QQuickItem *layerOf(const QQuickItem *item)
{
    const QQuickItem *layer = item;
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (up->parentItem() && up->parentItem()->inherits("QQuickOverlay"))
            return up;
        layer = up;
    }
    return layer;
}

// The part of `rect` (scene coordinates) left after every clipping ancestor
// of `item` cut it; empty when it is clipped away or the window cuts it off.
QRectF visiblePart(const QQuickItem *item, QRectF rect, const QSizeF &window)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            rect &= up->mapRectToScene(QRectF(QPointF(), up->size()));
    }
    return rect & QRectF(QPointF(), window);
}

constexpr qreal slack = 1.0; // rounding of positions and glyph extents

bool inside(const QRectF &inner, const QRectF &outer, bool horizontal, bool vertical)
{
    return (!horizontal || (inner.left() >= outer.left() - slack && inner.right() <= outer.right() + slack))
           && (!vertical || (inner.top() >= outer.top() - slack && inner.bottom() <= outer.bottom() + slack));
}

QString box(const QRectF &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(qRound(rect.x())).arg(qRound(rect.y()))
        .arg(qRound(rect.width())).arg(qRound(rect.height()));
}

// A text that draws past the card (the control) holding it or past the
// window: the nearest scrolled view bounds it across only, since the view
// scrolls it into sight lengthwise.
QString textOverflow(const QQuickItem *text, const QSizeF &window)
{
    const QRectF drawn = drawnRect(text);
    for (const QQuickItem *up = text->parentItem(); up; up = up->parentItem()) {
        const QRectF area = up->mapRectToScene(QRectF(QPointF(), up->size()));
        if (isFlickable(up)) {
            const bool across = up->property("contentWidth").toReal() <= up->width() + slack;
            if (across && !inside(drawn, area, true, false))
                return QStringLiteral("runs past the side of its view (%1)").arg(box(area));
            return {};
        }
        if (up->inherits("QQuickControl") && up->width() > 0 && up->height() > 0 && !inside(drawn, area, true, true))
            return QStringLiteral("runs past its %1 (%2)").arg(QString::fromLatin1(up->metaObject()->className()),
                                                             box(area));
    }
    if (!inside(drawn, QRectF(QPointF(), window), true, true))
        return QStringLiteral("runs past the window");
    return {};
}

// A control nobody can bring into sight: outside the content of the view
// scrolling it, or outside the window, the sheet holding it or an ancestor
// cutting it off, with no view to scroll it in.
QString unreachable(const QQuickItem *control, const QSizeF &window)
{
    QRectF rect = control->mapRectToScene(QRectF(QPointF(), control->size()));
    for (const QQuickItem *up = control->parentItem(); up; up = up->parentItem()) {
        if (isFlickable(up)) {
            const auto *content = up->property("contentItem").value<QQuickItem *>();
            if (!content)
                continue;
            // A content size left unset (-1) is the size of what the content holds.
            const QRectF held = const_cast<QQuickItem *>(content)->childrenRect() | QRectF(QPointF(), up->size());
            const qreal width = up->property("contentWidth").toReal();
            const qreal height = up->property("contentHeight").toReal();
            const QRectF extent(up->property("originX").toReal(), up->property("originY").toReal(),
                                width >= 0 ? width : held.right(), height >= 0 ? height : held.bottom());
            const QRectF inContent = content->mapRectFromScene(rect);
            if (!inside(inContent, extent, true, true))
                return QStringLiteral("lies outside what its view scrolls to (%1 of %2)")
                    .arg(box(inContent), box(extent));
            // Scrolling brings it anywhere into the view's own area.
            rect = up->mapRectToScene(QRectF(QPointF(), up->size()));
            continue;
        }
        if (up->clip() && !inside(rect, up->mapRectToScene(QRectF(QPointF(), up->size())), true, true))
            return QStringLiteral("is cut off by %1").arg(describe(up));
        // A sheet or card holds what it shows: past its edge it draws over the page.
        if (up->inherits("QQuickPopupItem") && !inside(rect, up->mapRectToScene(QRectF(QPointF(), up->size())), true, true))
            return QStringLiteral("sticks out of its sheet (%1)").arg(box(up->mapRectToScene(QRectF(QPointF(), up->size()))));
    }
    if (!inside(rect, QRectF(QPointF(), window), true, true))
        return QStringLiteral("lies outside the window at %1").arg(box(rect));
    return {};
}

// A view people scroll that holds more than it shows lengthwise with no
// scroll bar drawn beside it (nothing says there is more past its edge), or
// one that draws a scroll bar with nothing to scroll. A view only its owner
// moves (not interactive) is left alone.
QString scrollBarFault(const QQuickItem *view)
{
    const qreal extent = scrollExtent(view);
    if (!view->property("interactive").toBool() || view->width() <= 0 || view->height() <= 0 || extent < 0)
        return {};
    const bool drawn = drawnScrollBar(view);
    if (extent > view->height() + slack && !drawn)
        return QStringLiteral("scrolls lengthwise (%1 of %2 points in sight) with no scroll bar drawn")
            .arg(qRound(view->height())).arg(qRound(extent));
    if (extent <= view->height() && drawn)
        return QStringLiteral("draws a scroll bar with nothing to scroll");
    return {};
}

// The texts in sight in `item` and the items it holds, where they are drawn.
QList<QRectF> textsIn(const QQuickItem *item, const QSizeF &window)
{
    QList<QRectF> texts;
    if (!item->isVisible() || item->opacity() <= 0)
        return texts;
    if (isText(item) && !item->property("text").toString().isEmpty()) {
        const QRectF shown = visiblePart(item, drawnRect(item), window);
        if (!shown.isEmpty())
            texts << shown;
    }
    for (const QQuickItem *child : item->childItems())
        texts << textsIn(child, window);
    return texts;
}

// The field a button belongs to (a date field's calendar button): the
// nearest item around it, a few levels up at most, that holds a text above
// the button (the field's label). Null when there is none.
const QQuickItem *fieldOf(const QQuickItem *control, const QSizeF &window)
{
    const qreal top = control->mapRectToScene(QRectF(QPointF(), control->size())).top();
    int levels = 3;
    for (const QQuickItem *up = control->parentItem(); up && levels-- > 0; up = up->parentItem()) {
        if (isFlickable(up) || (up->parentItem() && up->parentItem()->inherits("QQuickOverlay")))
            break;
        for (const QRectF &text : textsIn(up, window))
            if (text.bottom() <= top + slack)
                return up;
    }
    return nullptr;
}

// A popup opened away from the item it belongs to: every popup (a menu, a
// calendar, a sheet centred over its page) is drawn on or beside its parent
// item, and a menu opens at the control that opened it, inside the window.
// A popup other than a menu opened at a field's button may sit beside the
// field instead, and never covers the field's label or its value.
QString popupAway(const QObject *popup, const QSizeF &window)
{
    const auto *content = popup->property("contentItem").value<QQuickItem *>();
    const QQuickItem *shown = content ? content->parentItem() : nullptr;
    if (!shown || shown->width() <= 0 || shown->height() <= 0)
        return {};
    const QRectF drawn = shown->mapRectToScene(QRectF(QPointF(), shown->size()));
    if (!inside(drawn, QRectF(QPointF(), window), true, true))
        return QStringLiteral("is drawn past the window at %1").arg(box(drawn));
    const auto *parent = popup->property("parent").value<QQuickItem *>();
    const bool menu = popup->inherits("QQuickMenu");
    if (!parent)
        return menu ? QStringLiteral("opens at no control") : QString();
    if (menu && !isControl(parent))
        return QStringLiteral("opens at %1, no control").arg(describe(parent));
    // A sheet opened over its page is no field's; a calendar opened at a
    // date field's button is.
    const QQuickItem *field = !menu && parent->inherits("QQuickAbstractButton") ? fieldOf(parent, window) : nullptr;
    constexpr qreal gap = 8; // a menu's own margin from the control
    const auto near = [&](const QQuickItem *item) {
        return item->mapRectToScene(QRectF(QPointF(), item->size())).adjusted(-gap, -gap, gap, gap).intersects(drawn);
    };
    if (!near(parent) && !(field && near(field)))
        return QStringLiteral("opens at %1, away from %2 at %3")
            .arg(box(drawn), describe(parent), box(parent->mapRectToScene(QRectF(QPointF(), parent->size()))));
    // A menu opens beside its control, never over what the control shows.
    if (menu) {
        for (const QRectF &text : textsIn(parent, window)) {
            const QRectF both = text & drawn;
            if (both.width() > 2 * slack && both.height() > 2 * slack)
                return QStringLiteral("covers a text of %1 at %2").arg(describe(parent), box(text));
        }
    }
    if (field) {
        // The label above the control and what stands beside it (the value).
        const qreal bottom = parent->mapRectToScene(QRectF(QPointF(), parent->size())).bottom();
        for (const QRectF &text : textsIn(field, window)) {
            if (text.top() >= bottom - slack)
                continue;
            const QRectF both = text & drawn;
            if (both.width() > 2 * slack && both.height() > 2 * slack)
                return QStringLiteral("covers a text of the field of %1 at %2").arg(describe(parent), box(text));
        }
    }
    return {};
}

// The popups declared in the item or made for it that are away from it (their
// items are drawn in the window's overlay, which a walk reaches too).
QStringList popupsAway(const QQuickItem *item, const QSizeF &window)
{
    QStringList faults;
    for (const QObject *object : item->children()) {
        if (object->inherits("QQuickPopup") && object->property("visible").toBool()) {
            const QString away = popupAway(object, window);
            if (!away.isEmpty())
                faults << QStringLiteral("%1 (%2) %3").arg(QString::fromLatin1(object->metaObject()->className()),
                                                          object->objectName(), away);
        }
    }
    return faults;
}

// The share of a page (the window, or a sheet) that the parts pinned around
// its scrolling view (bars, headers, footers) may take: about a third. Past
// it, at a small window or large text, the view shows a row or two.
constexpr qreal pinnedShare = 0.4;

// A page whose content scrolls but whose pinned parts leave the scrolling
// view less than its share: the page's widest outermost views that scroll
// lengthwise (at least half the page wide; a small scrolling box inside a
// page is not the page's view) and the tallest part of them in sight.
QString crowdedPage(const QQuickItem *page, const QSizeF &window)
{
    const QRectF area = page->mapRectToScene(QRectF(QPointF(), page->size())) & QRectF(QPointF(), window);
    if (area.isEmpty())
        return {};
    qreal tallest = -1;
    QList<const QQuickItem *> pending{page};
    while (!pending.isEmpty()) {
        const QQuickItem *item = pending.takeFirst();
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        // Sheets and menus over the page are pages of their own.
        if (item != page && item->parentItem() && item->parentItem()->inherits("QQuickOverlay"))
            continue;
        if (isFlickable(item)) {
            const bool scrolls = item->property("contentHeight").toReal() > item->height() + slack;
            const QRectF shown = visiblePart(item, item->mapRectToScene(QRectF(QPointF(), item->size())), window);
            if (scrolls && shown.width() >= area.width() / 2)
                tallest = std::max(tallest, shown.height());
            continue; // a view inside a view scrolls with it
        }
        const QList<QQuickItem *> children = item->childItems();
        for (const QQuickItem *child : children)
            pending << child;
    }
    if (tallest < 0 || area.height() - tallest <= pinnedShare * area.height() + slack)
        return {};
    return QStringLiteral("%1 leaves its scrolling view %2 of %3 points: the parts pinned around it take more "
                          "than a third")
        .arg(describe(page)).arg(qRound(tallest)).arg(qRound(area.height()));
}

} // namespace

qreal scrollExtent(const QQuickItem *view)
{
    const qreal content = view->property("contentHeight").toReal();
    if (content < 0)
        return content;
    return content + view->property("topMargin").toReal() + view->property("bottomMargin").toReal();
}

QQuickItem *drawnScrollBar(const QQuickItem *view)
{
    for (QQuickItem *child : view->childItems()) {
        if (!child->inherits("QQuickScrollBar") || child->property("orientation").toInt() != Qt::Vertical)
            continue;
        // The controls' bare bar is there all along, its handle see-through
        // until the view moves.
        const auto *handle = child->property("contentItem").value<QQuickItem *>();
        if (child->isVisible() && child->opacity() > 0 && handle && handle->isVisible() && handle->opacity() > 0
            && handle->width() > 0 && handle->height() > 0)
            return child;
    }
    return nullptr;
}

bool wholeInSight(const QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible())
        return false;
    const QRectF rect = item->mapRectToScene(QRectF(QPointF(), item->size()));
    const QRectF shown = visiblePart(item, rect, item->window()->size());
    return shown.width() >= rect.width() - slack && shown.height() >= rect.height() - slack;
}

std::string popupFaults(QQuickItem *content)
{
    if (!content || !content->window())
        return "no window to check";
    const QSizeF window = content->window()->size();
    QStringList faults;
    QList<QQuickItem *> pending{content};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        faults << popupsAway(item, window);
        pending << item->childItems();
    }
    return faults.join(u'\n').toStdString();
}

std::string layoutFaults(QQuickItem *content)
{
    QStringList faults;
    if (!content || !content->window())
        return "no window to check";
    const QSizeF window = content->window()->size();
    const auto placesChildren = [](const QQuickItem *item) {
        return item->inherits("QQuickLayout") || item->inherits("QQuickBasePositioner");
    };
    struct Shown {
        const QQuickItem *item;
        QRectF rect;
        const QQuickItem *layer;
    };
    QList<Shown> texts;
    // The whole window: the screen, and the sheets and menus over it.
    QList<QQuickItem *> pending{content};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible() || item->opacity() <= 0 || heldUnplaced(item))
            continue;
        if (showsTextOrControl(item) && (item->width() <= 0 || item->height() <= 0)) {
            const QString text = item->property("text").toString();
            faults << QStringLiteral("%1 \"%2\" has no room: %3x%4").arg(describe(item), text.left(40))
                          .arg(item->width()).arg(item->height());
        } else if (showsTextOrControl(item)) {
            const QString text = item->property("text").toString();
            if (isText(item) && !text.isEmpty()) {
                const QString overflow = item->clip() ? QString() : textOverflow(item, window);
                if (!overflow.isEmpty())
                    faults << QStringLiteral("%1 \"%2\" %3").arg(describe(item), text.left(40), overflow);
                const QRectF shown = visiblePart(item, drawnRect(item), window);
                if (!shown.isEmpty())
                    texts << Shown{item, shown, layerOf(item)};
            }
            if (isControl(item)) {
                const QString where = unreachable(item, window);
                if (!where.isEmpty())
                    faults << QStringLiteral("%1 \"%2\" %3").arg(describe(item), text.left(40), where);
                // Every action can be reached with Tab as well as pressed.
                if (item->inherits("QQuickAbstractButton") && item->isEnabled()
                    && !(item->property("focusPolicy").toInt() & Qt::TabFocus))
                    faults << QStringLiteral("%1 \"%2\" cannot be reached with Tab").arg(describe(item), text.left(40));
            }
        }
        if (isFlickable(item)) {
            const QString bar = scrollBarFault(item);
            if (!bar.isEmpty())
                faults << QStringLiteral("%1 %2").arg(describe(item), bar);
        }
        faults << popupsAway(item, window);
        const QList<QQuickItem *> children = item->childItems();
        pending << children;
        if (!placesChildren(item))
            continue;
        for (const QQuickItem *child : children) {
            if (!child->isVisible() || child->width() <= 0 || child->height() <= 0)
                continue;
            const QRectF box(child->position(), child->size());
            if (box.right() > item->width() + 0.5 || box.bottom() > item->height() + 0.5)
                faults << QStringLiteral("%1 sticks out of %2 (%3x%4) at %5,%6 %7x%8")
                              .arg(describe(child), QString::fromLatin1(item->metaObject()->className()))
                              .arg(item->width()).arg(item->height()).arg(box.x()).arg(box.y())
                              .arg(box.width()).arg(box.height());
        }
    }
    // Each page keeps room for what scrolls: the window, and every sheet.
    // A page under a modal sheet is out of use while the sheet is up: it is
    // checked when it shows on its own.
    QList<const QQuickItem *> pages;
    bool covered = false;
    for (const QQuickItem *overlay : content->window()->contentItem()->childItems()) {
        if (!overlay->inherits("QQuickOverlay"))
            continue;
        for (const QQuickItem *popup : overlay->childItems()) {
            if (!popup->isVisible() || !popup->inherits("QQuickPopupItem"))
                continue;
            pages << popup;
            for (const QObject *owner = popup->parent(); owner; owner = owner->parent())
                if (owner->inherits("QQuickPopup")) {
                    covered = covered || owner->property("modal").toBool();
                    break;
                }
        }
    }
    if (!covered)
        pages.prepend(content);
    for (const QQuickItem *page : pages) {
        const QString crowded = crowdedPage(page, window);
        if (!crowded.isEmpty())
            faults << crowded;
    }
    // Texts drawn over each other in one layer (a sheet covers the screen
    // under it, so texts of different layers may meet).
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (texts[i].layer != texts[j].layer)
                continue;
            const QRectF both = texts[i].rect & texts[j].rect;
            if (both.width() > 2 * slack && both.height() > 2 * slack)
                faults << QStringLiteral("%1 \"%2\" overlaps %3 \"%4\" at %5")
                              .arg(describe(texts[i].item), texts[i].item->property("text").toString().left(40),
                                   describe(texts[j].item), texts[j].item->property("text").toString().left(40),
                                   box(both));
        }
    }
    return faults.join(u'\n').toStdString();
}

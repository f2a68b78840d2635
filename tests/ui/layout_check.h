#pragma once

#include <QQuickItem>
#include <string>

// Walks the visible items below `content` (a window's content item: the
// screen, and the sheets and menus over it) and reports, one line each:
// visible items that stick out of the layout or positioner placing them (a
// layout that missed a size change); visible controls and texts left with no
// width or height (a layout that never gave them room); texts drawn past the
// control (card, button, field) holding them or past the window, because they
// neither elide nor wrap; two texts drawn over each other in the same layer;
// controls nobody can bring into sight (outside the window, or outside what
// the view holding them scrolls to); views that scroll lengthwise with no
// scroll bar drawn, or draw one with nothing to scroll; and enabled buttons
// that Tab cannot reach (no Qt.TabFocus in their focusPolicy); popups drawn past the window
// or away from the item they belong to, menus not opened at a control
// (a menu belongs beside the control that opened it) or drawn over its texts,
// and popups that cover the label or value of the field whose button opened
// them; and pages (the window,
// each sheet) whose pinned parts leave the view that scrolls their content
// less than about two thirds of the page. Empty when there are none. Used by
// the screen harness and by the journeys over the assembled application.
std::string layoutFaults(QQuickItem *content);
// The popup faults alone (a menu away from its control, a popup past the
// window): the journeys check them at every step, whatever else is shown.
std::string popupFaults(QQuickItem *content);
// Whether the item is drawn whole now, without scrolling: no view scrolling
// it, sheet or other item cutting off what it holds, nor the window's edge,
// cuts any of it off.
bool wholeInSight(const QQuickItem *item);
// How far a view (a Flickable) scrolls its content lengthwise: its content's
// height and the margins around it; negative while the content's height is
// left unset.
qreal scrollExtent(const QQuickItem *view);
// The scroll bar drawn along the side of a view (a Flickable) that scrolls
// it lengthwise, handle and all; null when none is drawn.
QQuickItem *drawnScrollBar(const QQuickItem *view);

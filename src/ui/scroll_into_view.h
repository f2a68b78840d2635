#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The content position (a Flickable's contentY) that brings a part of the
// content into sight, moving as little as it can: `top` and `bottom` are the
// part's edges in the view's own coordinates, `viewHeight` its height, and
// the result lies within lowest…highest (the positions the view can take).
// A part that fits is shown whole, `margin` inside the view's edges; a taller
// one shows from its top. A part already in sight leaves the view where it is.
qreal revealedContentY(qreal contentY, qreal viewHeight, qreal lowest, qreal highest, qreal top, qreal bottom,
                       qreal margin);

// Keeps a scrolled form's parts in sight in a Flickable `view`: whatever in
// its content takes the keyboard focus (Tab included) is scrolled into view,
// and reveal(item) brings an item of its content into view now and again once
// the next frame has laid it out (a section that opens on a tap grows then;
// an item that is not in the content then, such as a pinned bar, is left as
// it is).
//
//   Flickable { id: scroller; … }
//   ScrollIntoView { id: reach; view: scroller }
//   onClicked: { help.expanded = true; reach.reveal(help) }
class ScrollIntoView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)

public:
    explicit ScrollIntoView(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);

    Q_INVOKABLE void reveal(QQuickItem *item);

signals:
    void viewChanged();
    void marginChanged();

private:
    void followWindow();
    void focusMoved();
    void scrollTo(QQuickItem *item);

    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowFollow;
    QMetaObject::Connection m_focusFollow;
    QMetaObject::Connection m_laidOut;
    qreal m_margin = 16;
};

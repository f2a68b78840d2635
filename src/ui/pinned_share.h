#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the parts a page pins around its scrolling content (a bar, a
// header, a footer) may stay pinned: together they take at most a third of
// the page. Past that, at a small window or a large text, they leave a row or
// two for the content, so the page lets them scroll with it instead. The
// page gives its height and the pinned parts' heights as they would be
// pinned; a page of no height yet pins.
//
//   PinnedShare { id: pinning; page: sheet.height; parts: header.implicitHeight + footer.implicitHeight }
//   header.parent: pinning.pinned ? pinnedSlot : formTop
class PinnedShare : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal page READ page WRITE setPage NOTIFY inputsChanged)
    Q_PROPERTY(qreal parts READ parts WRITE setParts NOTIFY inputsChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)

public:
    explicit PinnedShare(QObject *parent = nullptr);

    static bool pinnable(qreal parts, qreal page) { return !(page > 0) || parts <= page / 3; }

    qreal page() const { return m_page; }
    void setPage(qreal page);
    qreal parts() const { return m_parts; }
    void setParts(qreal parts);
    bool pinned() const { return m_pinned; }

signals:
    void inputsChanged();
    void pinnedChanged();

private:
    void update();

    qreal m_page = 0;
    qreal m_parts = 0;
    bool m_pinned = true;
};

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Whether a bar's title has room beside its buttons: `crowded` when the
// title's one-line width and the wider side's buttons (with their texts,
// each button's `fullWidth`) do not fit in the bar. Every button of the two
// sides and the back button then shows its symbol alone (`compact`). It
// follows the buttons placed in the sides, their widths and their visibility.
class BarFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *leading READ leading WRITE setLeading NOTIFY inputsChanged)
    Q_PROPERTY(QQuickItem *trailing READ trailing WRITE setTrailing NOTIFY inputsChanged)
    Q_PROPERTY(QQuickItem *back READ back WRITE setBack NOTIFY inputsChanged)
    Q_PROPERTY(qreal titleWidth READ titleWidth WRITE setTitleWidth NOTIFY inputsChanged)
    Q_PROPERTY(qreal available READ available WRITE setAvailable NOTIFY inputsChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY inputsChanged)
    Q_PROPERTY(bool crowded READ crowded NOTIFY crowdedChanged)

public:
    explicit BarFit(QObject *parent = nullptr);

    QQuickItem *leading() const { return m_leading; }
    void setLeading(QQuickItem *row);
    QQuickItem *trailing() const { return m_trailing; }
    void setTrailing(QQuickItem *row);
    QQuickItem *back() const { return m_back; }
    void setBack(QQuickItem *button);
    qreal titleWidth() const { return m_titleWidth; }
    void setTitleWidth(qreal width);
    qreal available() const { return m_available; }
    void setAvailable(qreal width);
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    bool crowded() const { return m_crowded; }

signals:
    void inputsChanged();
    void crowdedChanged();

private:
    // The buttons of a side: its children that have a `fullWidth`.
    static QList<QQuickItem *> buttonsOf(QQuickItem *row);
    static qreal shownWidth(const QList<QQuickItem *> &buttons);
    // Follows the sides' children and the buttons' widths and visibility anew.
    void follow();
    // Invokable: connected by index to each button's fullWidth notifier.
    Q_INVOKABLE void update();

    QPointer<QQuickItem> m_leading;
    QPointer<QQuickItem> m_trailing;
    QPointer<QQuickItem> m_back;
    qreal m_titleWidth = 0;
    qreal m_available = 0;
    qreal m_spacing = 0;
    bool m_crowded = false;
    QList<QMetaObject::Connection> m_followed;
};

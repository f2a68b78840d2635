#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RecordEditor;

// The repeat block of a new planned visit: whether the visit repeats, every
// how many days, weeks or calendar months, and how many visits in all. The
// choices live in the editor's values ("_repeat_interval", "_repeat_unit",
// "_repeat_count"), saved with its device draft; this object reads and
// writes them through the editor.
class RepeatVisit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    Q_PROPERTY(bool showsRepeat READ showsRepeat NOTIFY shownChanged)
    Q_PROPERTY(bool repeatOn READ repeatOn WRITE setRepeatOn NOTIFY changed)
    Q_PROPERTY(int repeatInterval READ repeatInterval WRITE setRepeatInterval NOTIFY changed)
    Q_PROPERTY(QString repeatUnit READ repeatUnit WRITE setRepeatUnit NOTIFY changed)
    Q_PROPERTY(int repeatCount READ repeatCount WRITE setRepeatCount NOTIFY changed)
    Q_PROPERTY(QString repeatEveryText READ repeatEveryText NOTIFY changed)
    Q_PROPERTY(QString repeatCountText READ repeatCountText NOTIFY changed)
    Q_PROPERTY(QVariantList repeatUnits READ repeatUnits CONSTANT)

public:
    explicit RepeatVisit(RecordEditor *editor);

    // A new planned visit ("assignments").
    bool showsRepeat() const;
    bool repeatOn() const { return repeatInterval(false) > 0; }
    void setRepeatOn(bool on);
    int repeatInterval() const { return repeatInterval(true); }
    void setRepeatInterval(int interval);
    QString repeatUnit() const;
    void setRepeatUnit(const QString &unit);
    int repeatCount() const;
    void setRepeatCount(int count);
    QString repeatEveryText() const;
    QString repeatCountText() const;
    QVariantList repeatUnits() const;

signals:
    void shownChanged();
    void changed();

private:
    int repeatInterval(bool forStepper) const;

    RecordEditor *m_editor;
};

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class RecordEditor;

// The two lines above the diary editor's stages: the diary's status with the
// state of its saving ("Draft · Saved on this device · 14:05"), and its totals
// of crew hours, allocated hours and photographs.
class DiaryStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString totals READ totals NOTIFY changed)

public:
    explicit DiaryStatus(RecordEditor *editor);

    // The diary's status: the posting's while one is pending, "Draft" when none.
    QString statusText() const;
    QString saveStatusText() const;
    QString line() const;
    QString totals() const;

signals:
    void changed();

private:
    RecordEditor *m_editor;
};

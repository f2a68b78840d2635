#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class TechnicianDiaryController;

// "Compare with the changed server record": the server's copy of the diary
// beside the device's, shown while the server's copy changed under the one
// the edit is based on, and the adoption of the server's version for the
// reviewed changes.
class FieldDiaryComparison : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the technician diary controller.")

    Q_PROPERTY(bool showsComparison READ showsComparison NOTIFY changed)
    Q_PROPERTY(QString serverNotes READ serverNotes NOTIFY changed)
    Q_PROPERTY(QString yourNotes READ yourNotes NOTIFY changed)
    Q_PROPERTY(QString serverJson READ serverJson NOTIFY changed)
    Q_PROPERTY(bool serverIsDraft READ serverIsDraft NOTIFY changed)

public:
    explicit FieldDiaryComparison(TechnicianDiaryController *diary);

    bool showsComparison() const;
    QString serverNotes() const;
    QString yourNotes() const;
    QString serverJson() const;
    bool serverIsDraft() const;

    Q_INVOKABLE void applyReviewedChanges();

signals:
    void changed();

private:
    TechnicianDiaryController *m_diary;
};

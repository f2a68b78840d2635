#pragma once

#include "foundation/model/json.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class DiarySafetyReader;
class TechnicianDiaryController;
Q_MOC_INCLUDE("registers/diary_safety_summary.h")

// The technician diary's "Site safety": the diary's safety review (kept in
// the record under "safety_review", so it goes with the device draft), the
// safety options of the worker profile, whether the server takes diary
// safety, the count line and the reader of the linked documents through the
// worker session. The company editor's DiarySafetyStage keeps apart: it
// reads the company workspace and its documents through the company session.
class FieldDiarySafety : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the technician diary controller.")

    Q_PROPERTY(QString safetyLabel READ safetyLabel NOTIFY changed)
    Q_PROPERTY(bool hasSafetyOptions READ hasSafetyOptions NOTIFY changed)
    Q_PROPERTY(QVariant safetyReview READ safetyReviewValue WRITE setSafetyReviewValue NOTIFY changed)
    Q_PROPERTY(QVariant safetyOptions READ safetyOptionsValue NOTIFY changed)
    // Reads the diary safety documents through the worker session.
    Q_PROPERTY(DiarySafetyReader *safetyReader READ safetyReader CONSTANT)

public:
    explicit FieldDiarySafety(TechnicianDiaryController *diary);

    QString safetyLabel() const;
    bool hasSafetyOptions() const;
    QJsonObject safetyReview() const;
    void setSafetyReview(const QJsonObject &review);
    QVariant safetyReviewValue() const { return safetyReview().toVariantMap(); }
    void setSafetyReviewValue(const QVariant &review);
    QJsonArray safetyOptions() const;
    QVariant safetyOptionsValue() const { return safetyOptions().toVariantList(); }
    DiarySafetyReader *safetyReader() const { return m_safetyReader; }
    QCoro::Task<QByteArray> readSafetyFile(QString name, QString value);

signals:
    void changed();

private:
    TechnicianDiaryController *m_diary;
    DiarySafetyReader *m_safetyReader;
};

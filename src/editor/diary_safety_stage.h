#pragma once

#include "foundation/model/json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RecordEditor;
class DiarySafetyReader;
Q_MOC_INCLUDE("registers/diary_safety_summary.h")

// The diary editor's "Site safety" stage: the diary's safety review (kept
// among the form's values under "safety_review", so it goes with the device
// draft), the company's safety options, whether the server takes diary safety
// at all, the reader of the linked documents and the check run before the
// diary is saved or submitted.
class DiarySafetyStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the record editor.")

    Q_PROPERTY(QJsonObject review READ review NOTIFY changed)
    Q_PROPERTY(bool shows READ shows NOTIFY changed)
    Q_PROPERTY(DiarySafetyReader *reader READ reader CONSTANT)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(bool supported READ supported NOTIFY changed)
    Q_PROPERTY(QString project READ project NOTIFY changed)

public:
    explicit DiarySafetyStage(RecordEditor *editor);

    QJsonObject review() const;
    Q_INVOKABLE void setReview(const QJsonObject &review);
    bool shows() const;
    DiarySafetyReader *reader() const { return m_reader; }
    QVariantList options() const;
    bool supported() const;
    QString project() const;

    // The review the diary opens with: the stored row's (none for a new
    // diary), kept only where the server takes diary safety or one exists.
    void load(Record &values, const std::optional<Record> &row) const;
    // Adds the review to the payload when the form holds one, after its check
    // (`submitted`: the diary goes, or stays, submitted). Throws the reason.
    void addToPayload(Record &payload, bool submitted) const;

signals:
    void changed();

private:
    RecordEditor *m_editor;
    DiarySafetyReader *m_reader;
};

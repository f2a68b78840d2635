#pragma once

#include "diary_safety_review.h"
#include "foundation/model/json.h"
#include "record_detail_rows.h"
#include "ui/pdf_view.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Workspace;

// GET "/api/diary-safety?<name>=<value>" for a company member, with the
// member's company: the read behind the office screens' safety readers.
QCoro::Task<QByteArray> readCompanyDiarySafetyFile(Workspace *workspace, QString name, QString value);

// The document fetch a safety summary's owner hands to it: (query name, value)
// to the document's bytes. Runs on the main thread; throws on failure.
class DiarySafetyReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A reader is given by the owner of a safety summary.")

public:
    using Read = std::function<QCoro::Task<QByteArray>(QString name, QString value)>;

    explicit DiarySafetyReader(Read read, QObject *parent = nullptr);
    QCoro::Task<QByteArray> read(QString name, QString value) const;

private:
    Read m_read;
};

// What the read-only summary of a safety review shows: the linked SWMS
// versions, the JSA steps, the attached JSA PDF and the notes, as rows.
class DiarySafetyContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonObject review READ review WRITE setReview NOTIFY reviewChanged)
    Q_PROPERTY(bool showsNoSwms READ showsNoSwms NOTIFY reviewChanged)
    Q_PROPERTY(bool showsNoJsa READ showsNoJsa NOTIFY reviewChanged)
    Q_PROPERTY(bool hasAttachment READ hasAttachment NOTIFY reviewChanged)
    Q_PROPERTY(QString attachmentLabel READ attachmentLabel NOTIFY reviewChanged)
    Q_PROPERTY(QString attachmentFilename READ attachmentFilename NOTIFY reviewChanged)
    Q_PROPERTY(QString attachmentId READ attachmentId NOTIFY reviewChanged)
    // The PDF's Base64 while it is only on this device (no "id" yet), else empty.
    Q_PROPERTY(QString attachmentLocalData READ attachmentLocalData NOTIFY reviewChanged)
    // title: button label; value: acknowledgement note; note: the "ref"; rowId: filename.
    Q_PROPERTY(DetailRows *swms READ swms CONSTANT)
    // title: "n. step"; value: "Hazards: …"; note: "Controls: …"; status: "Responsible: …".
    Q_PROPERTY(DetailRows *steps READ steps CONSTANT)
    // title: the whole note line.
    Q_PROPERTY(DetailRows *notes READ notes CONSTANT)

public:
    explicit DiarySafetyContent(QObject *parent = nullptr);

    QJsonObject review() const { return m_review; }
    void setReview(const QJsonObject &review);
    bool showsNoSwms() const;
    bool showsNoJsa() const;
    bool hasAttachment() const;
    QString attachmentLabel() const;
    QString attachmentFilename() const;
    QString attachmentId() const;
    QString attachmentLocalData() const;
    DetailRows *swms() const { return m_swms; }
    DetailRows *steps() const { return m_steps; }
    DetailRows *notes() const { return m_notes; }

signals:
    void reviewChanged();

private:
    QJsonObject m_review;
    DetailRows *m_swms;
    DetailRows *m_steps;
    DetailRows *m_notes;
};

// One document button of a diary's safety review: offers the document as a PDF
// preview. Bytes held on this device (`localData`, Base64 that decodes to at
// least one byte) are shown without a request; otherwise the document is
// fetched through the reader with its query name and value. An empty value is
// never fetched: the button says the document is not available yet.
class DiarySafetyDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DiarySafetyReader *reader READ reader WRITE setReader NOTIFY readerChanged)
    Q_PROPERTY(QString queryName MEMBER m_name NOTIFY queryChanged)
    Q_PROPERTY(QString queryValue MEMBER m_value NOTIFY queryChanged)
    Q_PROPERTY(QString filename MEMBER m_filename NOTIFY queryChanged)
    Q_PROPERTY(QString localData MEMBER m_localData NOTIFY queryChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(PDFPreview preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(bool previewing READ previewing NOTIFY previewChanged)

public:
    using QObject::QObject;

    DiarySafetyReader *reader() const { return m_reader; }
    void setReader(DiarySafetyReader *reader);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    PDFPreview preview() const { return m_preview; }
    bool previewing() const { return m_preview.isValid(); }

    Q_INVOKABLE void open();
    Q_INVOKABLE void closePreview();
    QCoro::Task<void> load();

signals:
    void readerChanged();
    void queryChanged();
    void loadingChanged();
    void errorChanged();
    void previewChanged();

private:
    void setLoading(bool loading);
    void setError(const QString &error);

    QPointer<DiarySafetyReader> m_reader;
    QString m_name;
    QString m_value;
    QString m_filename;
    QString m_localData;
    bool m_loading = false;
    QString m_error;
    PDFPreview m_preview;
};

#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The form on which a company manager publishes a PDF into the technician
// document library (a new document or a new version of one) or withdraws a
// library document. Both requests go to "/api/field-work" through the company
// workspace's client; the library itself is not reloaded here.
class FieldDocumentPublisher : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    // The field-work data: its "documents" and "sites" are read.
    Q_PROPERTY(QJsonObject field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY formChanged)
    Q_PROPERTY(QString site READ site WRITE setSite NOTIFY formChanged)
    Q_PROPERTY(QString review READ review WRITE setReview NOTIFY formChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY formChanged)
    Q_PROPERTY(QString document READ document WRITE setDocument NOTIFY formChanged)
    Q_PROPERTY(QString filename READ filename NOTIFY formChanged)
    Q_PROPERTY(bool hasPDF READ hasPDF NOTIFY formChanged)
    // Not while a publish runs, nor once it succeeded until the form changes.
    Q_PROPERTY(bool canPublish READ canPublish NOTIFY canPublishChanged)
    // The outcome line of the last success.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The one outcome line under the form: the latest success or failure of
    // a publish or withdrawal, each replacing the one before.
    Q_PROPERTY(QString outcome READ outcome NOTIFY outcomeChanged)
    // Why the last file chosen was refused (or the chooser failed), shown
    // beside the PDF button; empty once a PDF is taken and when a publish
    // starts.
    Q_PROPERTY(QString fileError READ fileError NOTIFY fileErrorChanged)
    // {id, title} choices of the pickers.
    Q_PROPERTY(QVariantList documentChoices READ documentChoices NOTIFY fieldChanged)
    Q_PROPERTY(QVariantList siteChoices READ siteChoices NOTIFY fieldChanged)
    Q_PROPERTY(QVariantList categoryChoices READ categoryChoices CONSTANT)

public:
    static constexpr qint64 maximumPDFBytes = 5242880;

    explicit FieldDocumentPublisher(QObject *parent = nullptr);

    Record field() const { return m_field; }
    void setField(const Record &field);

    QString title() const { return m_title; }
    void setTitle(const QString &value) { setText(m_title, value); }
    QString category() const { return m_category; }
    void setCategory(const QString &value) { setText(m_category, value); }
    QString site() const { return m_site; }
    void setSite(const QString &value) { setText(m_site, value); }
    QString review() const { return m_review; }
    void setReview(const QString &value) { setText(m_review, value); }
    QString notes() const { return m_notes; }
    void setNotes(const QString &value) { setText(m_notes, value); }
    QString document() const { return m_document; }
    // Choosing a library document fills the form from it.
    void setDocument(const QString &id);
    QString filename() const { return m_filename; }
    bool hasPDF() const { return m_bytes.has_value(); }
    // Not while it runs, nor once published until the form or the PDF changes.
    bool canPublish() const;
    QString message() const { return m_message; }
    QString outcome() const { return m_outcome; }
    QString fileError() const { return m_fileError; }

    QVariantList documentChoices() const;
    QVariantList siteChoices() const;
    QVariantList categoryChoices() const;

    // The library documents of the field data, in its order.
    QList<Record> libraryDocuments() const;
    std::optional<Record> libraryDocument(const QString &id) const;
    // The document record of the publish.
    Record documentRecord() const;
    // The multipart body of the publish: "record", then "pdf".
    QByteArray publishForm(const QString &boundary) const;
    // The withdraw body of the selected document; none when it is not in the library.
    std::optional<Record> withdrawBody() const;

    // Reads the chosen file: over 5 MB or unreadable keeps the earlier choice.
    Q_INVOKABLE void choosePDF(const QUrl &file);
    Q_INVOKABLE void chooserFailed(const QString &description);
    Q_INVOKABLE void publish() { publishTask(); }
    Q_INVOKABLE void withdraw() { withdrawTask(); }
    QCoro::Task<void> publishTask();
    QCoro::Task<void> withdrawTask();

signals:
    void fieldChanged();
    void formChanged();
    void canPublishChanged();
    void messageChanged();
    void outcomeChanged();
    void fileErrorChanged();

protected:
    QVariant actionValues(const QString &action) const override;

private:
    void setText(QString &slot, const QString &value);
    void setMessage(const QString &message);
    void setOutcome(const QString &outcome);
    void setFileError(const QString &error);
    // A failure's sentence: in `error` and as the outcome line.
    void failWith(const QString &description);

    Record m_field;
    QString m_title;
    QString m_category = QStringLiteral("Policy");
    QString m_site;
    QString m_review;
    QString m_notes;
    QString m_document;
    QString m_filename;
    std::optional<QByteArray> m_bytes;
    // The SHA-256 of the PDF chosen.
    QByteArray m_pdfDigest;
    QString m_message;
    QString m_outcome;
    QString m_fileError;
};

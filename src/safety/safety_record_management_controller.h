#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "ui/pdf_view.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class RowModel;
class Workspace;
Q_MOC_INCLUDE("ui/row_model.h")
Q_MOC_INCLUDE("workspace/workspace.h")

// The safety record part of a safety record's page: its PDFs (attached,
// opened), and by category its publications with their confirmations, its
// document versions or its permits. Everything shown comes from the
// workspace's synced data; every change is one request to the service (a
// multipart upload or a JSON action) followed by a forced refresh.
class SafetyRecordManagementController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    // The safety record as the page shows it.
    Q_PROPERTY(QJsonObject record READ record WRITE setRecord NOTIFY recordChanged)
    // The "id" of the PDF chosen for the next version; "" for none.
    Q_PROPERTY(QString selectedFile READ selectedFile WRITE setSelectedFile NOTIFY formChanged)
    // The permit note, shared by the issue and close forms.
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY formChanged)
    // The text of the last success.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // Why the file chosen to attach was refused, shown beside "Attach PDF";
    // empty once a PDF is attached or picked for the version, and when an
    // upload or action starts.
    Q_PROPERTY(QString fileError READ fileError NOTIFY fileErrorChanged)
    Q_PROPERTY(PDFPreview pdf READ pdf NOTIFY pdfChanged)
    Q_PROPERTY(bool previewing READ previewing NOTIFY pdfChanged)

    // "publication", "document", "permit", or "" for any other category.
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
    // rowId, filename, openLabel.
    Q_PROPERTY(RowModel *files READ files CONSTANT)
    // {id, title}: "No PDF selected", then the files.
    Q_PROPERTY(QVariantList fileChoices READ fileChoices NOTIFY changed)
    // rowId, heading, review, details, confirmationCount, confirmations (texts).
    Q_PROPERTY(RowModel *publications READ publications CONSTANT)
    // rowId, line.
    Q_PROPERTY(RowModel *documentVersions READ documentVersions CONSTANT)
    Q_PROPERTY(bool permitOpen READ permitOpen NOTIFY changed)
    Q_PROPERTY(QString permitHeading READ permitHeading NOTIFY changed)
    Q_PROPERTY(QString permitReview READ permitReview NOTIFY changed)
    // rowId, line.
    Q_PROPERTY(RowModel *closedPermits READ closedPermits CONSTANT)

    Q_PROPERTY(bool canAct READ canAct NOTIFY changed)
    // Not while an action runs, nor once the change succeeded until what it
    // sends changes.
    Q_PROPERTY(bool canPublishBriefing READ canPublishBriefing NOTIFY actionsChanged)
    Q_PROPERTY(bool canPublishDocument READ canPublishDocument NOTIFY actionsChanged)
    Q_PROPERTY(bool canChangePermit READ canChangePermit NOTIFY actionsChanged)

public:
    // The largest PDF an upload takes.
    static constexpr qint64 maximumUploadBytes = 5242880;

    explicit SafetyRecordManagementController(QObject *parent = nullptr);
    ~SafetyRecordManagementController() override;

    Record record() const { return m_record; }
    void setRecord(const Record &record);
    QString selectedFile() const { return m_selectedFile; }
    void setSelectedFile(const QString &id);
    QString note() const { return m_note; }
    void setNote(const QString &note);
    QString message() const { return m_message; }
    QString fileError() const { return m_fileError; }
    PDFPreview pdf() const { return m_pdf; }
    bool previewing() const { return m_pdf.isValid(); }

    // The workspace's copy of the record, or the one passed.
    Record current() const;
    QString kind() const;
    bool online() const;
    bool canWrite() const;
    // Online and not busy: opening, attaching and the actions.
    bool canAct() const;
    bool canPublishBriefing() const;
    bool canPublishDocument() const;
    bool canChangePermit() const;

    RowModel *files() const { return m_files; }
    QVariantList fileChoices() const;
    RowModel *publications() const { return m_publications; }
    RowModel *documentVersions() const { return m_documentVersions; }
    RowModel *closedPermits() const { return m_closedPermits; }
    std::optional<Record> openPermit() const;
    bool permitOpen() const { return openPermit().has_value(); }
    QString permitHeading() const;
    QString permitReview() const;

    // The rows of a dataset that belong to the record, in workspace order.
    QList<Record> rows(const QString &dataset) const;
    // Descending by the number of "version" (0 when it reads as none); stable.
    static QList<Record> sortByVersion(QList<Record> rows);

    Q_INVOKABLE void openFile(const QString &fileID) { openFileTask(fileID); }
    // The file chosen in the importer: checked, read and uploaded.
    Q_INVOKABLE void importPDF(const QUrl &file);
    Q_INVOKABLE void publishBriefing();
    Q_INVOKABLE void publishDocument();
    Q_INVOKABLE void issuePermit();
    Q_INVOKABLE void closePermit();
    Q_INVOKABLE void closePreview();

    QCoro::Task<void> openFileTask(QString fileID);
    // Starts an upload when a member who may write is online, nothing runs,
    // and the file is not the one last attached.
    QCoro::Task<void> startUpload(QByteArray bytes, QString name);
    // Posts one of the screen's changes (`action`) when a member who may write
    // is online, nothing runs, and the change is not done. Its key stands for
    // the path and the body without "expected_updated_at": the record's
    // version moves with each change, the form does not.
    QCoro::Task<void> run(QString action, QString path, Record body);

signals:
    void recordChanged();
    // The note or the chosen file was edited.
    void formChanged();
    void messageChanged();
    void fileErrorChanged();
    void pdfChanged();
    void changed();
    void actionsChanged();

protected:
    // Attaching counts the file chosen; each publication its file; the
    // permit changes their note (and closing the permit it closes).
    QVariant actionValues(const QString &action) const override;

private:
    void refreshFromWorkspace() override;
    void update();
    bool mayChange() const;
    void setMessage(const QString &message);
    void setFileError(const QString &error);
    Record publicationBody() const;

    Record m_record;
    QString m_selectedFile;
    QString m_note;
    QString m_message;
    QString m_fileError;
    // The name and SHA-256 of the file last chosen to attach.
    std::pair<QString, QByteArray> m_attachment;
    PDFPreview m_pdf;
    RowModel *m_files;
    RowModel *m_publications;
    RowModel *m_documentVersions;
    RowModel *m_closedPermits;
};

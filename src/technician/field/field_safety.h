#pragma once

#include "foundation/model/json.h"
#include "workspace/pull_refresh.h"
#include "ui/pdf_view.h"
#include "ui/row_model.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class TechnicianWorkspace;
class Workspace;
Q_MOC_INCLUDE("technician/store/technician_workspace.h")
Q_MOC_INCLUDE("workspace/workspace.h")

// The safety page of field work: the site SWMS with their completed versions
// and acknowledgements, and the document library.
//
// In technician mode (manager false) everything comes from the technician
// workspace: the profile's "field" object, the working site and the packet's
// device SWMS drafts; downloads, file openings and acknowledgements go through
// its operations. In manager mode the data is the company's field-work reply
// ("/api/field-work" on the company workspace's client), the site is the
// company workspace's chosen site, and library documents carry their version
// history.
//
// `busy` is set by every action (download, opening, acknowledgement) and
// cleared by the first one to end; it only disables the download and the
// confirmation buttons, so openings may run beside another action.
class FieldSafetyController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(TechnicianWorkspace *technician READ technician WRITE setTechnician NOTIFY technicianChanged)
    Q_PROPERTY(Workspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    // The field data the page shows (the publisher is handed the same).
    Q_PROPERTY(QJsonObject field READ field NOTIFY changed)
    Q_PROPERTY(QString site READ site NOTIFY changed)
    Q_PROPERTY(bool completeEnabled READ completeEnabled NOTIFY changed)
    Q_PROPERTY(bool downloadEnabled READ downloadEnabled NOTIFY changed)
    Q_PROPERTY(bool publishShown READ publishShown NOTIFY changed)
    Q_PROPERTY(RowModel *drafts READ drafts CONSTANT)
    Q_PROPERTY(RowModel *swms READ swms CONSTANT)
    Q_PROPERTY(RowModel *documents READ documents CONSTANT)
    Q_PROPERTY(PDFPreview preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(bool previewing READ previewing NOTIFY previewChanged)
    // The pull-down refresh: load().
    Q_PROPERTY(PullRefresh *pull READ pull CONSTANT)

public:
    explicit FieldSafetyController(QObject *parent = nullptr);

    bool manager() const { return m_manager; }
    void setManager(bool manager);
    TechnicianWorkspace *technician() const;
    void setTechnician(TechnicianWorkspace *technician);
    Workspace *workspace() const;
    void setWorkspace(Workspace *workspace);

    // Technician mode: the profile's "field"; manager mode: the last loaded
    // reply. An empty object while there is none.
    Record field() const;
    // The chosen site; empty for every site.
    QString site() const;
    bool completeEnabled() const;
    bool downloadEnabled() const;
    bool publishShown() const;

    // Rows: key, label, swmsId. Technician mode only; "swms:" drafts by key.
    RowModel *drafts() const { return m_drafts; }
    // Rows: key, swmsId, heading, line, editable, editLabel, hasVersion,
    // readLabel, currentKey, sourceKey, confirmShown, acknowledged, confirmId,
    // confirmed, confirmEnabled, confirmLabel, history (a RowModel of key,
    // label, fileKey, title, confirmations).
    RowModel *swms() const { return m_swms; }
    // Rows: key, title, line, reviewDue, details, confirmShown, confirmId,
    // confirmed, confirmEnabled, confirmLabel, library, history (a RowModel of
    // key, label, fileKey, title), hasFile, openLabel, fileKey.
    RowModel *documents() const { return m_documents; }

    PullRefresh *pull() const { return m_pull; }

    PDFPreview preview() const { return m_preview; }
    bool previewing() const { return m_preview.isValid(); }
    Q_INVOKABLE void closePreview();

    // The SWMS items and documents of the chosen site, in the server's order
    // (the rows above are made from them, index for index).
    QList<Record> siteSWMS() const;
    QList<Record> siteDocuments() const;
    // The device SWMS drafts of the chosen site, by key.
    QList<Record> deviceDrafts() const;

    // The two acknowledgement records, captured at the instant.
    static Record swmsAcknowledgement(const Record &item, const JSONValue &version, const QDateTime &at);
    static Record publicationAcknowledgement(const Record &document, const QDateTime &at);
    // The address of the field-work file request of a key.
    static QString fileRequestPath(const QString &key);

    // The switches of "I have read …": version and document ids share the set.
    // Turning one is an edit of its own confirmation's form.
    Q_INVOKABLE void setConfirmed(const QString &id, bool on);
    bool isConfirmed(const QString &id) const { return m_confirmations.contains(id); }
    // Its switch is on and nothing runs, nor has its own acknowledgement
    // gone with the switch as it is.
    bool mayAcknowledge(const QString &id) const;

    // The arguments of the SWMS editor (site, SWMS id, mode and the page's
    // field data): a new SWMS, or the record of a draft row or a SWMS row as
    // its source.
    Q_INVOKABLE QVariantMap newSWMS() const;
    Q_INVOKABLE QVariantMap continueDraft(int row) const;
    Q_INVOKABLE QVariantMap editSWMS(int row) const;
    // The arguments of the document publisher: the page's field data.
    Q_INVOKABLE QVariantMap publisherArguments() const { return {{QStringLiteral("field"), field()}}; }

    // Reloads: technician mode refreshes the workspace; manager mode fetches
    // the field-work data (a failure goes to the error slot, the data stays).
    Q_INVOKABLE void load() { loadTask(); }
    QCoro::Task<void> loadTask();
    Q_INVOKABLE void downloadDocuments() { downloadTask(); }
    QCoro::Task<void> downloadTask();
    Q_INVOKABLE void openFile(const QString &key, const QString &title) { openFileTask(key, title); }
    QCoro::Task<void> openFileTask(QString key, QString title);
    Q_INVOKABLE void acknowledgeSWMS(int row) { acknowledgeSWMSTask(row); }
    QCoro::Task<void> acknowledgeSWMSTask(int row);
    Q_INVOKABLE void acknowledgePublication(int row) { acknowledgePublicationTask(row); }
    QCoro::Task<void> acknowledgePublicationTask(int row);

signals:
    void managerChanged();
    void technicianChanged();
    void workspaceChanged();
    void changed();
    void previewChanged();

protected:
    QVariant actionValues(const QString &action) const override;

private:
    // The name of the action that confirms this version or document id.
    static QString confirmation(const QString &id);
    void follow();
    void rebuild();
    QList<QVariantMap> swmsRows();
    QList<QVariantMap> documentRows();
    RowModel *historyModel(QList<RowModel *> &pool, qsizetype index, const QByteArrayList &roles);
    QCoro::Task<QByteArray> fileBytes(QString key);
    // Sends the acknowledgement of `id` as the page's action, under the key of
    // its own ticket; a published SWMS's `file` is opened first while offline.
    QCoro::Task<void> acknowledge(QString id, QString action, Record record, std::optional<QString> file);
    // The instant an acknowledgement of this id is captured at: the last
    // attempt's while the same one is sent again, so that the repeat is the
    // same request under the same key.
    QDateTime capturedAt(const QString &id);
    // The start and the end of one action of the page.
    ScreenGuard beginRun();
    void endRun(const ScreenGuard &guard, const std::exception *failure);

    bool m_manager = false;
    QPointer<TechnicianWorkspace> m_technician;
    QPointer<Workspace> m_workspace;
    std::optional<JSONValue> m_managerData;
    QSet<QString> m_confirmations;
    // The instant of each acknowledgement attempted since its switch was turned.
    QHash<QString, QDateTime> m_capture;
    PDFPreview m_preview;
    RowModel *m_drafts;
    RowModel *m_swms;
    RowModel *m_documents;
    QList<RowModel *> m_swmsHistories;
    QList<RowModel *> m_documentHistories;
    PullRefresh *m_pull;
};

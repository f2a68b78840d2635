#pragma once

#include "technician/screens/technician_screen.h"
#include "ui/pdf_view.h"
#include "ui/row_model.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

// The worker's page for the working site: the site picker, sign-in and
// sign-out, the site's alerts, the checks it records, the inductions and
// briefings to confirm, the current documents and permits and the other
// safety records, with their files opened in a preview. Everything shown is
// read from the workspace (the profile, the working site and its detail);
// every change is one field command sent through it, shown once the
// workspace has refreshed.
class TechnicianSiteController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList siteChoices READ siteChoiceRows NOTIFY changed)
    Q_PROPERTY(QString selectedSite READ selectedSite NOTIFY changed)
    Q_PROPERTY(QString workspaceError READ workspaceError NOTIFY changed)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString presenceText READ presenceText NOTIFY changed)
    Q_PROPERTY(QString attendanceLabel READ attendanceLabel NOTIFY changed)
    Q_PROPERTY(bool commandsEnabled READ commandsEnabled NOTIFY rowsChanged)
    Q_PROPERTY(RowModel *alerts READ alerts CONSTANT)
    Q_PROPERTY(RowModel *checks READ checks CONSTANT)
    Q_PROPERTY(QString checksNote READ checksNote NOTIFY changed)
    Q_PROPERTY(RowModel *training READ training CONSTANT)
    Q_PROPERTY(RowModel *documents READ documents CONSTANT)
    Q_PROPERTY(RowModel *otherSafety READ otherSafety CONSTANT)
    Q_PROPERTY(PDFPreview pdf READ pdf NOTIFY pdfChanged)
    Q_PROPERTY(bool previewing READ previewing NOTIFY pdfChanged)

public:
    explicit TechnicianSiteController(QObject *parent = nullptr);

    QString selectedSite() const;
    QString workspaceError() const;
    // The workspace holds the detail of the working site (none is chosen: false).
    bool hasDetail() const;
    // The profile's "active" names the working site.
    bool signedIn() const;
    QString presenceText() const;
    // "Sign out of site" or "Sign in to site".
    QString attendanceLabel() const;
    // Site commands go only over a connection, one at a time.
    bool commandsEnabled() const;

    // Rows: key, alertID, title, message, read.
    RowModel *alerts() const { return m_alerts; }
    // Rows: key, line.
    RowModel *checks() const { return m_checks; }
    QString checksNote() const;
    // Rows: key, itemID, title, caption, details, reviewDue, newerVersion,
    // fileID, fileName, openLabel, confirmed, statement, ticked, confirmLabel,
    // confirmEnabled.
    RowModel *training() const { return m_training; }
    // Rows: key, title, caption, reviewDue, details, fileID, fileName, openLabel.
    RowModel *documents() const { return m_documents; }
    // Rows: key, name, caption, unpublished, details, files (a list of
    // {fileID, fileName, openLabel}).
    RowModel *otherSafety() const { return m_other; }

    PDFPreview pdf() const { return m_pdf; }
    bool previewing() const { return m_pdf.isValid(); }

    // The induction items whose statement the worker has ticked on this page.
    const QSet<QString> &confirmations() const { return m_confirmations; }
    Q_INVOKABLE void setConfirmation(const QString &itemID, bool ticked);

    // The command records, as sent.
    QJsonObject attendanceRecord() const;
    QJsonObject alertRecord(const QString &alertID) const;
    QJsonObject confirmationRecord(const QString &itemID) const;

    // The picker's choice: the workspace's working site (not awaited).
    Q_INVOKABLE void choose(const QString &siteID);
    Q_INVOKABLE void toggleAttendance() { signInOrOut(); }
    Q_INVOKABLE void markAlertRead(const QString &alertID) { acknowledgeAlert(alertID); }
    Q_INVOKABLE void confirmVersion(const QString &itemID) { confirmItem(itemID); }
    Q_INVOKABLE void openFile(const QString &reference, const QString &name) { fetchPreview(reference, name); }
    Q_INVOKABLE void closePreview();

    QCoro::Task<> signInOrOut();
    QCoro::Task<> acknowledgeAlert(QString alertID);
    QCoro::Task<> confirmItem(QString itemID);
    QCoro::Task<> fetchPreview(QString reference, QString name);

signals:
    void rowsChanged();
    void pdfChanged();

protected:
    void workspaceUpdated() override;

private:
    void updateRows();
    QJsonObject detail() const;

    QSet<QString> m_confirmations;
    PDFPreview m_pdf;
    RowModel *m_alerts;
    RowModel *m_checks;
    RowModel *m_training;
    RowModel *m_documents;
    RowModel *m_other;
};

namespace technician {

// One row of the site checks: "kind · name: reason".
QString pendingItemText(const Record &check);
// Whether "require_worker_checks" asks for every check before sign-in: true,
// the number 1 or a text that reads as the number 1.
bool requiresWorkerChecks(const JSONValue &value);
// The safety records not linked from any induction, document or permit
// (their "safety_record_id"), in order.
QList<Record> unlinkedSafety(const Record &detail);

} // namespace technician

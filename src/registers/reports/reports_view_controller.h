#pragma once

#include "workspace/workspace_screen.h"
#include "registers/reports/report_records_model.h"
#include "ui/screen_controller.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <optional>

class Workspace;
struct WorkspaceUser;
Q_MOC_INCLUDE("workspace/workspace.h")

// One report the workspace service computes.
struct ReportChoice {
    QString id;
    QString title;
};

// The eight reports in picker order; "finances" only for a member whose role
// is exactly "admin" or "manager" (nobody without a member).
QList<ReportChoice> reportChoices(const std::optional<WorkspaceUser> &user);
// The report's title, "Pellard Tarvel report" for an id not in the table.
QString reportTitle(const QString &id);
// "/api/export?report=…&project=…&from=…&to=…", every value query-encoded.
QString reportPath(const QString &report, const QString &project, const QString &from, const QString &to);

// "Reports": one of the service's CSV reports for the selected site and a date
// range, as numbered records, shared as the CSV received or an A4 PDF drawn
// here. Nothing loads until loadReport(); a change of the report, either date
// or the site clears the shown result.
class ReportsViewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString report READ report WRITE setReport NOTIFY reportChanged)
    // The range as "yyyy-MM-dd"; "to" never falls before "from".
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY rangeChanged)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY rangeChanged)
    // {id, title} entries of the report picker.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY choicesChanged)
    Q_PROPERTY(ReportRecordsModel *records READ records CONSTANT)
    // A reply is shown (it has a header row).
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    // "<n> records".
    Q_PROPERTY(QString recordsTitle READ recordsTitle NOTIFY resultChanged)
    Q_PROPERTY(QUrl exportURL READ exportURL NOTIFY exportChanged)

public:
    explicit ReportsViewController(QObject *parent = nullptr);
    ~ReportsViewController() override;

    QString report() const { return m_report; }
    // The screen's opening report; "weekly" also opens the range six days back.
    void setReport(const QString &report);
    QString from() const { return m_from; }
    void setFrom(const QString &key);
    QString to() const { return m_to; }
    void setTo(const QString &key);
    QVariantList choices() const;
    ReportRecordsModel *records() const { return m_records; }
    bool hasResult() const { return !m_rows.isEmpty(); }
    QString recordsTitle() const;
    const QList<QStringList> &rows() const { return m_rows; }
    const std::optional<QByteArray> &csvData() const { return m_csvData; }
    QUrl exportURL() const { return m_exportURL; }

    // The range as the screen opens: the synced week start (else the business
    // date) up to the business date.
    Q_INVOKABLE void resetDates();
    Q_INVOKABLE void loadReport();
    QCoro::Task<void> load();
    // Write the CSV received, or the PDF of the shown rows, as this screen's
    // one export file and ask for the share sheet (shareRequested).
    Q_INVOKABLE void shareCSV();
    Q_INVOKABLE void sharePDF();
    // Deletes this screen's export file, if any.
    Q_INVOKABLE void removeExport();

signals:
    void reportChanged();
    void rangeChanged();
    void choicesChanged();
    void resultChanged();
    void exportChanged();
    void shareRequested(const QUrl &file);

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    struct Choices {
        QString project;
        std::optional<QString> company;
        QString report;
        QString from;
        QString to;
        bool operator==(const Choices &) const = default;
    };
    Choices current() const;
    void clearResult();
    void setResult(const QList<QStringList> &rows, const std::optional<QByteArray> &csv);
    void share(const QByteArray &data, const QString &extension);

    QString m_report = QStringLiteral("daily");
    QString m_from;
    QString m_to;
    QList<QStringList> m_rows;
    std::optional<QByteArray> m_csvData;
    QUrl m_exportURL;
    ReportRecordsModel *m_records;
};

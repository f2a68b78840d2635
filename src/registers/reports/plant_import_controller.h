#pragma once

#include "workspace/workspace_screen.h"
#include "foundation/model/json.h"
#include "ui/screen_controller.h"

#include <QByteArray>
#include <QList>
#include <QAbstractListModel>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The review lines of the listed batches, role "line".
class BatchLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the planting-batch import.")

public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(const QStringList &lines);
    const QStringList &lines() const { return m_lines; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_lines;
};

// The largest planting-batch file read, in bytes.
inline constexpr qint64 plantFileLimit = 500000;

// Reads a planting-batch CSV: a header row naming the columns and 1 to 100
// data rows of as many fields, each turned into a record of text values
// keyed by the column names (nothing converted or trimmed). Throws
// TarvelError with the sentence the member sees.
QList<Record> readPlantBatches(const QByteArray &bytes);

// "Import planting batches": up to 100 batches read from a chosen CSV file,
// listed for review and imported into the selected site as one "plant_import"
// record. A failed read leaves the listed batches; a successful one replaces
// them and clears the error.
class PlantImportViewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    // "<botanical> · <quantity> plants", one line per batch in file order.
    Q_PROPERTY(BatchLinesModel *lines READ lines CONSTANT)
    Q_PROPERTY(int batchCount READ batchCount NOTIFY batchesChanged)
    Q_PROPERTY(QString readyText READ readyText NOTIFY batchesChanged)
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY batchesChanged)
    // A site is chosen, batches are listed and no import runs.
    Q_PROPERTY(bool canImport READ canImport NOTIFY canImportChanged)

public:
    explicit PlantImportViewController(QObject *parent = nullptr);

    BatchLinesModel *lines() const { return m_lines; }
    const QList<Record> &batches() const { return m_batches; }
    int batchCount() const { return int(m_batches.size()); }
    QString readyText() const;
    QString confirmationTitle() const;
    bool canImport() const;

    // The chosen file: its size is checked before it is read.
    Q_INVOKABLE void readFile(const QUrl &file);
    // The bytes of a chosen file.
    void readBytes(const QByteArray &bytes);
    // The file chooser failed with this sentence.
    Q_INVOKABLE void chooserFailed(const QString &message);

    Q_INVOKABLE void submit();
    QCoro::Task<void> submitBatches();

signals:
    void batchesChanged();
    void canImportChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void setBatches(const QList<Record> &batches);

    QList<Record> m_batches;
    // Counts the lists read, so a finished import empties only its own.
    quint64 m_listVersion = 0;
    BatchLinesModel *m_lines;
};

/*
 * Reads planting batches from a CSV, lists them for review and saves them to the selected site as
 * one record. A file goes from readFile() through readBytes() to readPlantBatches(), which either
 * returns the complete list or throws, and setBatches() then renews the review lines and signals
 * the change. submitBatches() sends the listed batches and waits for the save. Because another
 * file may be read during that wait, m_listVersion tells the list that was sent from a newer one.
 */
#include "plant_import_controller.h"

#include "foundation/model/csv.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/private_files.h"
#include "workspace/workspace.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

namespace {

const QString tooLargeText = QStringLiteral("Choose a UTF-8 CSV under 500 KB.");

} // namespace

void BatchLinesModel::setLines(const QStringList &lines)
{
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

int BatchLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant BatchLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != Qt::UserRole + 1)
        return {};
    return m_lines.at(index.row());
}

QHash<int, QByteArray> BatchLinesModel::roleNames() const
{
    return {{Qt::UserRole + 1, "line"}};
}

QList<Record> readPlantBatches(const QByteArray &bytes)
{
    if (bytes.size() > plantFileLimit)
        throw TarvelError::message(tooLargeText);
    // The conversion to QString is what runs the decoder, so hasError() has an answer only after
    // that line. Bytes that are not UTF-8 get the same sentence as a file that is too large, since
    // it names both conditions.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw TarvelError::message(tooLargeText);
    const QList<QStringList> rows = parseCSV(text);
    // The header counts as a row, so 1 to 100 batches means 2 to 101 rows.
    if (rows.size() < 2 || rows.size() > 101 || rows.first().isEmpty())
        throw TarvelError::message(QStringLiteral("Choose a CSV with 1–100 batches and a header row."));
    const QStringList &header = rows.first();
    // A set drops repeated names, so a smaller size reveals a duplicate. Without this check a
    // later column would overwrite an earlier one of the same name in the record.
    if (QSet<QString>(header.begin(), header.end()).size() != header.size())
        throw TarvelError::message(QStringLiteral("CSV column names must be unique."));
    QList<Record> batches;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        // An exact match is required, which also keeps row.at(column) below within bounds. One bad
        // row throws and discards the batches built so far, so a file is never listed in part.
        if (row.size() != header.size())
            throw TarvelError::message(QStringLiteral("A CSV row has the wrong number of columns."));
        Record batch;
        for (qsizetype column = 0; column < header.size(); ++column)
            batch.insert(header.at(column), row.at(column));
        batches.append(batch);
    }
    return batches;
}

PlantImportViewController::PlantImportViewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_lines(new BatchLinesModel(this))
{
    // canImport() depends on busy(), so its own notification has to follow busyChanged or a bound
    // button would keep its old state while an import runs.
    connect(this, &ScreenController::busyChanged, this, &PlantImportViewController::canImportChanged);
}

void PlantImportViewController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::selectedProjectChanged});
}

void PlantImportViewController::refreshFromWorkspace()
{
    // The selected site is one of the conditions of canImport(); the batches themselves do not
    // depend on it and stay listed.
    emit canImportChanged();
}

QString PlantImportViewController::readyText() const
{
    return QStringLiteral("%1 batches ready").arg(m_batches.size());
}

QString PlantImportViewController::confirmationTitle() const
{
    return QStringLiteral("Import %1 batches into the selected site?").arg(m_batches.size());
}

bool PlantImportViewController::canImport() const
{
    return m_workspace && !m_workspace->selectedProject().isEmpty() && !m_batches.isEmpty() && !busy();
}

void PlantImportViewController::readFile(const QUrl &url)
{
    QByteArray bytes;
    try {
        bytes = readChosenFile(url.toLocalFile(), plantFileLimit);
    } catch (const std::exception &failure) {
        setError(errorText(failure));
        return;
    }
    readBytes(bytes); // refuses one past the limit as too large
}

void PlantImportViewController::readBytes(const QByteArray &bytes)
{
    try {
        // Parsing into a local first means a throw skips the three steps below, leaving the old
        // batches and the version untouched.
        const QList<Record> batches = readPlantBatches(bytes);
        ++m_listVersion;
        setBatches(batches);
        setError({});
    } catch (const std::exception &failure) {
        setError(errorText(failure));
    }
}

void PlantImportViewController::chooserFailed(const QString &message)
{
    setError(message);
}

void PlantImportViewController::setBatches(const QList<Record> &batches)
{
    // Does not count up m_listVersion; readBytes() does that, so emptying the list after an import
    // is not taken for a newly read file.
    m_batches = batches;
    QStringList lines;
    for (const Record &batch : batches)
        lines.append(fieldText(batch, QStringLiteral("botanical")) + QStringLiteral(" · ")
                     + fieldText(batch, QStringLiteral("quantity")) + QStringLiteral(" plants"));
    m_lines->setLines(lines);
    emit batchesChanged();
    emit canImportChanged();
}

void PlantImportViewController::submit()
{
    // The screen is passed as a parameter, which the coroutine keeps in its frame. A capture would
    // live in the temporary lambda, which is gone once this statement ends while the coroutine may
    // still be waiting.
    [](PlantImportViewController *screen) -> QCoro::Task<void> { co_await screen->submitBatches(); }(this);
}

QCoro::Task<void> PlantImportViewController::submitBatches()
{
    if (!canImport())
        co_return;
    auto action = beginAction();
    if (!action)
        co_return;
    // Noted before the wait. If a second file is read meanwhile, the version goes from 1 to 2, the
    // comparison after the save fails and the new batches stay.
    const quint64 version = m_listVersion;
    QJsonArray rows;
    for (const Record &batch : std::as_const(m_batches))
        rows.append(batch);
    const Record record{{QStringLiteral("project_id"), m_workspace->selectedProject()}, {QStringLiteral("rows"), rows}};
    QString key;
    try {
        key = issueKey(QStringLiteral("import"), record);
    } catch (const std::exception &failure) {
        action->fail(failure);
        co_return;
    }
    QPointer<Workspace> workspace = m_workspace;
    try {
        co_await workspace->save(QStringLiteral("plant_import"), QStringLiteral("save"), record, key);
    } catch (const std::exception &failure) {
        action->fail(failure);
        co_return;
    }
    // Checked before any member is touched, so a stale action neither empties the list nor reports
    // success.
    if (action->stale())
        co_return;
    // A file chosen while the import ran stays listed for its own import.
    if (m_listVersion == version)
        setBatches({});
    action->succeed();
}

/*
 * Holds a list of file URLs and runs the desktop actions on them. Each action ends in report(),
 * which replaces message and error together, so an earlier outcome does not linger beside a new
 * one. Saving and opening go item by item and stop at the first failure; what was copied or opened
 * before it stays.
 */
#include "ui/share.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

void ShareController::setItems(const QList<QUrl> &items)
{
    if (m_items == items)
        return;
    m_items = items;
    emit itemsChanged();
    // The last outcome spoke of the previous items, so it is cleared with them.
    report({}, {});
}

QStringList ShareController::fileNames() const
{
    QStringList names;
    for (const QUrl &item : m_items)
        names << item.fileName();
    return names;
}

QString ShareController::freeFileName(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    if (!dir.exists(fileName))
        return fileName;
    const QFileInfo info(fileName);
    // Only the last suffix is split off: "archive.tar.gz" becomes "archive.tar 2.gz".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix);
        if (!dir.exists(candidate))
            return candidate;
    }
}

bool ShareController::saveCopy(const QUrl &folder)
{
    const QString target = folder.toLocalFile();
    // toLocalFile() is empty for a URL that is not a local file, so such a folder is refused here.
    if (target.isEmpty() || !QFileInfo(target).isDir()) {
        report({}, QStringLiteral("Choose a folder to save the copy in."));
        return false;
    }
    for (const QUrl &item : m_items) {
        QFile source(item.toLocalFile());
        // Picked afresh for each item, after the earlier copies are written, so two items of the
        // same name get different files. QFile::copy does not overwrite, so a name taken in
        // between makes the copy fail.
        const QString destination = QDir(target).filePath(freeFileName(target, item.fileName()));
        if (!source.copy(destination)) {
            report({}, QStringLiteral("The copy could not be saved: %1.").arg(source.errorString()));
            return false;
        }
    }
    report(QStringLiteral("Saved a copy in %1.").arg(QDir::toNativeSeparators(target)), {});
    return true;
}

bool ShareController::openWithDefaultApplication()
{
    for (const QUrl &item : m_items) {
        if (!QDesktopServices::openUrl(item)) {
            report({}, QStringLiteral("No application could open %1.").arg(item.fileName()));
            return false;
        }
    }
    report({}, {});
    return true;
}

void ShareController::copyPath()
{
    QStringList paths;
    for (const QUrl &item : m_items)
        paths << QDir::toNativeSeparators(item.toLocalFile());
    QGuiApplication::clipboard()->setText(paths.join(u'\n'));
    report(paths.size() == 1 ? QStringLiteral("Copied the file path.") : QStringLiteral("Copied the file paths."), {});
}

void ShareController::report(const QString &message, const QString &error)
{
    // One signal serves both texts, and repeating an action with the same outcome emits nothing.
    if (m_message == message && m_error == error)
        return;
    m_message = message;
    m_error = error;
    emit outcomeChanged();
}

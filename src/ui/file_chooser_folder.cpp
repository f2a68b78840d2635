#include "file_chooser_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

void FileChooserFolder::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit folderChanged();
}

QString FileChooserFolder::startFolder(Kind kind)
{
    const QString folder = QStandardPaths::writableLocation(kind == Photos ? QStandardPaths::PicturesLocation
                                                                           : QStandardPaths::DocumentsLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString FileChooserFolder::settingsKey(Kind kind)
{
    return kind == Photos ? QStringLiteral("FileChoosers/PhotosFolder") : QStringLiteral("FileChoosers/DocumentsFolder");
}

QUrl FileChooserFolder::folder() const
{
    // A remembered folder that has gone since is passed over.
    const QString remembered = QSettings().value(settingsKey(m_kind)).toString();
    return QUrl::fromLocalFile(!remembered.isEmpty() && QFileInfo(remembered).isDir() ? remembered
                                                                                         : startFolder(m_kind));
}

QUrl FileChooserFolder::parentFolder() const
{
    QDir above(folder().toLocalFile());
    above.cdUp();
    return QUrl::fromLocalFile(above.absolutePath());
}

QUrl FileChooserFolder::firstFile(const QUrl &folder, const QStringList &nameFilters)
{
    if (!folder.isLocalFile())
        return {};
    QStringList globs;
    if (!nameFilters.isEmpty()) {
        // "Images (*.jpg *.png)": the patterns in the brackets; a filter
        // without brackets is its own pattern list.
        const QString filter = nameFilters.first();
        const qsizetype open = filter.lastIndexOf(u'(');
        const qsizetype close = filter.lastIndexOf(u')');
        const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
        globs = patterns.split(u' ', Qt::SkipEmptyParts);
    }
    const QDir place(folder.toLocalFile());
    // Patterns match case and all, as in the chooser's own listing.
    const QFileInfoList files
        = place.entryInfoList(globs, QDir::Files | QDir::CaseSensitive, QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QUrl() : QUrl::fromLocalFile(files.first().absoluteFilePath());
}

void FileChooserFolder::remember(const QList<QUrl> &chosen)
{
    if (chosen.isEmpty() || !chosen.first().isLocalFile())
        return;
    const QFileInfo first(chosen.first().toLocalFile());
    const QString folder = first.isDir() ? first.absoluteFilePath() : first.absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    QSettings().setValue(settingsKey(m_kind), folder);
    emit folderChanged();
}

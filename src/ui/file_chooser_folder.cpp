#include "file_chooser_folder.h"

#include "ui/theme.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The patterns in the brackets of "Images (*.jpg *.png)" (open, close).
std::pair<qsizetype, qsizetype> patternBrackets(const QString &filter)
{
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    return open >= 0 && close > open ? std::pair{open, close} : std::pair{qsizetype(-1), qsizetype(-1)};
}

QQuickItem *findComboBox(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (item->inherits("QQuickComboBox"))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findComboBox(child))
            return found;
    return nullptr;
}

// Qt's own chooser shown for `dialog` (a file or folder chooser of the
// screens): a dialog of its own in the window, with the chooser's title.
QObject *shownChooser(QObject *dialog, const char *type)
{
    auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>())
                          : nullptr;
    if (!window)
        return nullptr;
    const QString title = dialog->property("title").toString();
    for (QObject *shown : window->children())
        if (shown->inherits(type) && shown->property("visible").toBool() && shown->property("title").toString() == title)
            return shown;
    return nullptr;
}

void showName(QQuickItem *box)
{
    if (box)
        box->setProperty("displayText", FileChooserFolder::filterName(box->property("currentText").toString()));
}

// Qt's file list draws the chosen row on a mix of its light and highlight
// shades (and a pressed or focused row on its midlight or light shade), which
// the theme's palette leaves barely apart from the list. In the list all
// three take the chosen-row colour of the style the list is drawn in (dark
// on a dark window), under the list's own text colour.
void markChosenRows(QQuickItem *list)
{
    auto *palette = list->property("palette").value<QObject *>();
    if (!palette)
        return;
    const bool dark = palette->property("window").value<QColor>().lightness() < 128;
    const QColor row = chosenFileRowColor(dark);
    for (const char *role : {"light", "midlight", "highlight"})
        palette->setProperty(role, row);
    palette->setProperty("highlightedText", palette->property("text"));
}

} // namespace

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

QUrl FileChooserFolder::firstFile(const QUrl &folder, const QStringList &nameFilters)
{
    if (!folder.isLocalFile())
        return {};
    QStringList globs;
    if (!nameFilters.isEmpty()) {
        // "Images (*.jpg *.png)": the patterns in the brackets; a filter
        // without brackets is its own pattern list.
        const QString filter = nameFilters.first();
        const auto [open, close] = patternBrackets(filter);
        const QString patterns = open >= 0 ? filter.mid(open + 1, close - open - 1) : filter;
        globs = patterns.split(u' ', Qt::SkipEmptyParts);
    }
    const QDir place(folder.toLocalFile());
    // Patterns match case and all, as in the chooser's own listing.
    const QFileInfoList files
        = place.entryInfoList(globs, QDir::Files | QDir::CaseSensitive, QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QUrl() : QUrl::fromLocalFile(files.first().absoluteFilePath());
}

QString FileChooserFolder::filterName(const QString &filter)
{
    const auto [open, close] = patternBrackets(filter);
    const QString name = open >= 0 ? filter.left(open).trimmed() : filter;
    return name.isEmpty() ? filter : name;
}

void FileChooserFolder::readyFileChooser(QObject *dialog)
{
    QObject *shown = shownChooser(dialog, "QQuickFileDialogImpl");
    if (!shown)
        return;
    m_fileChooser = shown;
    m_filterBox = findComboBox(shown->property("footer").value<QQuickItem *>());
    if (m_filterBox) {
        // The box picks a filter by its full text; only what it shows changes.
        showName(m_filterBox);
        const int changed = m_filterBox->metaObject()->indexOfSignal("currentTextChanged()");
        const int slot = metaObject()->indexOfSlot("showChosenFilterName()");
        if (changed >= 0 && slot >= 0)
            connect(m_filterBox, m_filterBox->metaObject()->method(changed), this, metaObject()->method(slot),
                    Qt::UniqueConnection);
    }
    auto *list = shown->property("contentItem").value<QQuickItem *>();
    if (!list || !list->inherits("QQuickListView"))
        return;
    markChosenRows(list);
    const int counted = list->metaObject()->indexOfSignal("countChanged()");
    const int slot = metaObject()->indexOfSlot("highlightFirstFile()");
    if (counted >= 0 && slot >= 0)
        connect(list, list->metaObject()->method(counted), this, metaObject()->method(slot), Qt::UniqueConnection);
    // A folder listed already (opened again where it was left).
    highlightFirstFileOf(list);
}

void FileChooserFolder::highlightFirstFile()
{
    highlightFirstFileOf(qobject_cast<QQuickItem *>(sender()));
}

void FileChooserFolder::highlightFirstFileOf(QQuickItem *list)
{
    if (!list || !m_fileChooser)
        return;
    const QUrl folder = m_fileChooser->property("currentFolder").toUrl();
    const QFileInfo chosen(m_fileChooser->property("selectedFile").toUrl().toLocalFile());
    if (list->property("currentItem").value<QQuickItem *>() && chosen.isFile()
        && chosen.absolutePath() == QFileInfo(folder.toLocalFile()).absoluteFilePath())
        return;
    const QStringList filter = m_filterBox ? QStringList{m_filterBox->property("currentText").toString()}
                                           : QStringList();
    auto *files = list->property("model").value<QObject *>();
    int row = -1;
    if (!files
        || !QMetaObject::invokeMethod(files, "indexOf", Q_RETURN_ARG(int, row), Q_ARG(QUrl, firstFile(folder, filter)))
        || row < 0)
        return;
    // As for the offered folder: once the list took in its rows, and anew
    // where the list holds the row's index with no row there.
    QMetaObject::invokeMethod(list, [list, row] {
        list->setProperty("currentIndex", -1);
        list->setProperty("currentIndex", row);
    }, Qt::QueuedConnection);
}

void FileChooserFolder::offerFolder(QObject *dialog)
{
    QObject *shown = shownChooser(dialog, "QQuickFolderDialogImpl");
    auto *list = shown ? shown->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!list || !list->inherits("QQuickListView"))
        return;
    // The folder this kind of chooser opens in (Qt's chooser shows again
    // the folder it was left in when it is opened anew).
    const QUrl folder = this->folder();
    shown->setProperty("currentFolder", folder);
    const int chosenChanged = shown->metaObject()->indexOfSignal("selectedFolderChanged(QUrl)");
    const int choose = metaObject()->indexOfSlot("chooseShownFolder()");
    if (chosenChanged >= 0 && choose >= 0)
        connect(shown, shown->metaObject()->method(chosenChanged), this, metaObject()->method(choose),
                Qt::UniqueConnection);
    QDir above(folder.toLocalFile());
    if (!above.cdUp())
        return;
    // Going up, the chooser chooses the folder it came from; its list then
    // loads the folder above and is told which row that is once it lists it.
    m_offeredFolder = folder;
    m_offeredList = list;
    shown->setProperty("currentFolder", QUrl::fromLocalFile(above.absolutePath()));
    const int changed = list->metaObject()->indexOfSignal("countChanged()");
    const int slot = metaObject()->indexOfSlot("highlightOfferedFolder()");
    if (changed >= 0 && slot >= 0)
        connect(list, list->metaObject()->method(changed), this, metaObject()->method(slot), Qt::UniqueConnection);
    // The folder model may also sort or list anew without a change of count,
    // and the list then chooses its first row: each of these is followed too.
    if (auto *folders = qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>())) {
        connect(folders, &QAbstractItemModel::modelReset, this, &FileChooserFolder::highlightOfferedFolder,
                Qt::UniqueConnection);
        connect(folders, &QAbstractItemModel::layoutChanged, this, &FileChooserFolder::highlightOfferedFolder,
                Qt::UniqueConnection);
        connect(folders, &QAbstractItemModel::rowsInserted, this, &FileChooserFolder::highlightOfferedFolder,
                Qt::UniqueConnection);
    }
}

void FileChooserFolder::highlightOfferedFolder()
{
    QQuickItem *list = m_offeredList;
    auto *folders = list ? list->property("model").value<QObject *>() : nullptr;
    int row = -1;
    if (!folders || !QMetaObject::invokeMethod(folders, "indexOf", Q_RETURN_ARG(int, row), Q_ARG(QUrl, m_offeredFolder))
        || row < 0)
        return;
    disconnect(list, nullptr, this, nullptr);
    disconnect(folders, nullptr, this, nullptr);
    m_offeredList = nullptr;
    // Once the list has taken in its new rows (it tells its count while it
    // takes them in). The chooser may have set that index already, while
    // the row was not there: the list then holds no current row, and the
    // index is set anew.
    QMetaObject::invokeMethod(list, [list, row] {
        list->setProperty("currentIndex", -1);
        list->setProperty("currentIndex", row);
    }, Qt::QueuedConnection);
}

void FileChooserFolder::chooseShownFolder()
{
    QObject *shown = sender();
    if (shown && shown->property("selectedFolder").toUrl().isEmpty())
        shown->setProperty("selectedFolder", shown->property("currentFolder"));
}

void FileChooserFolder::showChosenFilterName()
{
    showName(qobject_cast<QQuickItem *>(sender()));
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

// Where the file choosers open: photographs in the Pictures folder, documents
// in Documents (the XDG user folders of a home made for the test), then where
// the last file of that kind was chosen from, across choosers and sessions;
// and the real choosers of the screens opened offscreen: a photograph chosen
// in one and handed back, a folder chosen to save a copy in.

#include "ui/file_chooser_folder.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = FileChooserFolder::Kind;

class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        saved = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME")};
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(".config")));
        QDir(home.path()).mkpath(".config");
        QFile dirs(path(".config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        dirs.close();
        for (const char *folder : {"Bilder", "Dokumente", "Site photos", "Plans"})
            QDir(home.path()).mkpath(QString::fromLatin1(folder));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("settings"));
        QSettings().remove(QStringLiteral("FileChoosers"));
    }
    void TearDown() override
    {
        QSettings().remove(QStringLiteral("FileChoosers"));
        qputenv("HOME", saved.first);
        qputenv("XDG_CONFIG_HOME", saved.second);
    }

    QString path(const char *relative) const { return home.filePath(QString::fromUtf8(relative)); }
    QUrl url(const char *relative) const { return QUrl::fromLocalFile(path(relative)); }
    QString folderOf(Kind kind) const
    {
        FileChooserFolder chooser;
        chooser.setKind(kind);
        return chooser.folder().toLocalFile();
    }

    QTemporaryDir home;
    std::pair<QByteArray, QByteArray> saved;
};

TEST_F(FileChooserTest, StartsInTheUserFoldersThenWhereTheLastFileOfItsKindCameFrom)
{
    EXPECT_EQ(folderOf(FileChooserFolder::Photos), path("Bilder"));
    EXPECT_EQ(folderOf(FileChooserFolder::Documents), path("Dokumente"));

    // What is remembered, and what is not.
    struct Case {
        const char *name;
        Kind kind;
        QList<QUrl> chosen;
        const char *photos;    // the folder photo choosers open in afterwards
        const char *documents; // and document choosers
    };
    QFile(path("Site photos/north bed.jpg")).open(QIODevice::WriteOnly);
    QFile(path("Plans/kings-park.geojson")).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {"the folder of the first chosen photograph", FileChooserFolder::Photos,
         {url("Site photos/north bed.jpg"), url("Bilder/other.jpg")}, "Site photos", "Dokumente"},
        {"a chosen folder itself (saving a copy)", FileChooserFolder::Documents, {url("Plans")}, "Site photos",
         "Plans"},
        {"the other kind keeps its own", FileChooserFolder::Documents, {url("Plans/kings-park.geojson")},
         "Site photos", "Plans"},
        {"nothing chosen", FileChooserFolder::Photos, {}, "Site photos", "Plans"},
        {"no local file", FileChooserFolder::Photos, {QUrl("https://example.com/photo.jpg")}, "Site photos",
         "Plans"},
        {"a file in a folder that does not exist", FileChooserFolder::Photos, {url("Gone/photo.jpg")},
         "Site photos", "Plans"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileChooserFolder chooser;
        chooser.setKind(c.kind);
        QSignalSpy changed(&chooser, &FileChooserFolder::folderChanged);
        chooser.remember(c.chosen);
        // Another chooser of the same kind, made afresh, opens there too.
        EXPECT_EQ(folderOf(FileChooserFolder::Photos), path(c.photos));
        EXPECT_EQ(folderOf(FileChooserFolder::Documents), path(c.documents));
        EXPECT_EQ(chooser.folder().toLocalFile(), path(c.kind == FileChooserFolder::Photos ? c.photos : c.documents));
    }

    // A remembered folder that was removed since, then a missing user folder.
    ASSERT_TRUE(QDir(path("Site photos")).removeRecursively());
    EXPECT_EQ(folderOf(FileChooserFolder::Photos), path("Bilder"));
    ASSERT_TRUE(QDir(path("Bilder")).removeRecursively());
    EXPECT_EQ(folderOf(FileChooserFolder::Photos), home.path());
}

// The file a chooser shows highlighted in a folder, which it opens with: the
// first file its listing shows under the first filter (folders and files the
// filter hides passed over), by name whatever the case.
TEST_F(FileChooserTest, TheFirstFileOfAFolderIsTheChosenOne)
{
    QDir(home.path()).mkpath("Mixed/A folder");
    for (const char *name : {"Mixed/b.PNG", "Mixed/a.txt", "Mixed/C.jpg", "Mixed/d.png"})
        QFile(path(name)).open(QIODevice::WriteOnly);
    const struct {
        QStringList filters;
        const char *first;
    } cases[] = {
        {{"Images (*.jpg *.png)", "All files (*)"}, "Mixed/C.jpg"}, // "b.PNG" is not "*.png"
        {{"Text (*.txt)"}, "Mixed/a.txt"},
        {{}, "Mixed/a.txt"},
        {{"*.png"}, "Mixed/d.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileChooserFolder::firstFile(url("Mixed"), c.filters), url(c.first)) << c.filters.join(u';').toStdString();
    EXPECT_EQ(FileChooserFolder::firstFile(url("Mixed"), {"Plans (*.geojson)"}), QUrl()) << "no such file";
    EXPECT_EQ(FileChooserFolder::firstFile(url("Gone"), {}), QUrl());
}

namespace {

// The visible button of that text anywhere in the window, or null.
QQuickItem *buttonNamed(QQuickItem *item, const QString &text)
{
    if (!item->isVisible())
        return nullptr;
    if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = buttonNamed(child, text))
            return found;
    return nullptr;
}

QQuickItem *shownOfType(QQuickItem *item, const char *type)
{
    if (!item->isVisible())
        return nullptr;
    if (item->inherits(type))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shownOfType(child, type))
            return found;
    return nullptr;
}

// The chosen row as drawn: its fill stands out from the list below the
// rows (3:1), and the file's name reads on it (4.5:1), however often the
// chooser was opened before.
void expectChosenRowStandsOut(ScreenHarness &ui)
{
    const QImage drawn = ui.grab();
    // The list may have made its rows anew while the chooser settled: the
    // row is looked up as drawn.
    QQuickItem *row = ui.findShown(QStringLiteral("fileDialogDelegate0"));
    ASSERT_TRUE(row && row->property("highlighted").toBool());
    const auto pixel = [&](qreal x, qreal y) { return QColor(drawn.pixel(row->mapToScene(QPointF(x, y)).toPoint())); };
    const QColor fill = pixel(3, row->height() / 2);
    const QColor list = pixel(3, row->height() * 1.5); // the folder holds one file
    EXPECT_GE(contrastRatio(fill, list), 3.0) << fill.name().toStdString() << " on " << list.name().toStdString();
    auto *name = row->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(name);
    QColor text;
    for (QQuickItem *label : name->findChildren<QQuickItem *>())
        if (label->property("text").toString() == row->property("file").toUrl().fileName())
            text = label->property("color").value<QColor>();
    ASSERT_TRUE(text.isValid());
    EXPECT_GE(contrastRatio(text, fill), 4.5) << text.name().toStdString() << " on " << fill.name().toStdString();
}

// The screens' photo chooser with their longest filter, made inside the
// shown window as a screen of the application is (the dialog finds its
// window when it is made); null when it could not be made. The root's
// `chosen` holds the files it hands back.
QObject *photoChooser(ScreenHarness &ui, QQuickItem **shownRoot = nullptr)
{
    QQuickItem *root = ui.loadSnippet(
        "Item {\n"
        "    id: host\n"
        "    property var chosen: []\n"
        "    property alias page: page\n"
        "    Loader {\n"
        "        id: page\n"
        "        active: false\n"
        "        sourceComponent: Item {\n"
        "            property alias dialog: chooser\n"
        "            TarvelFileDialog {\n"
        "                id: chooser\n"
        "                kind: FileChooserFolder.Photos\n"
        "                title: qsTr(\"Choose photograph\")\n"
        "                nameFilters: [qsTr(\"Images (*.jpg *.jpeg *.png *.heic *.heif *.webp *.bmp *.gif *.tif *.tiff "
        "*.JPG *.JPEG *.PNG)\"), qsTr(\"All files (*)\")]\n"
        "                onAccepted: host.chosen = chooser.selectedFiles\n"
        "            }\n"
        "        }\n"
        "    }\n"
        "}\n");
    if (shownRoot)
        *shownRoot = root;
    QObject *page = root ? root->property("page").value<QObject *>() : nullptr;
    if (!page)
        return nullptr;
    page->setProperty("active", true);
    ui.settle();
    auto *item = page->property("item").value<QObject *>();
    return item ? item->property("dialog").value<QObject *>() : nullptr;
}

} // namespace

// The filter box shows a filter's name, which fits it; the patterns still
// pick what is listed.
TEST_F(FileChooserTest, FiltersAreShownByTheirNames)
{
    const struct {
        const char *filter;
        const char *name;
    } cases[] = {
        {"Images (*.jpg *.jpeg *.png *.heic *.heif *.webp *.JPG)", "Images"},
        {"PDF documents (*.pdf *.PDF)", "PDF documents"},
        {"*.csv", "*.csv"},
        {"(*.csv)", "(*.csv)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileChooserFolder::filterName(QString::fromUtf8(c.filter)), QString::fromUtf8(c.name)) << c.filter;
}

// The real chooser of the screens, opened offscreen: it opens in Pictures
// with the folder's first photograph highlighted and chosen, which a double
// click, Enter or Open hands back; so it is in a folder gone into.
TEST_F(FileChooserTest, TheScreensChooserOpensThereAndHandsBackTheHighlightedPhotograph)
{
    QFile photo(path("Bilder/north bed.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();

    ScreenHarness ui;
    QQuickItem *root = nullptr;
    QObject *dialog = photoChooser(ui, &root);
    ASSERT_TRUE(dialog) << ui.errors().toStdString();
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), url("Bilder"));

    enum Way { DoubleClick, Enter, OpenButton };
    for (const Way way : {DoubleClick, Enter, OpenButton}) {
        SCOPED_TRACE(way);
        root->setProperty("chosen", QVariantList());
        QMetaObject::invokeMethod(dialog, "open");
        QQuickItem *file = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            file = ui.findShown(QStringLiteral("fileDialogDelegate0"));
            return file && file->property("file").toUrl() == url("Bilder/north bed.jpg")
                   && file->property("highlighted").toBool();
        }, 10000)) << ui.warningText();
        ui.settle();
        if (way == DoubleClick)
            ui.saveScreenshot("file-chooser-photos");
        expectChosenRowStandsOut(ui);
        file = ui.findShown(QStringLiteral("fileDialogDelegate0")); // made anew while it settled, maybe
        ASSERT_TRUE(file);
        EXPECT_EQ(dialog->property("selectedFile").toUrl(), url("Bilder/north bed.jpg"));
        QQuickItem *openButton = buttonNamed(ui.view()->contentItem(), QStringLiteral("Open"));
        ASSERT_TRUE(openButton);
        EXPECT_TRUE(openButton->isEnabled());
        // The filter box shows the filter's name, all of it.
        QQuickItem *filterBox = shownOfType(ui.view()->contentItem(), "QQuickComboBox");
        ASSERT_TRUE(filterBox);
        EXPECT_EQ(filterBox->property("displayText").toString(), QStringLiteral("Images"));
        auto *shownText = filterBox->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(shownText);
        EXPECT_LE(shownText->property("contentWidth").toReal(), shownText->width());

        switch (way) {
        case DoubleClick:
            QTest::mouseDClick(ui.view(), Qt::LeftButton, {},
                               file->mapToScene(QPointF(file->width() / 2, file->height() / 2)).toPoint());
            break;
        case Enter:
            QTest::keyClick(ui.view(), Qt::Key_Return);
            break;
        case OpenButton:
            ui.click(openButton);
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !root->property("chosen").toList().isEmpty(); }, 5000));
        EXPECT_EQ(root->property("chosen").toList().value(0).toUrl(), url("Bilder/north bed.jpg"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 5000));
    }
    EXPECT_EQ(QSettings().value(FileChooserFolder::settingsKey(FileChooserFolder::Photos)).toString(),
              path("Bilder"));

    // A folder gone into shows its first photograph highlighted and chosen.
    QFile other(path("Site photos/west bed.jpg"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    root->setProperty("chosen", QVariantList());
    QMetaObject::invokeMethod(dialog, "open");
    QQuickItem *bar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = shownOfType(ui.view()->contentItem(), "QQuickFolderBreadcrumbBar")); },
                                5000));
    ui.settle();
    ui.click(bar->property("upButton").value<QQuickItem *>());
    const auto rowOf = [&](const QUrl &file) -> QQuickItem * {
        for (int index = 0; index < 8; ++index) {
            QQuickItem *row = ui.findShown(QStringLiteral("fileDialogDelegate%1").arg(index));
            if (row && row->property("file").toUrl() == file)
                return row;
        }
        return nullptr;
    };
    QQuickItem *folder = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (folder = rowOf(url("Site photos"))); }, 5000));
    ui.settle();
    folder = rowOf(url("Site photos")); // made anew while it settled, maybe
    ASSERT_TRUE(folder);
    QTest::mouseDClick(ui.view(), Qt::LeftButton, {},
                       folder->mapToScene(QPointF(folder->width() / 2, folder->height() / 2)).toPoint());
    QQuickItem *photoRow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        photoRow = rowOf(url("Site photos/west bed.jpg"));
        return photoRow && photoRow->property("highlighted").toBool();
    }, 5000));
    ui.settle();
    EXPECT_TRUE(buttonNamed(ui.view()->contentItem(), QStringLiteral("Open"))->isEnabled());
    QTest::keyClick(ui.view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->property("chosen").toList().isEmpty(); }, 5000));
    EXPECT_EQ(root->property("chosen").toList().value(0).toUrl(), url("Site photos/west bed.jpg"));
    EXPECT_EQ(ui.warningText(), "");
}

// At the first opening and the next, in both styles (the theme's palette
// applied anew, as the desktop's answer applies it after the start), the
// chosen row stands out from the list it is drawn on.
TEST_F(FileChooserTest, TheChosenRowStandsOutInBothStyles)
{
    QFile photo(path("Bilder/north bed.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    for (const Theme::ColorScheme scheme : {Theme::Light, Theme::Dark}) {
        const char *style = scheme == Theme::Dark ? "dark" : "light";
        SCOPED_TRACE(style);
        ScreenHarness ui;
        ui.theme()->setColorScheme(scheme == Theme::Dark ? Theme::Light : Theme::Dark);
        ui.theme()->setColorScheme(scheme);
        QObject *dialog = photoChooser(ui);
        ASSERT_TRUE(dialog) << ui.errors().toStdString();
        for (const int opening : {1, 2}) {
            SCOPED_TRACE(opening);
            QMetaObject::invokeMethod(dialog, "open");
            ASSERT_TRUE(QTest::qWaitFor([&] {
                QQuickItem *row = ui.findShown(QStringLiteral("fileDialogDelegate0"));
                return row && row->property("highlighted").toBool();
            }, 10000)) << ui.warningText();
            ui.settle();
            ui.saveScreenshot(QStringLiteral("file-chooser-chosen-row-%1-%2").arg(QLatin1String(style)).arg(opening));
            expectChosenRowStandsOut(ui);
            QMetaObject::invokeMethod(dialog, "close");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 5000));
        }
        EXPECT_EQ(ui.warningText(), "");
    }
}

// "Save a copy in" opens above the folder last saved in (Documents at
// first) with that folder chosen: Open saves the copy there, and so it does
// in a folder shown that holds no folder to choose.
TEST_F(FileChooserTest, SavingACopyOffersTheFolderItOpensAt)
{
    QTemporaryDir exports;
    const QString exported = exports.filePath(QStringLiteral("Pellard-Tarvel-7.csv"));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("name\n");
    file.close();

    ScreenHarness ui;
    QQuickItem *root = ui.loadSnippet(
        R"(Item {
               id: root
               required property url file
               ShareSheet { id: sheet; items: [root.file]; Component.onCompleted: Qt.callLater(sheet.open) }
           })",
        {{QStringLiteral("file"), QUrl::fromLocalFile(exported)}});
    ASSERT_TRUE(root) << ui.errors().toStdString();
    QQuickItem *saveCopy = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (saveCopy = ui.findShown(QStringLiteral("shareSaveCopy"))); }, 5000));
    ui.settle();
    const auto copiesSaved = [&] {
        return QDir(path("Dokumente")).entryList({QStringLiteral("*.csv")}, QDir::Files).size();
    };

    // Open takes the folder offered; Enter goes into it, which holds no
    // folder to choose, and Open then takes the folder shown.
    for (const bool enterFirst : {false, true}) {
        SCOPED_TRACE(enterFirst ? "Enter, then Open" : "Open");
        const auto saved = copiesSaved();
        ui.click(saveCopy);
        const auto chosenRow = [&]() -> QQuickItem * {
            for (int index = 0; index < 8; ++index) {
                QQuickItem *row = ui.findShown(QStringLiteral("folderDialogDelegate%1").arg(index));
                if (row && row->property("highlighted").toBool())
                    return row;
            }
            return nullptr;
        };
        // The list fills on its own thread: the row chosen while it loads
        // may be another before the folder opened at is chosen.
        const auto offered = [&] {
            QQuickItem *chosen = chosenRow();
            return chosen && chosen->property("file").toUrl() == url("Dokumente");
        };
        ASSERT_TRUE(QTest::qWaitFor(offered, 10000)) << ui.warningText();
        ui.settle();
        ASSERT_TRUE(offered());
        if (!enterFirst)
            ui.saveScreenshot("file-chooser-save-copy");
        if (enterFirst) {
            QTest::keyClick(ui.view(), Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.findShown(QStringLiteral("folderDialogDelegate0")); }, 5000));
            ui.settle();
        }
        QQuickItem *openButton = buttonNamed(ui.view()->contentItem(), QStringLiteral("Open"));
        ASSERT_TRUE(openButton);
        ASSERT_TRUE(openButton->isEnabled());
        ui.click(openButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return copiesSaved() == saved + 1; }, 5000));
    }
    EXPECT_EQ(QSettings().value(FileChooserFolder::settingsKey(FileChooserFolder::Documents)).toString(),
              path("Dokumente"));
    EXPECT_EQ(ui.warningText(), "");
}

} // namespace

/*
 * Runs a ShareController over files in temporary folders, with the copies checked by reading them
 * back from disk. Each test hands over its items first, since saving, opening and copying the path
 * all act on them, then reads the outcome from message() or error(). The opening test catches the
 * URL in a QObject of its own, whose Q_OBJECT macro is why the moc output is included at the end.
 */
#include "ui/share.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QUrl writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return QUrl::fromLocalFile(path);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(ShareSheet, SavesCopiesWithoutOverwriting)
{
    QTemporaryDir source, target;
    const QUrl report = writeFile(source.filePath(QStringLiteral("Pellard-Tarvel-1.csv")), "a,b\n");
    // The folder already holds this name with other bytes, so an overwrite would turn "kept" into
    // "a,b".
    writeFile(target.filePath(QStringLiteral("Pellard-Tarvel-1.csv")), "kept");

    ShareController share;
    share.setItems({report});
    EXPECT_EQ(share.fileNames(), QStringList{QStringLiteral("Pellard-Tarvel-1.csv")});
    ASSERT_TRUE(share.saveCopy(QUrl::fromLocalFile(target.path())));
    // The same item again: " 2" is now taken as well, so this copy must become " 3", numbered
    // before the extension.
    ASSERT_TRUE(share.saveCopy(QUrl::fromLocalFile(target.path())));
    EXPECT_TRUE(share.error().isEmpty());
    EXPECT_EQ(share.message(), QStringLiteral("Saved a copy in %1.").arg(QDir::toNativeSeparators(target.path())));
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("Pellard-Tarvel-1.csv"))), "kept");
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("Pellard-Tarvel-1 2.csv"))), "a,b\n");
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("Pellard-Tarvel-1 3.csv"))), "a,b\n");
}

TEST(ShareSheet, ReportsFailedSaves)
{
    QTemporaryDir target;
    ShareController share;
    // Nothing was written under this name, so the save fails at its source although the folder
    // exists.
    share.setItems({QUrl::fromLocalFile(target.filePath(QStringLiteral("gone.pdf")))});
    EXPECT_FALSE(share.saveCopy(QUrl::fromLocalFile(target.path())));
    EXPECT_TRUE(share.error().startsWith(QLatin1String("The copy could not be saved:")));
    // A folder that does not exist gets the request to choose one, not the copy error above.
    EXPECT_FALSE(share.saveCopy(QUrl::fromLocalFile(target.filePath(QStringLiteral("missing-folder")))));
    EXPECT_EQ(share.error(), QStringLiteral("Choose a folder to save the copy in."));
    EXPECT_FALSE(share.saveCopy(QUrl()));
    // New items start without an old outcome.
    share.setItems({});
    EXPECT_TRUE(share.error().isEmpty());
}

class Opener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST(ShareSheet, OpensWithTheDefaultApplicationAndCopiesThePath)
{
    QTemporaryDir folder;
    const QUrl file = writeFile(folder.filePath(QStringLiteral("summary.txt")), "support");
    ShareController share;
    share.setItems({file});

    Opener opener;
    // The handler holds for the whole process and calls the slot by its name, so "open" must match
    // it. It is unset before opener goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    EXPECT_TRUE(share.openWithDefaultApplication());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opener.opened, QList<QUrl>{file});

    share.copyPath();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(file.toLocalFile()));
    EXPECT_EQ(share.message(), QStringLiteral("Copied the file path."));
}

} // namespace

#include "share_test.moc"

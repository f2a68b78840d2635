// Every QML module the application loads at run time is installed: the
// modules its own QML files import, the modules those import in turn (their
// qmldir "import" and "depends" lines), the Controls style the application
// sets, and the modules Qt loads from C++ for its dialogs' Quick
// implementation. A module missing here fails a screen only when it first
// opens (a file chooser without Qt.labs.folderlistmodel ends the application).

#include "ui/appearance.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QQuickStyle>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Modules Qt loads from C++ rather than through an import line.
const QHash<QString, QStringList> loadedByQt = {
    // the dialogs drawn in QML where the platform offers none of its own
    {QStringLiteral("QtQuick.Dialogs"), {QStringLiteral("QtQuick.Dialogs.quickimpl")}},
};

// The folder of a module on the import paths; empty when it is not installed.
QString moduleFolder(const QString &name, const QStringList &importPaths)
{
    for (const QString &base : importPaths) {
        const QString folder = base + u'/' + QString(name).replace(u'.', u'/');
        if (QFile::exists(folder + QStringLiteral("/qmldir")))
            return folder;
    }
    return {};
}

// The modules qmlimportscanner finds imported by the QML files under `roots`
// (and, recursively, by the modules it resolves); each with its folder, or
// an empty one when unresolved.
QHash<QString, QString> scannedImports(const QStringList &roots, const QStringList &importPaths)
{
    QStringList arguments{QStringLiteral("-rootPath")};
    arguments << roots << QStringLiteral("-importPath") << importPaths;
    QProcess scanner;
    scanner.start(QStringLiteral(TARVEL_QMLIMPORTSCANNER), arguments);
    const bool finished = scanner.waitForFinished(60000);
    EXPECT_TRUE(finished && scanner.exitStatus() == QProcess::NormalExit && scanner.exitCode() == 0)
        << "qmlimportscanner failed: " << scanner.readAllStandardError().toStdString();
    const QJsonDocument output = QJsonDocument::fromJson(scanner.readAllStandardOutput());
    EXPECT_TRUE(output.isArray()) << "qmlimportscanner gave no list of imports";
    QHash<QString, QString> modules;
    for (const QJsonValue &entry : output.array()) {
        const QJsonObject object = entry.toObject();
        if (object.value(QLatin1String("type")).toString() == QLatin1String("module"))
            modules.insert(object.value(QLatin1String("name")).toString(),
                           object.value(QLatin1String("path")).toString());
    }
    return modules;
}

// The modules needed that no import path holds, from the QML files under
// `roots`, plus `alsoNeeded` (say, the Controls style), sorted.
QStringList missingModules(const QStringList &roots, const QStringList &importPaths, const QStringList &alsoNeeded)
{
    QSet<QString> missing, optional, required, done;
    QStringList pending = alsoNeeded;
    QStringList scanRoots = roots;
    while (!scanRoots.isEmpty()) {
        const QHash<QString, QString> found = scannedImports(scanRoots, importPaths);
        scanRoots.clear();
        for (auto module = found.begin(); module != found.end(); ++module)
            pending.append(module.key());
        while (!pending.isEmpty()) {
            const QString name = pending.takeFirst();
            if (done.contains(name))
                continue;
            done.insert(name);
            const QString folder = moduleFolder(name, importPaths);
            if (folder.isEmpty()) {
                missing.insert(name);
                continue;
            }
            QFile qmldir(folder + QStringLiteral("/qmldir"));
            if (!qmldir.open(QIODevice::ReadOnly))
                continue;
            for (const QString &line : QString::fromUtf8(qmldir.readAll()).split(u'\n')) {
                QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
                if (words.size() >= 3 && words[0] == QLatin1String("optional") && words[1] == QLatin1String("import")) {
                    optional.insert(words[2]);
                    continue;
                }
                if (words.size() >= 3 && words[0] == QLatin1String("default") && words[1] == QLatin1String("import"))
                    words.removeFirst();
                if (words.size() >= 2 && (words[0] == QLatin1String("import") || words[0] == QLatin1String("depends"))) {
                    required.insert(words[1]);
                    pending.append(words[1]);
                }
            }
            // Their QML files are scanned in the next round.
            for (const QString &loaded : loadedByQt.value(name)) {
                required.insert(loaded);
                if (const QString loadedFolder = moduleFolder(loaded, importPaths); !loadedFolder.isEmpty())
                    scanRoots.append(loadedFolder);
                else
                    missing.insert(loaded);
            }
        }
    }
    // Only a module nothing requires may be left out (another platform's style).
    for (const QString &name : std::as_const(optional))
        if (!required.contains(name))
            missing.remove(name);
    QStringList names(missing.begin(), missing.end());
    names.sort();
    return names;
}

} // namespace

TEST(QmlModules, EveryModuleTheApplicationLoadsIsInstalled)
{
    configureAppearance();
    const QStringList importPaths{QStringLiteral(TARVEL_QML_BUILD_DIR), QLibraryInfo::path(QLibraryInfo::QmlImportsPath)};
    const QStringList missing = missingModules({QStringLiteral(TARVEL_SOURCE_DIR "/src")}, importPaths,
                                               {QStringLiteral("QtQuick.Controls.") + QQuickStyle::name()});
    EXPECT_EQ(missing.join(u' ').toStdString(), "")
        << "install the Debian packages of these QML modules in scripts/install-deps";
}

// The check over a made-up tree of modules: what it reports missing.
TEST(QmlModules, TheCheckFindsEachWayAModuleGoesMissing)
{
    struct Case {
        const char *name;
        QHash<QString, QByteArray> files; // path below the import folder -> content
        QStringList missing;
    };
    const QByteArray app = "import Shop.Base\nItem {}\n";
    const Case cases[] = {
        {"all present", {{"Shop/Base/qmldir", "module Shop.Base\n"}}, {}},
        {"imported by the application", {}, {"Shop.Base"}},
        {"imported by a module's qmldir",
         {{"Shop/Base/qmldir", "module Shop.Base\nimport Shop.Gone auto\n"}}, {"Shop.Gone"}},
        {"a module's dependency", {{"Shop/Base/qmldir", "module Shop.Base\ndepends Shop.Gone\n"}}, {"Shop.Gone"}},
        {"imported by a QML file of a module",
         {{"Shop/Base/qmldir", "module Shop.Base\nPanel 1.0 Panel.qml\n"},
          {"Shop/Base/Panel.qml", "import Shop.Gone\nItem {}\n"}},
         {"Shop.Gone"}},
        {"an optional import of another platform",
         {{"Shop/Base/qmldir", "module Shop.Base\noptional import Shop.Elsewhere auto\n"}}, {}},
        {"the implementation Qt loads for the dialogs",
         {{"Shop/Base/qmldir", "module Shop.Base\nimport QtQuick.Dialogs\n"},
          {"QtQuick/Dialogs/qmldir", "module QtQuick.Dialogs\n"}},
         {"QtQuick.Dialogs.quickimpl"}},
        {"a module the dialogs' implementation imports",
         {{"Shop/Base/qmldir", "module Shop.Base\nimport QtQuick.Dialogs\n"},
          {"QtQuick/Dialogs/qmldir", "module QtQuick.Dialogs\n"},
          {"QtQuick/Dialogs/quickimpl/qmldir", "module QtQuick.Dialogs.quickimpl\n"},
          {"QtQuick/Dialogs/quickimpl/qml/FileDialog.qml", "import Shop.FolderList\nItem {}\n"}},
         {"Shop.FolderList"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("app"));
        QDir(root.path()).mkpath(QStringLiteral("imports"));
        QFile main(root.filePath(QStringLiteral("app/Main.qml")));
        ASSERT_TRUE(main.open(QIODevice::WriteOnly));
        main.write(app);
        main.close();
        for (auto file = c.files.begin(); file != c.files.end(); ++file) {
            const QString path = root.filePath(QStringLiteral("imports/") + file.key());
            QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.value());
        }
        EXPECT_EQ(missingModules({root.filePath(QStringLiteral("app"))}, {root.filePath(QStringLiteral("imports"))}, {}),
                  c.missing);
    }
}

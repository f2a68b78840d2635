/*
 * Looks up functions in libraries that are loaded by name on first use. A static table, guarded by
 * a mutex for the whole call, keeps each library that loaded, so later calls go straight to the
 * symbol lookup. The folders are tried in order and the first one that loads wins.
 */
#include "ui/on_demand_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <memory>

namespace {

// Where the libraries are: beside the installed program's library folder,
// else where the build puts them.
QStringList libraryFolders()
{
    QStringList folders;
    // The program's folder is known only once an application object exists; without one, only the
    // build folder is searched.
    if (QCoreApplication::instance())
        folders.append(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TARVEL_ON_DEMAND_INSTALLED)));
    folders.append(QStringLiteral(TARVEL_ON_DEMAND_BUILT));
    return folders;
}

} // namespace

QFunctionPointer onDemandFunction(const char *name, const char *function)
{
    static QMutex mutex;
    static QHash<QByteArray, QLibrary *> loaded; // never unloaded
    QMutexLocker lock(&mutex);
    QLibrary *&library = loaded[name];
    if (!library) {
        for (const QString &folder : libraryFolders()) {
            auto candidate = std::make_unique<QLibrary>(QDir(folder).filePath(QString::fromUtf8(name)));
            if (candidate->load()) {
                library = candidate.release();
                break;
            }
        }
        if (!library) {
            qWarning("The library %s could not be loaded from %s", name, qPrintable(libraryFolders().join(u", ")));
            // Takes out the null entry that loaded[name] inserted; a later call searches the
            // folders again.
            loaded.remove(name);
            return nullptr;
        }
    }
    return library->resolve(function);
}

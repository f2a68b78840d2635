#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Where a file chooser opens: photographs and pictures start in the user's
// Pictures folder, documents (PDF, CSV, plans) in Documents (the XDG user
// folders; the home folder when one is missing), and each kind of chooser
// then opens in the folder last chosen from, kept in the settings. Every
// chooser of the screens goes through this (TarvelFileDialog, the share
// sheet's folder chooser).
class FileChooserFolder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY folderChanged)
    Q_PROPERTY(QUrl folder READ folder NOTIFY folderChanged)
    // The folder above `folder` (itself at the top): a folder chooser opens
    // there with `folder` chosen, so it can be chosen as it is shown.
    Q_PROPERTY(QUrl parentFolder READ parentFolder NOTIFY folderChanged)

public:
    enum Kind { Photos, Documents };
    Q_ENUM(Kind)

    using QObject::QObject;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    // The folder the chooser opens in now.
    QUrl folder() const;
    QUrl parentFolder() const;
    // The first file (no folder) a chooser lists in `folder` under the first
    // of its name filters ("Images (*.jpg *.png)", or none for every file),
    // in the chooser's order: by name, case ignored. The chooser shows it
    // highlighted: chosen, Open takes it. Empty when there is none.
    Q_INVOKABLE static QUrl firstFile(const QUrl &folder, const QStringList &nameFilters);
    // Keeps the folder of the chosen files (or the chosen folder itself) as
    // the one this kind of chooser opens in next; anything but a local file
    // or folder is ignored.
    Q_INVOKABLE void remember(const QList<QUrl> &chosen);

    // The folder a kind starts in before anything was chosen.
    static QString startFolder(Kind kind);
    // The settings key of a kind's last folder.
    static QString settingsKey(Kind kind);

signals:
    void folderChanged();

private:
    Kind m_kind = Documents;
};

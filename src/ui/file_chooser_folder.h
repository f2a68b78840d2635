#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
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

public:
    enum Kind { Photos, Documents };
    Q_ENUM(Kind)

    using QObject::QObject;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    // The folder the chooser opens in now.
    QUrl folder() const;
    // The first file (no folder) a chooser lists in `folder` under the first
    // of its name filters ("Images (*.jpg *.png)", or none for every file),
    // in the chooser's order: by name, case ignored. The chooser shows it
    // highlighted: chosen, Open takes it. Empty when there is none.
    Q_INVOKABLE static QUrl firstFile(const QUrl &folder, const QStringList &nameFilters);
    // The name of a chooser's filter: "Images" for "Images (*.jpg *.png)";
    // a filter without patterns in brackets is its own name.
    static QString filterName(const QString &filter);
    // Readies the open file chooser `dialog`: its filter box shows each
    // filter by its name alone, which the box has room for (Qt's chooser
    // lists the patterns too, past the box's edge; the patterns still pick
    // the files listed), and each folder it goes into shows its first file
    // highlighted and chosen, so Open and Enter take it (Qt's chooser
    // highlights nothing there and leaves Open disabled). The chosen row
    // stands out from the list (chosenFileRowColor).
    Q_INVOKABLE void readyFileChooser(QObject *dialog);
    // Shows the open folder chooser `dialog` the folder above `folder`, with
    // `folder` chosen: Open then takes that folder (Qt's chooser offers only
    // the folders inside the one it shows; at the top of the file system it
    // shows `folder` itself). A folder shown without a folder in it to
    // choose is then chosen itself, so Open takes it rather than staying
    // disabled.
    Q_INVOKABLE void offerFolder(QObject *dialog);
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

private slots:
    // The filter box that sent it shows its chosen filter's name.
    void showChosenFilterName();
    // The offered folder's list highlights it once it lists it.
    void highlightOfferedFolder();
    // The file list that sent it highlights the first file of the folder it
    // lists, unless a file there is chosen.
    void highlightFirstFile();
    // The folder chooser that sent it, left with no folder chosen, chooses
    // the folder it shows.
    void chooseShownFolder();

private:
    Kind m_kind = Documents;
    void highlightFirstFileOf(QQuickItem *list);

    QUrl m_offeredFolder;
    QPointer<QQuickItem> m_offeredList; // the folder chooser's list, until it highlights the offered folder
    QPointer<QObject> m_fileChooser; // Qt's chooser readied last, and its filter box
    QPointer<QQuickItem> m_filterBox;
};

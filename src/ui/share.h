#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A file offered through the share sheet; its identity is its URL.
struct ShareFile {
    Q_GADGET
    QML_VALUE_TYPE(shareFile)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString id READ id)

public:
    QUrl url;

    QString id() const { return url.toString(); }
    bool operator==(const ShareFile &) const = default;
};

// The actions of the desktop share sheet over its items (file URLs): save a
// copy to a folder the user chose, open with the default application, copy
// the file path. Each action reports one sentence in `message` or `error`.
// Where the files go is the user's choice; nothing is shared on its own.
class ShareController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QUrl> items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QStringList fileNames READ fileNames NOTIFY itemsChanged)
    Q_PROPERTY(QString message READ message NOTIFY outcomeChanged)
    Q_PROPERTY(QString error READ error NOTIFY outcomeChanged)

public:
    using QObject::QObject;

    QList<QUrl> items() const { return m_items; }
    void setItems(const QList<QUrl> &items);
    QStringList fileNames() const;
    QString message() const { return m_message; }
    QString error() const { return m_error; }

    // Copies every item into `folder`; an existing file of the same name is
    // kept and the copy gets a numbered name ("report 2.csv").
    Q_INVOKABLE bool saveCopy(const QUrl &folder);
    Q_INVOKABLE bool openWithDefaultApplication();
    Q_INVOKABLE void copyPath();

    // The first name in `folder` not taken, from `fileName` numbered 2, 3, …
    static QString freeFileName(const QString &folder, const QString &fileName);

signals:
    void itemsChanged();
    void outcomeChanged();

private:
    void report(const QString &message, const QString &error);

    QList<QUrl> m_items;
    QString m_message;
    QString m_error;
};

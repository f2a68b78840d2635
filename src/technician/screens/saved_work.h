#pragma once

#include "ui/row_model.h"
#include "technician/screens/technician_screen.h"

#include <QStringList>

// The technician tab shell's chooser: the four tabs in order, titled by their
// names, and the status header's text.
class TechnicianTabsController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    enum Tab { Today, Diaries, Safety, More };
    Q_ENUM(Tab)

    using TechnicianScreen::TechnicianScreen;

    static QVariantList tabs() { return {Today, Diaries, Safety, More}; }
    // "Today", "Diaries", "Safety", "More".
    Q_INVOKABLE QString tabTitle(int tab) const { return titleOf(tab); }
    static QString titleOf(int tab);
    // The tab of a title; none for any other text.
    static std::optional<Tab> tabNamed(const QString &title);
    QString statusText() const;
};

// The saved-work panel: the downloaded access, the download, the commands the
// server has not confirmed with their states, the immediate sync and the
// two-step discard of a refused entry.
class TechnicianOfflineWorkController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accessLine READ accessLine NOTIFY changed)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(RowModel *entries READ entries CONSTANT)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(QString discardID READ discardID NOTIFY discardIDChanged)

public:
    explicit TechnicianOfflineWorkController(QObject *parent = nullptr);

    QString accessLine() const;
    bool canDownload() const;
    bool online() const;
    // Rows: key, title, stateLine, needsReview.
    RowModel *entries() const { return m_entries; }
    QString countLine() const;
    QString discardID() const { return m_discardID; }

    Q_INVOKABLE void download();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void requestDiscard(const QString &id);
    Q_INVOKABLE void cancelDiscard();
    Q_INVOKABLE void confirmDiscard();

    QCoro::Task<> downloadTask();
    QCoro::Task<> discardTask(QString id);

signals:
    void discardIDChanged();

protected:
    void workspaceUpdated() override;

private:
    void setDiscardID(const QString &id);
    RowModel *m_entries;
    QString m_discardID;
};

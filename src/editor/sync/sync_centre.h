#pragma once

#include "workspace/workspace_screen.h"
#include "editor/sync/sync_rows.h"
#include "foundation/storage/offline_records.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <optional>

class Workspace;
class TarvelSchema;
Q_MOC_INCLUDE("workspace/workspace.h")

// The Sync Centre: the connection, the downloaded sites and their access, the
// unconfirmed submissions newest first, the recently confirmed work and the
// stored work that cannot be read. Everything is read live from the workspace
// and every action is a workspace operation; the screen keeps no copy of the
// queue.
class SyncCentreController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SyncRows *sites READ sites CONSTANT)
    Q_PROPERTY(SyncRows *submissions READ submissions CONSTANT)
    Q_PROPERTY(SyncRows *confirmed READ confirmed CONSTANT)
    Q_PROPERTY(SyncRows *unreadable READ unreadable CONSTANT)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY changed)
    Q_PROPERTY(QString connectionSymbol READ connectionSymbol NOTIFY changed)
    Q_PROPERTY(bool flushing READ flushing NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(double transferProgress READ transferProgress NOTIFY changed)
    Q_PROPERTY(QString syncButtonText READ syncButtonText NOTIFY changed)
    Q_PROPERTY(QString submissionsHeading READ submissionsHeading NOTIFY changed)
    Q_PROPERTY(int retainedCount READ retainedCount NOTIFY changed)
    Q_PROPERTY(QString retainedText READ retainedText NOTIFY changed)
    Q_PROPERTY(bool allConfirmed READ allConfirmed NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString discard READ discard NOTIFY discardChanged)

public:
    explicit SyncCentreController(QObject *parent = nullptr);
    ~SyncCentreController() override;

    SyncRows *sites() const { return m_sites; }
    SyncRows *submissions() const { return m_submissions; }
    SyncRows *confirmed() const { return m_confirmed; }
    SyncRows *unreadable() const { return m_unreadable; }

    bool online() const;
    QString connectionText() const;
    QString connectionSymbol() const;
    bool flushing() const;
    bool downloading() const;
    double transferProgress() const;
    QString syncButtonText() const;
    QString submissionsHeading() const;
    int retainedCount() const { return m_retained; }
    QString retainedText() const;
    // No retained work and no visible unconfirmed submission.
    bool allConfirmed() const { return m_retained == 0 && m_submissions->rowCount() == 0; }
    // The workspace's message, unless it sends the member to this screen.
    QString message() const;
    // The id whose discard waits for confirmation; "" for none.
    QString discard() const { return m_discard; }

    // The rules the lists follow, on the workspace as it stands.
    static QString kindText(const TarvelSchema &schema, const QString &entity);
    // "Available until HH:mm · d MMM yyyy" (Perth time) while usable at `now`,
    // else the expired line.
    static QString accessText(const OfflineSite &site, const QDateTime &now);
    static QString plansText(const OfflineSite &site);
    static QString siteName(const OfflineSite &site);

    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void refreshDownload(const QString &siteID);
    Q_INVOKABLE void retry(const QString &id);
    Q_INVOKABLE void requestDiscard(const QString &id);
    Q_INVOKABLE void confirmDiscard();
    Q_INVOKABLE void cancelDiscard();

    QCoro::Task<void> refreshDownloadTask(QString siteID);

signals:
    void changed();
    void discardChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void rebuild();
    // The lists after a change of one submission alone: its row updated,
    // inserted or removed. False (nothing changed) where that change reaches
    // further, into the recently confirmed or the retained work: the lists
    // are then made again.
    bool updateRow(const QString &id);
    // The row of a visible unconfirmed submission: the one made before while
    // the submission is unchanged, else made anew.
    QVariantMap submissionRow(const Workspace &w, const LocalSubmission &s);

    // A row as made, with the submission it was made from and the last
    // rebuild that listed it.
    struct MadeRow {
        LocalSubmission submission;
        QVariantMap row;
        quint64 listed = 0;
    };

    SyncRows *m_sites;
    SyncRows *m_submissions;
    SyncRows *m_confirmed;
    SyncRows *m_unreadable;
    int m_retained = 0;
    QHash<QString, MadeRow> m_madeRows; // by submission id
    quint64 m_rebuilds = 0;
    // The submission the workspace announced as changed alone, until the
    // recordsChanged of that change.
    std::optional<QString> m_changedAlone;
    QString m_discard;
};

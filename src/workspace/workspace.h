#pragma once

#include "foundation/model/json.h"
#include "foundation/model/stored_record.h"
#include "foundation/model/workspace_user.h"
#include "foundation/schema/tarvel_schema.h"
#include "foundation/storage/offline_store.h"
#include "workspace/account_link.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class ConnectivityMonitor;
class DraftVault;
class TaskCancellation;

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

// What the workspace is built from. Every member left empty takes the
// application's own: the configured origin, the compiled-in record schema, the
// shared offline store, the shared device drafts, the system's reachability
// and the system clock.
struct WorkspaceEnvironment {
    // The configuration value "PellardAPIOrigin" as read (an invalid QVariant
    // when absent); none reads it from the settings and the environment.
    std::optional<QVariant> configuredOrigin;
    QString schemaPath;
    std::shared_ptr<OfflineStore> store;
    std::shared_ptr<DraftVault> drafts;
    // Owned by the workspace once given.
    ConnectivityMonitor *connectivity = nullptr;
    std::function<QDateTime()> clock;
};

// A record of a module of records as the workspace holds it: its text, and
// the texts the record queries go by, read once.
struct WorkspaceRecord {
    StoredRecord record;
    QString id; // "id" as text
    QString project; // "project_id" as text
};

// The state of a signed-in company member: session, synced company data, the
// downloaded sites and the queue of local submissions, with the rules that say
// what may be read and written. One instance lives on the main thread for the
// life of the application.
class Workspace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The company workspace is created by the application.")

    Q_PROPERTY(QJsonObject user READ userObject NOTIFY userChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QString selectedProject READ selectedProject WRITE selectSite NOTIFY selectedProjectChanged)
    Q_PROPERTY(int offlineSiteCount READ offlineSiteCount NOTIFY offlineSitesChanged)
    Q_PROPERTY(int submissionCount READ submissionCount NOTIFY submissionsChanged)
    Q_PROPERTY(bool cached READ cached NOTIFY cachedChanged)
    Q_PROPERTY(QDateTime offlineNow READ offlineNow NOTIFY offlineNowChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(bool flushing READ flushing NOTIFY flushingChanged)
    Q_PROPERTY(double transferProgress READ transferProgress NOTIFY transferProgressChanged)
    Q_PROPERTY(QString preferenceScope READ preferenceScope NOTIFY preferenceScopeChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QDateTime lastSync READ lastSync NOTIFY lastSyncChanged)
    Q_PROPERTY(QString originText READ originText CONSTANT)
    Q_PROPERTY(QVariant accountLink READ accountLinkValue WRITE setAccountLinkValue NOTIFY accountLinkChanged)
    Q_PROPERTY(QString revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(qint64 refreshFailures READ refreshFailures NOTIFY refreshFailuresChanged)
    Q_PROPERTY(int unconfirmedCount READ unconfirmedCount NOTIFY submissionsChanged)
    Q_PROPERTY(QVariantList unreadableSubmissions READ unreadableSubmissionList NOTIFY unreadableSubmissionsChanged)
    Q_PROPERTY(int unreadableSubmissionCount READ unreadableSubmissionCount NOTIFY unreadableSubmissionsChanged)

public:
    // Throws TarvelError when the record schema cannot be read or decoded: the
    // application cannot run without it.
    explicit Workspace(WorkspaceEnvironment environment = {}, QObject *parent = nullptr);
    ~Workspace() override;

    // --- State ---------------------------------------------------------------
    const TarvelSchema &schema() const { return m_schema; }
    APIClient *client() const { return m_client; }
    const std::optional<WorkspaceUser> &user() const { return m_user; }
    QJsonObject userObject() const;
    bool signedIn() const { return m_user.has_value(); }
    // The synced data, every module parsed: a big company's records take
    // several times the memory they are held in, so what needs one module
    // asks for that module.
    QJsonObject data() const;
    // A module of the synced data (a module of records as an array of them,
    // parsed); undefined when the data has no such module.
    Q_INVOKABLE QJsonValue module(const QString &name) const;
    bool hasModule(const QString &name) const { return m_modules.contains(name); }
    QString selectedProject() const { return m_selectedProject; }
    const QList<OfflineSite> &offlineSites() const { return m_offlineSites; }
    int offlineSiteCount() const { return int(m_offlineSites.size()); }
    const QList<LocalSubmission> &submissions() const { return m_submissions; }
    int submissionCount() const { return int(m_submissions.size()); }
    // The user's stored submissions that could not be read (damaged, or sealed
    // under a key that is gone), by id. They are never flushed and never in
    // submissions; discardSubmission removes one by its id.
    const QList<UnreadableRow> &unreadableSubmissions() const { return m_unreadableSubmissions; }
    int unreadableSubmissionCount() const { return int(m_unreadableSubmissions.size()); }
    // Each as {"id", "error"}.
    QVariantList unreadableSubmissionList() const;
    bool cached() const { return m_cached; }
    QDateTime offlineNow() const { return m_offlineNow; }
    bool downloading() const { return m_downloads > 0; }
    bool flushing() const { return m_flushing; }
    double transferProgress() const { return m_transferProgress; }
    QString preferenceScope() const { return m_preferenceScope; }
    bool starting() const { return m_starting; }
    bool refreshing() const { return m_refreshing; }
    bool online() const { return m_online; }
    // Empty when there is none.
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    // Whether the message sends the member to the Sync Centre, for work the
    // Sync Centre lists itself (it need not repeat it).
    bool messageLeadsToSyncCentre() const { return m_messageLeadsToSyncCentre; }
    // Invalid before the first successful sync.
    QDateTime lastSync() const { return m_lastSync; }
    QString originText() const { return m_originText; }
    const std::optional<AccountLink> &accountLink() const { return m_accountLink; }
    // Every assignment notifies, equal or not.
    void setAccountLink(const std::optional<AccountLink> &link);
    QVariant accountLinkValue() const;
    void setAccountLinkValue(const QVariant &value);
    QString revision() const { return m_revision; }
    qint64 generation() const { return m_generation; }
    bool loading() const { return m_loading; }
    qint64 refreshFailures() const { return m_refreshFailures; }

    // The clock every lease and sync time is read from.
    QDateTime now() const { return m_clock(); }
    // originText, "|", user id, "|", company id; empty while signed out.
    QString accountScope() const;

    // --- Local work and the selected site -------------------------------------
    // Reloads the downloaded sites and queued submissions of the signed-in user
    // from the device. Never throws; a failure goes to message.
    QCoro::Task<void> reloadLocalWork();
    // Selects a site ("" for all sites) and remembers it for the account.
    Q_INVOKABLE void selectSite(const QString &id);
    void rememberSelectedSite();
    // Restores the remembered site once per account.
    void restoreSelectedSite();

    // --- Refresh -------------------------------------------------------------
    // Probes the session when forced or signed out, syncs the module data (by
    // revision unless forced) and brings the device's offline state in line.
    // Never throws; a call during a run returns at once.
    QCoro::Task<void> refresh(bool force);
    Q_INVOKABLE void startRefresh(bool force = true);

    // --- Saving and the submission queue (workspace_queue.cpp, workspace_flush.cpp)
    // Site work ("save" of an offline entity) is queued on the device and
    // flushed; anything else is posted to "/api/data". Replies {"ok": true,
    // "result": {"id"}}, {"queued": true, "result": {"id": "local:" + key}} or
    // the service's own reply. corrects: the id of the queued submission the
    // saved work corrects; unless confirmed, it is marked, in the same store
    // write as the correction, as replaced by this correction, so that it
    // stays held (after a restart too) while the correction is on the device
    // or may have reached the service.
    QCoro::Task<JSONValue> save(QString entity, QString action, Record record, QString key, QString corrects = {});
    // Queues a photograph (JPEG bytes) under a usable download of its site.
    QCoro::Task<void> savePhoto(QByteArray photo, Record record, QString key);
    // The business date: the synced "today" unless cached, else the device's.
    Q_INVOKABLE QString today() const;
    // The module's records followed by the pending records of queued new work.
    QList<Record> recordsWithPending(const QString &module) const;
    // Submissions not yet confirmed ("Needs review" included).
    int unconfirmedCount() const;
    // Uploads the due submissions once, in creation order. Never throws; a
    // call while offline, signed out or during a run returns at once.
    QCoro::Task<void> flushSubmissions(std::shared_ptr<TaskCancellation> cancellation = {});

    // --- Sync Centre (workspace_sync_centre.cpp) -------------------------------
    // Makes a submission due again; never throws (failures go to message).
    // Refused, with its reason in message, for one held for a correction and
    // for an older change of a record whose newer change is confirmed.
    QCoro::Task<void> retrySubmission(QString id);
    // Removes a submission and its attachment; never throws. The id may also be
    // that of an unreadable submission, whose row alone is removed. A
    // correction that cannot have reached the service releases, in the same
    // store write, the original it held once no other correction holds it:
    // the original gets back the state and message it had before it was held.
    QCoro::Task<void> discardSubmission(QString id);
    // Queues a copy of a photograph linked to the record and, in the same
    // store write, holds the original for it as saving a correction does:
    // it needs review and is never sent while the copy is on the device or
    // may have reached the service.
    QCoro::Task<void> relinkPhotoSubmission(QString id, QString recordID, QString field);
    // Before a correction of a submission is opened: one still due to be sent
    // is marked "Needs review" (a correction replaces it), so that the flush
    // never sends it beside its correction, and keeps what it was for the
    // discard of its correction; one that already needs review is left as it
    // is. Throws when it is gone, confirmed or of uncertain outcome
    // meanwhile, and the store's error when it cannot be stored.
    QCoro::Task<void> holdForCorrection(QString id);
    // Whether the submission is held because a correction replaces it (a
    // record correction, or a photograph's relink): it is never sent, and
    // retrySubmission refuses it with its line.
    static bool isHeldForCorrection(const LocalSubmission &submission);
    // The correction opened for the submission closed. Unless a correction of
    // it was saved, a submission held for it is released: it stays "Needs
    // review" (nothing is sent by itself) with a line saying it is no longer
    // held and that Retry sends it as saved. Never throws; a store failure
    // goes to message.
    QCoro::Task<void> releaseFromCorrection(QString id);

    // --- Start, loops and company switch (workspace_start.cpp) -----------------
    // The launch start: restores the offline user and refreshes when a session
    // cookie is stored.
    QCoro::Task<void> start();
    // While held, a start that shows the stored offline user waits with its
    // refresh until the hold is released: the application draws its first
    // screen from what is stored before the first sync's reply competes with
    // it. Released at once when not held.
    void holdStartRefresh() { m_startRefreshHeld = true; }
    void releaseStartRefresh();
    // Waits for a period, or until cancelled.
    using Sleeper = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    // The period of the refresh loop: 30 s online, else max(failures, 1) x 15 s
    // up to 120 s.
    static std::chrono::milliseconds refreshPeriod(bool online, qint64 failures);
    // Refreshes after each period until cancelled. sleep: none for real time.
    QCoro::Task<void> runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation, Sleeper sleep = {});
    // Moves offlineNow on every second while cached, until cancelled.
    QCoro::Task<void> runOfflineClock(std::shared_ptr<TaskCancellation> cancellation, Sleeper sleep = {});
    // Discards every unconfirmed submission, newest first; false when a flush
    // runs, nobody is signed in or a discard fails (its text in message).
    QCoro::Task<bool> discardUnconfirmedWork();
    // Moves the session to another company, then resets. Throws the request's error.
    QCoro::Task<void> switchCompany(QString companyID);
    // Clears the account content once no refresh runs, then refreshes.
    QCoro::Task<void> resetForCompanySwitch(std::shared_ptr<TaskCancellation> cancellation = {});

    // Ends the member's session: drops every result in flight, forgets the
    // session and the offline-access marker, clears the state and tells the
    // service without waiting. Stored work stays on the device, locked to the
    // same user, company and server.
    QCoro::Task<void> signOut();
    void sendSignOutRequest(const QNetworkRequest &request);

    // --- Records and write permission ----------------------------------------
    // The module's records in array order: only those of usable downloads while
    // cached, and only those of the selected site (or of no site) when scoped.
    QList<Record> records(const QString &module, bool scoped) const;
    // The same records as held, none of them parsed.
    QList<WorkspaceRecord> storedRecords(const QString &module, bool scoped) const;
    // Those of the records whose field `key` reads as `text` (fieldText): only
    // they are parsed.
    QList<Record> recordsWhere(const QString &module, bool scoped, const QString &key, const QString &text) const;
    Q_INVOKABLE QJsonArray recordList(const QString &module, bool scoped) const;
    // The record with that id, or the pending record of an unconfirmed local
    // submission whose local id it is.
    std::optional<Record> record(const QString &module, const QString &id) const;
    Q_INVOKABLE QJsonObject findRecord(const QString &module, const QString &id) const;
    // The record of the newest submission on this device still to be sent
    // (neither confirmed nor "Needs review": a refused change is reviewed in
    // the Sync Centre, against the server's copy) that changes the module's
    // record with that server id, when the member may see it; none otherwise.
    std::optional<Record> pendingUpdate(const QString &module, const QString &id) const;
    // The record as the member last saved it: `record`, with the newest
    // change of it still to be sent from this device (pendingUpdate) laid
    // over it and marked "_pending".
    std::optional<Record> recordAsSaved(const QString &module, const QString &id) const;
    // The record with the values of a saved change of it laid over its own
    // (the change's "expected_updated_at" left out).
    static Record withSavedChange(Record record, const Record &change);
    bool isSubmissionVisible(const LocalSubmission &submission) const;
    Q_INVOKABLE QString displayValue(const QString &key, const QJsonValue &value) const;
    Q_INVOKABLE bool canWrite() const;
    Q_INVOKABLE bool canWriteModule(const QString &module) const;
    Q_INVOKABLE bool canWriteOffline(const QString &module, const QString &siteID) const;
    // Modules whose saves go through the local submission queue.
    static const QSet<QString> &offlineEntities();

    // --- Downloaded sites ----------------------------------------------------
    // Whether a download is usable, at offlineNow while cached, else now.
    Q_INVOKABLE bool hasUsableOfflineSite() const;
    // Fetches the site packet and every plan it lists and stores them.
    QCoro::Task<void> downloadSite(QString projectID);
    // Shows the merged data of the usable downloads (the cached view).
    void applyOfflineSites();
    // Renews the site's lease before queued work; tolerates a server or
    // transport failure when a usable download of the site exists.
    QCoro::Task<void> confirmSiteAccess(QString projectID);
    QCoro::Task<void> renewSiteAccess(QString projectID);
    // The bytes of a site plan: from the service online, from a usable download
    // offline.
    QCoro::Task<QByteArray> openSitePlan(QString planID);

signals:
    void userChanged();
    void dataChanged();
    void selectedProjectChanged();
    void offlineSitesChanged();
    void submissionsChanged();
    void cachedChanged();
    void offlineNowChanged();
    void downloadingChanged();
    void flushingChanged();
    void transferProgressChanged();
    void preferenceScopeChanged();
    void startingChanged();
    void startRefreshReleased();
    void refreshingChanged();
    void onlineChanged();
    void messageChanged();
    void lastSyncChanged();
    void accountLinkChanged();
    void revisionChanged();
    void generationChanged();
    void loadingChanged();
    void refreshFailuresChanged();
    void unreadableSubmissionsChanged();
    // One submission of the queue as held came, changed in its place or left,
    // and nothing else of the queue changed: emitted just before the
    // submissionsChanged and recordsChanged of that change, so a view of the
    // queue can update that submission's row alone.
    void submissionChanged(const QString &id);
    // Any change that can alter what the record queries answer (data, cached,
    // downloads, submissions, selected site, user, online).
    void recordsChanged();
    // A change of the record `id` of the module `entity` that this member made
    // on the version `from` ("expected_updated_at") was confirmed and made the
    // version `to`. Emitted before the member's stored drafts and the
    // confirmation itself are stored: an open form of the record that stood on
    // `from` now stands on `to` (moveOntoConfirmedVersion).
    void recordVersionMoved(const QString &entity, const QString &id, const QJsonValue &from, const QJsonValue &to);

private:
    friend struct WorkspaceTestAccess;

    // Observable setters: each notifies only on a real change, except where
    // noted in the class comment.
    void setUser(const std::optional<WorkspaceUser> &user);
    void setData(const QJsonObject &data);
    // A module of the data as it comes in: a module of records (an array of
    // objects) as each record's compact text, with the records parsed when
    // they came parsed; any other module as its value.
    struct IncomingModule {
        bool isRecords = false;
        QList<QByteArrayView> texts;
        QList<Record> parsed; // empty, or one for each text
        JSONValue value;
    };
    // A module given parsed, its records written as texts into `texts`.
    static void takeValue(IncomingModule &module, const JSONValue &value, QList<QByteArray> &texts);
    // The site remembered for an account scope, as read from the keychain
    // (none when nothing readable is remembered).
    struct StoredSelection {
        QString scope;
        std::optional<QString> id;
    };
    static StoredSelection readSelectedSite(const QString &scope);
    // The merged data of the downloads usable at a moment, as
    // applyOfflineSites shows it: the ids of the downloads it merges and its
    // modules, the records written as texts into `texts`.
    struct SiteData {
        QStringList usable;
        QList<QByteArray> texts;
        QMap<QString, IncomingModule> incoming;
        // The remembered site, read while the downloads were.
        std::optional<StoredSelection> selection;
    };
    static QStringList usableSiteIDs(const QList<OfflineSite> &sites, const QDateTime &at);
    static SiteData siteData(const QList<OfflineSite> &sites, const QDateTime &at);
    // Shows the usable downloads from `prepared` when it merges the ones
    // usable now, else from the downloads held.
    void applyOfflineSites(std::optional<SiteData> prepared);
    // restoreSelectedSite, from `read` when it was read for the account's scope.
    void restoreSelectedSite(const std::optional<StoredSelection> &read);
    // reloadLocalWork; with `prepare`, also the data of the downloads it
    // reads, merged on the store's thread as they are read (none when it
    // left the downloads held as they were).
    QCoro::Task<std::optional<SiteData>> loadLocalWork(bool prepare);
    // A module as held: its records, or its value.
    struct HeldModule {
        bool isRecords = false;
        QList<WorkspaceRecord> records;
        JSONValue value;
    };
    // The modules as `incoming` lists them, each record that is unchanged
    // (the same text, or JSON-equal under the same id) taken from those held,
    // so that it keeps sharing the text it was read into and what is derived
    // from it stays. Only the records of a new text are parsed; throws
    // TarvelError when one does not read as an object.
    QMap<QString, HeldModule> mergedModules(const QMap<QString, IncomingModule> &incoming);
    QList<WorkspaceRecord> mergedRecords(const QList<WorkspaceRecord> &held, const IncomingModule &next);
    // Whether the modules hold the very same records, or equal values.
    static bool sameModule(const HeldModule &a, const HeldModule &b);
    // Takes the modules, notifying when any differs from the held one.
    void setModules(QMap<QString, HeldModule> modules);
    // Both also replace the ids of the stored rows of their kind that could
    // not be read, which belong to the same user.
    void setOfflineSites(const QList<OfflineSite> &sites, const QStringList &unreadableIDs = {});
    void setSubmissions(const QList<LocalSubmission> &submissions, const QList<UnreadableRow> &unreadable = {});
    void setCached(bool cached);
    void setOfflineNow(const QDateTime &now);
    void setFlushing(bool flushing);
    // A message that sends the member to the Sync Centre.
    void setSyncCentreMessage(const QString &message);
    void setTransferProgress(double progress);
    void setPreferenceScope(const QString &scope);
    void setStarting(bool starting);
    void setRefreshing(bool refreshing);
    void setOnline(bool online);
    void setLastSync(const QDateTime &time);
    void setRevision(const QString &revision);
    void setLoading(bool loading);
    void setRefreshFailures(qint64 failures);
    void advanceGeneration();
    void beginDownload();
    void endDownload();

    void handlePathUpdate(bool satisfied);
    // A sync reply's body read, the records held telling where records that
    // did not change end; an empty body is an empty object.
    SyncResponse readSyncReply(const QByteArray &body) const;
    void applySyncResponse(const SyncResponse &sync);
    QCoro::Task<void> handleRefreshFailure(std::exception_ptr failure);
    void forgetAccountContent();
    QCoro::Task<void> dropUnlistedSites();

    // Calls visit(record) for each record records() would return, in order,
    // until visit returns false.
    void visitRecords(const QString &module, bool scoped, const std::function<bool(const Record &)> &visit) const;
    void visitStoredRecords(const QString &module, bool scoped,
                            const std::function<bool(const WorkspaceRecord &)> &visit) const;
    // Whether a module's record is shown while cached (only records of the
    // usable downloads `sites`, and records of no site), and at the chosen site
    // when `byScope`.
    bool isShown(const WorkspaceRecord &record, bool isProjects, const std::optional<QSet<QString>> &sites,
                 bool byScope) const;
    QSet<QString> usableSiteIDs(const QDateTime &at) const;
    const OfflineSite *usableSite(const QString &projectID, const QDateTime &at) const;
    // A new photograph submission under the usable download of its site;
    // throws when there is none the member may write to.
    LocalSubmission newPhotoSubmission(const Record &record, const QString &key, const WorkspaceUser &user) const;
    QCoro::Task<JSONValue> fetchSitePacket(const QString &projectID);
    void checkSitePacket(const OfflineSite &site, const QString &projectID) const;

    QString offlineMarkerAccount() const;

    // --- The queue as held (workspace_held_queue.cpp) ---------------------------
    // What this process writes to the stored queue is taken into the queue as
    // held, which so stays what a read of the store gives without the whole
    // queue being read and opened again: a stored submission replaces the one
    // of its id, or takes its place in the store's order (creation time, then
    // id); a discarded one leaves. Work written for an account since left is
    // not taken (that account's next read shows it). When the queue as held was
    // not read whole for this account (a failed read, or set by other means),
    // the write is followed by a read instead. The queue is read again only
    // where the store may have changed outside this process: a start, a
    // company switch, a refresh, a site download.
    //
    // keepHeld: the store keeps a row it already holds under the id (the first
    // storing of a new submission), so a held one stays as it is.
    QCoro::Task<void> followStored(LocalSubmission submission, WorkspaceUser user, bool keepHeld = false);
    QCoro::Task<void> followDiscarded(QString id, WorkspaceUser user);
    // The part of the store an account's queue is kept in (the workspace's
    // origin is fixed): its user and company.
    static QString queueScope(const WorkspaceUser &user);
    // Whether the queue as held was read whole from the store for the
    // signed-in account and nothing else replaced it since.
    bool holdsStoredQueue() const;

    QCoro::Task<bool> flushItem(LocalSubmission item, WorkspaceUser user, bool &confirmedAny);
    // Whether an earlier submission that changes the same record is still due:
    // the later one waits for it, so that the older values never land last.
    bool waitsForEarlierChange(const LocalSubmission &submission) const;
    // Stores the later queued changes of the confirmed one's record that were
    // made from the same version as it (upload::rebasedChange) with the
    // version its confirmation returned, so that the service, which checks
    // it, takes them after it. Store failures are left: such a change is
    // then refused and reviewed.
    QCoro::Task<void> rebaseLaterChanges(LocalSubmission confirmed, JSONValue version, WorkspaceUser user);
    // Once a change of a record was confirmed with the version `version`,
    // everything of this member that stood on the version the change replaced
    // moves onto it, so that the member's next save of the record lands and
    // only a change made by someone else meanwhile is refused: the later
    // queued changes (rebaseLaterChanges), the open forms (recordVersionMoved)
    // and the device drafts of the record (DraftVault::moveVersion: its
    // editor's, and a correction's of each of its other changes still on the
    // device), in that order. Each is stored before the caller stores the
    // confirmation: should the run end in between, the change is sent again,
    // the service answers as before, and what already moved is left as it
    // is. Store failures are left: such a save is then refused and reviewed,
    // and loses nothing.
    QCoro::Task<void> moveOntoConfirmedVersion(LocalSubmission confirmed, JSONValue version, WorkspaceUser user);
    QCoro::Task<void> storeQuietly(LocalSubmission submission, WorkspaceUser user);
    // The failure's text, or none when the submission was stored.
    QCoro::Task<std::optional<QString>> storeReporting(LocalSubmission submission, WorkspaceUser user);
    std::optional<QString> confirmedServerID(const QString &submissionID) const;
    const LocalSubmission *submission(const QString &id) const;
    // Keeps submissions that the Sync Centre changes away from every flush run
    // until the hold is released: it waits while a run works on one of them,
    // and a run that began before the release skips them.
    class FlushHold {
    public:
        FlushHold(Workspace *workspace, QStringList ids);
        FlushHold(const FlushHold &) = delete;
        FlushHold &operator=(const FlushHold &) = delete;
        ~FlushHold();

    private:
        QPointer<Workspace> m_workspace;
        QStringList m_ids;
    };
    QCoro::Task<std::unique_ptr<FlushHold>> holdFromFlush(QStringList ids);
    bool heldFromFlush(const QString &id) const;
    // What replaces a held original: a saved correction of its record, or a
    // copy of its photograph under another link (a relink).
    enum class Replacement { Correction, Relink };
    // What saving the replacement of that id does to the stored original:
    // unless confirmed, it is marked as replaced by it, with the line of the
    // kind of replacement.
    static OfflineStore::Amendment correctionSavedMark(const QString &correction, Replacement replacement);
    // What discarding a submission does to the stored originals it corrects.
    static OfflineStore::DiscardAmendment correctionDiscardedRelease();
    // Why the submission may not be retried; none when it may.
    std::optional<QString> retryRefusal(const LocalSubmission &submission) const;

    TarvelSchema m_schema;
    std::function<QDateTime()> m_clock;
    std::shared_ptr<OfflineStore> m_store;
    // The device drafts: the shared ones unless given.
    std::shared_ptr<DraftVault> m_drafts;
    ConnectivityMonitor *m_connectivity = nullptr;
    APIClient *m_client = nullptr;

    std::optional<WorkspaceUser> m_user;
    QMap<QString, HeldModule> m_modules;
    // Where each id's first record stands in its module of records, built on
    // the first lookup of the module after the data changed.
    mutable QHash<QString, QHash<QString, qsizetype>> m_recordIndex;
    // The parsed records of the modules that were read whole (records(),
    // recordList()), one for each held record: a record is parsed once, at
    // the first whole read after it changed. Modules never read whole keep
    // only their texts, and a module not read whole since its last change
    // drops its parsed records at the next (its readers are gone).
    struct ParsedModule {
        QList<Record> records;
        std::vector<bool> parsed;
        bool readSinceChange = true;
    };
    mutable QHash<QString, ParsedModule> m_parsedModules;
    // The module's held records, parsed; those not yet parsed are parsed
    // together.
    const QList<Record> &parsedRecords(const QString &module, const QList<WorkspaceRecord> &held) const;
    // Keeps the parsed records of the records the new modules keep.
    void carryParsedRecords(const QMap<QString, HeldModule> &modules);
    QSet<QString> m_projectTexts; // the "project_id" texts held, each once
    mutable qint64 m_todaySecond = 0; // the second m_todayText was worked out for
    mutable QString m_todayText;
    QString m_selectedProject;
    QList<OfflineSite> m_offlineSites;
    QList<LocalSubmission> m_submissions;
    QList<UnreadableRow> m_unreadableSubmissions;
    QStringList m_unreadableSiteIDs;
    bool m_cached = false;
    QDateTime m_offlineNow;
    int m_downloads = 0;
    bool m_flushing = false;
    double m_transferProgress = 0;
    QString m_preferenceScope;
    bool m_starting = true;
    bool m_startRefreshHeld = false;
    // The offline user the keychain holds for this origin, as this workspace
    // last read or wrote it: a refresh writes it only when the user differs.
    std::optional<WorkspaceUser> m_storedOfflineUser;
    bool m_refreshing = false;
    bool m_online = true;
    QString m_message;
    bool m_messageLeadsToSyncCentre = false;
    // The store's notice shown in message, kept there through the next
    // successful refresh (which clears the message), so that it is not gone
    // the moment it is given.
    QString m_storeNotice;
    QDateTime m_lastSync;
    QString m_originText;
    std::optional<AccountLink> m_accountLink;
    QString m_revision;
    qint64 m_generation = 0;
    bool m_loading = false;
    qint64 m_refreshFailures = 0;
    QString m_flushCurrent; // the submission the flush works on
    QHash<QString, int> m_centreHolds; // submissions the Sync Centre is changing
    QSet<QString> m_flushWithdrawn; // changed elsewhere during this run
    // The queueScope of the last whole read of the queue, while the queue as
    // held follows it.
    std::optional<QString> m_queueRead;
};

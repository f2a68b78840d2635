#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/mutation_ticket.h"
#include "foundation/storage/worker_offline_store.h"
#include "technician/store/worker_protocol.h"
#include "technician/store/worker_rules.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class TaskCancellation;

// What the technician workspace is built from. Every member left empty takes
// the application's own: the configured origin, the shared packet store, the
// system clock and real sleeps.
struct TechnicianEnvironment {
    // The configuration value "PellardAPIOrigin" as read (an invalid QVariant
    // when absent); none reads it from the settings and the environment.
    std::optional<QVariant> configuredOrigin;
    std::shared_ptr<WorkerOfflineStore> store;
    std::function<QDateTime()> clock;
    // Waits for the duration on the main thread's event loop.
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
};

// The state of a signed-in field worker: the worker session's client, the
// profile and the selected site's detail, the downloaded work packet with its
// queue of pending commands and field drafts, and the flags that keep its
// asynchronous operations apart. One instance lives on the main thread for the
// life of the application.
//
// Every setter announces a change only when the value differs (JSON values by
// json::equal, the client by identity), except offlinePacket, the two tickets
// and generation, which announce every write.
//
// Staleness: an operation that changes state after a wait records generation()
// when it starts and drops its result when the value has changed after the
// wait (a sign-out or a change of server happened meanwhile).
class TechnicianWorkspace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The technician workspace is created by the application.")

    Q_PROPERTY(QUrl origin READ origin NOTIFY originChanged)
    Q_PROPERTY(QString originText READ originText NOTIFY originChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    Q_PROPERTY(QJsonValue profile READ profileValue NOTIFY profileChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    Q_PROPERTY(QJsonValue siteData READ siteDataValue NOTIFY siteDataChanged)
    Q_PROPERTY(QString selectedSite READ selectedSite NOTIFY selectedSiteChanged)
    Q_PROPERTY(QUrl incomingLink READ incomingLink WRITE setIncomingLink NOTIFY incomingLinkChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool hasOfflinePacket READ hasOfflinePacket NOTIFY offlinePacketChanged)
    Q_PROPERTY(bool flushing READ flushing NOTIFY flushingChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool queueMutating READ queueMutating NOTIFY queueMutatingChanged)
    Q_PROPERTY(QDateTime profileExpiresAt READ profileExpiresAt NOTIFY profileExpiresAtChanged)
    Q_PROPERTY(QString lastFieldSave READ lastFieldSave WRITE setLastFieldSave NOTIFY lastFieldSaveChanged)
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY savedWorkChanged)
    Q_PROPERTY(bool offlineReady READ isOfflineReady NOTIFY offlinePacketChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY canDownloadChanged)

public:
    explicit TechnicianWorkspace(TechnicianEnvironment environment = {}, QObject *parent = nullptr);
    ~TechnicianWorkspace() override;

    // --- State (technician_workspace.cpp) ---------------------------------------
    APIClient *client() const { return m_client; }
    QUrl origin() const { return m_origin; }
    // The origin's absolute text: the scope of its keychain items and packets.
    QString originText() const { return m_origin.toString(); }
    bool starting() const { return m_starting; }
    const std::optional<JSONValue> &profile() const { return m_profile; }
    bool hasProfile() const { return m_profile.has_value(); }
    // Undefined while there is none.
    QJsonValue profileValue() const { return m_profile.value_or(QJsonValue(QJsonValue::Undefined)); }
    const std::optional<JSONValue> &siteData() const { return m_siteData; }
    QJsonValue siteDataValue() const { return m_siteData.value_or(QJsonValue(QJsonValue::Undefined)); }
    QString selectedSite() const { return m_selectedSite; }
    // Empty when there is none.
    QUrl incomingLink() const { return m_incomingLink; }
    void setIncomingLink(const QUrl &link);
    // The last failure's sentence (the error slot, named as the company
    // workspace's); empty when there is none.
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    bool online() const { return m_online; }
    const std::optional<WorkerOfflinePacket> &offlinePacket() const { return m_offlinePacket; }
    bool hasOfflinePacket() const { return m_offlinePacket.has_value(); }
    bool flushing() const { return m_flushing; }
    bool refreshing() const { return m_refreshing; }
    bool queueMutating() const { return m_queueMutating; }
    QDateTime profileExpiresAt() const { return m_profileExpiresAt; }
    QString lastFieldSave() const { return m_lastFieldSave; }
    void setLastFieldSave(const QString &text);
    qint64 generation() const { return m_revision; }
    const MutationTicket &ticket() const { return m_ticket; }
    const MutationTicket &photoTicket() const { return m_photoTicket; }

    // The clock every window and timestamp is read from.
    QDateTime now() const { return m_clock(); }

    // --- Server and session (technician_workspace.cpp) ---------------------------
    // Moves to another server: everything of the old one is dropped from memory
    // (it stays on the device). Throws the server-address rule's error, changing
    // nothing; the current origin changes nothing either.
    void useOrigin(const QString &originText);
    // Tells the service (its answer and any failure ignored), forgets the
    // session cookie and the active-packet marker and clears the worker state.
    // The packet files and their keys stay on the device.
    QCoro::Task<void> signOut();

    // --- Offline work packet (technician_packet.cpp) -----------------------------
    // Whether the packet in memory may be used for offline writes now: from 60 s
    // before receipt until, not including, its expiry, and writable.
    bool isOfflineReady() const;
    // "Needs review · N saved entries", "Waiting to sync · N saved entries",
    // "Connected" or "Offline · check saved work".
    QString statusText() const;
    // Builds the packet from the loaded profile and its grant, carries over the
    // queue, drafts and downloads of the account's stored packet, stores it and
    // adopts it. Throws TarvelError, the store's errors or CancelledError.
    QCoro::Task<void> downloadOfflineWork();
    // Stores the record as the device draft "<kind>:<id>" inside the packet,
    // downloading the packet first when there is none and the worker is online.
    // Waits up to 10 s for a running sync. Throws TarvelError, the download's
    // and the store's errors, or CancelledError.
    QCoro::Task<void> saveFieldDraft(QString kind, Record record,
                                     std::shared_ptr<TaskCancellation> cancellation = {});

    // --- Site detail and protected files (technician_site.cpp) -----------------------
    // Fetches the site's detail into siteData while the site is still the
    // selected one. Throws the request's or the decoding error.
    QCoro::Task<void> loadSite(QString siteID);
    // The bytes of a protected file of the site detail. Throws the request's error.
    QCoro::Task<QByteArray> fetchFile(QString fileReference);

    // --- Profile refresh (technician_refresh.cpp) -----------------------------------
    // Loads the worker profile, anchors the online grant (at most 12 hours) at
    // the device's clock, renews the account's packet and flushes it, and keeps
    // the selected site in line. Never throws: callers read profile, online and
    // error. A refused session or access (401, 403) clears the worker from
    // memory and removes the active-packet marker.
    QCoro::Task<void> refresh();
    // Removes the origin's active-packet marker, so that no launch opens the
    // packet it named (a new worker session has begun).
    void forgetActivePacket();

    // --- Worker links and sign-in (technician_links.cpp) -------------------------
    // The link when it is a worker link of the origin ("/worker", same scheme,
    // host and port, no user). Throws "Use a worker invitation or site link
    // from your company.".
    QUrl validateLink(const QString &text) const;
    // Selects a listed site of a site link while signed in; keeps a worker link
    // in incomingLink while signed out; ignores anything else.
    QCoro::Task<void> openLink(QUrl link);
    // Activates an invitation (its token read as the link router reads it) or
    // signs in from a site link, then loads the profile. Throws the request's
    // error, or the refresh's when no profile loads.
    QCoro::Task<void> activate(QString linkText, QString password);
    QCoro::Task<void> login(QString linkText, QString email, QString password);
    // Selects the working site and loads its detail; a failure goes to error.
    // A site outside the loaded profile's access (worker::inWorkingAccess)
    // leaves no working site.
    QCoro::Task<void> selectSite(QString siteID);
    // A sign-in request on the worker client (the sign-in screen's post of a
    // technician access, activation, site sign-in). Once it succeeds the
    // active-packet marker is removed, so that a launch never opens the packet
    // of the worker signed in before. Throws the request's error.
    QCoro::Task<APIReply> sendSignIn(QString path, QByteArray body, RequestHeaders headers);

    // --- Field commands, diaries and photographs (technician_commands.cpp) --------
    // Posts the command directly while online without a ready packet, else
    // queues it in the packet and flushes at once when online. Queueing (here,
    // for a diary and for a photograph) waits up to 10 s for a running sync. Throws
    // TarvelError (also "Saved on this device and needs review: …" when the
    // flush refused it), the store's errors or CancelledError. `key` is the
    // "Idempotency-Key" the screen's own ticket gave the command (and its id
    // when queued); without one the workspace's ticket gives it.
    QCoro::Task<void> submit(QString action, Record record, QString key = {});
    // Removes a command in "Needs review" from the queue.
    QCoro::Task<void> discardPending(QString id);
    // Queues the diary and its new photographs (at most six) and flushes them
    // when online.
    QCoro::Task<void> submitDiary(Record record, QList<Record> photos, Record draft);
    // A photograph of an issue, task or diary: uploaded directly or queued.
    QCoro::Task<void> savePhoto(QByteArray image, QString projectID, QString kind, QString targetID, QString caption);

    // --- Pending-command flush (technician_flush.cpp) -------------------------------
    // Replays the waiting commands in order with the worker headers; holds a
    // diary's photographs back until the diary is confirmed; reconciles device
    // drafts. Never throws: the outcome is in the packet, online and error.
    QCoro::Task<void> flushPending();

    // --- Field documents and site plans (technician_documents.cpp) ----------------
    // Downloads the documents and SWMS files of the selected site into the
    // packet (32 MiB per run and in all).
    QCoro::Task<void> downloadFieldDocuments();
    // A listed document's bytes: from the service, or from the packet inside
    // the downloaded access window when offline or unreachable.
    QCoro::Task<QByteArray> openFieldFile(QString key);
    // The plans of an assigned site; offline only inside the packet's window.
    QList<Record> sitePlans(const QString &siteID) const;
    Q_INVOKABLE QJsonArray sitePlanList(const QString &siteID) const;
    Q_INVOKABLE bool isPlanSaved(const QJsonObject &plan) const;
    QCoro::Task<QByteArray> openSitePlan(QString planID);
    QCoro::Task<void> downloadSitePlans(QString siteID);
    // Online and no refresh, flush or packet edit running: when the screens
    // enable their download buttons.
    bool canDownload() const;

    // --- Launch and loop (technician_start.cpp) --------------------------------------
    // Refreshes when a session cookie is stored; when the service could not be
    // reached (or failed with 5xx), opens the saved packet inside its window.
    QCoro::Task<void> start();
    // Every 15 s until cancelled: ends downloaded access that has expired
    // offline, and refreshes while a profile is loaded.
    QCoro::Task<void> runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation);

signals:
    void clientChanged();
    void originChanged();
    void startingChanged();
    void profileChanged();
    void siteDataChanged();
    void selectedSiteChanged();
    void incomingLinkChanged();
    void messageChanged();
    void onlineChanged();
    void offlinePacketChanged();
    void flushingChanged();
    void refreshingChanged();
    void queueMutatingChanged();
    void profileExpiresAtChanged();
    void lastFieldSaveChanged();
    void generationChanged();
    void ticketChanged();
    void photoTicketChanged();
    // The packet or online changed: what statusText reads.
    void savedWorkChanged();
    // online or one of the three flags changed: what canDownload reads.
    void canDownloadChanged();

private:
    friend struct TechnicianTestAccess;

    // Observable setters (see the class comment for when they announce).
    void setStarting(bool starting);
    void setProfile(const std::optional<JSONValue> &profile);
    void setSiteData(const std::optional<JSONValue> &siteData);
    void setSelectedSite(const QString &site);
    void setOnline(bool online);
    void setOfflinePacket(const std::optional<WorkerOfflinePacket> &packet);
    void setFlushing(bool flushing);
    void setRefreshing(bool refreshing);
    void setQueueMutating(bool mutating);
    void setProfileExpiresAt(const QDateTime &expiresAt);
    void setTicket(const MutationTicket &ticket);
    void setPhotoTicket(const MutationTicket &ticket);
    void advanceRevision();

    // --- Rules shared by the operations ------------------------------------------
    // Whether a refresh, a flush or a packet edit runs.
    bool syncBusy() const { return m_refreshing || m_flushing || m_queueMutating; }
    // Throws "Wait for the current sync to finish." while syncBusy().
    void requireIdle() const;
    // Throws CancelledError when the revision differs from the recorded one.
    void requireRevision(qint64 recorded) const;
    // Waits while syncBusy(), sleeping 0.1 s at a time at most `attempts`
    // times; throws CancelledError when the cancellation is given meanwhile.
    QCoro::Task<void> waitForIdle(int attempts, std::shared_ptr<TaskCancellation> cancellation);
    // The packet store and a stored packet written through it.
    std::shared_ptr<WorkerOfflineStore> store() const { return m_store; }

    // Sets queueMutating for as long as it lives (a packet edit), and clears it
    // on every way out, unless the workspace is gone.
    class PacketEdit {
    public:
        explicit PacketEdit(TechnicianWorkspace *workspace);
        ~PacketEdit();
        PacketEdit(const PacketEdit &) = delete;
        PacketEdit &operator=(const PacketEdit &) = delete;

    private:
        QPointer<TechnicianWorkspace> m_workspace;
    };

    APIClient *newClient(const QUrl &origin);

    // --- Helpers of the profile, queue and download operations ---------------------
    // Signs the worker out on the device after a refused session (the cookie
    // is forgotten when forgetSession) or refused access.
    void endSessionOnDevice(bool forgetSession);
    // Renews and stores the account's packet with the new profile and grant,
    // then flushes; false when the refresh must end (stale, session ended).
    QCoro::Task<bool> renewPacket(JSONValue profile, qint64 grantMilliseconds, qint64 revision);
    QCoro::Task<void> signInWith(QByteArray envelope);
    QCoro::Task<void> requireProfile();
    QString issueTicketKey(const JSONValue &payload);
    // Stores the packet and adopts it unless the revision changed meanwhile.
    QCoro::Task<void> storePacket(WorkerOfflinePacket packet, qint64 revision);
    // Stores the queued work, renews the ticket the key came from and, when
    // online, flushes with the packet edit held, then releases the edit and
    // refreshes. Throws "Saved on this device and needs review: …" when the
    // flush refused the entry of the key.
    QCoro::Task<void> commitQueued(WorkerOfflinePacket work, QString key, qint64 revision,
                                   std::optional<PacketEdit> &edit,
                                   void (TechnicianWorkspace::*renewTicket)(const MutationTicket &));
    bool planWindowOpen() const;
    std::optional<QByteArray> storedDownload(const QString &key) const;
    QCoro::Task<QByteArray> fetchFieldBytes(worker::Request request);
    struct FieldDownload {
        QString key;
        worker::Request request;
    };
    QCoro::Task<void> downloadIntoPacket(QList<FieldDownload> files, bool documentRun);
    static QCoro::Task<void> sleepCountingSuspend(std::chrono::milliseconds duration,
                                                  std::shared_ptr<TaskCancellation> cancellation);

    // What the last failed profile fetch was; none after a success.
    std::optional<worker::RefreshFailure> m_lastRefreshFailure;

    std::function<QDateTime()> m_clock;
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> m_sleep;
    std::shared_ptr<WorkerOfflineStore> m_store;

    APIClient *m_client = nullptr;
    QUrl m_origin;
    bool m_starting = true;
    std::optional<JSONValue> m_profile;
    std::optional<JSONValue> m_siteData;
    QString m_selectedSite;
    QUrl m_incomingLink;
    QString m_message;
    bool m_online = true;
    std::optional<WorkerOfflinePacket> m_offlinePacket;
    bool m_flushing = false;
    bool m_refreshing = false;
    bool m_queueMutating = false;
    QDateTime m_profileExpiresAt;
    QString m_lastFieldSave;
    qint64 m_revision = 0;
    MutationTicket m_ticket;
    MutationTicket m_photoTicket;
};

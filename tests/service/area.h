#pragma once

// What an area of the stand-in service (auth, sync, …) works with: the call it
// answers, its reply, and the route table it registers into. A new area is one
// file with a register…Area function, listed in registerAllAreas.

#include "standin_service.h"

#include <QHash>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <optional>

namespace standin {

class Store;
struct Session;

// One part of a multipart form body.
struct FormPart {
    QString name;
    QString filename;
    QString contentType;
    QByteArray content;
};

struct Call {
    QByteArray method;
    QString path; // decoded, without query
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QList<FormPart> parts; // of a multipart form body, which then leaves body empty

    QByteArray header(const QByteArray &name) const;
    std::optional<QString> cookie(const QString &name) const;
    // The body as a JSON object; refuses with 400 otherwise.
    QJsonObject jsonBody() const;
    // The first part of that name, or none.
    const FormPart *part(const QString &name) const;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    HeaderList headers;

    static Reply json(const QJsonObject &object, int status = 200);
    // {"error": text}, as the service words its failures.
    static Reply error(int status, const QString &text);
    static Reply empty(int status = 204);
};

// Thrown inside a handler to answer at once (a missing session, bad input).
struct Refusal {
    Reply reply;
};

// Handlers run one at a time, with the store to themselves.
using Handler = std::function<Reply(Store &store, const Call &call)>;

// The state an area keeps in a desk of its own rather than in the store, as
// one JSON object: a service that keeps its data between runs saves it with
// the store's after each request and gives it back at its next start.
struct KeptArea {
    std::function<QJsonObject()> save;
    std::function<void(const QJsonObject &saved)> restore;
};

class Routes {
public:
    void add(const QByteArray &method, const QString &path, Handler handler);
    // The handler registered for the route, or none; an area may wrap it.
    Handler handler(const QByteArray &method, const QString &path) const;
    // 404 for an unknown path, 405 for a known path with another method.
    Reply dispatch(Store &store, const Call &call) const;

    // A desk's own state, under a name of the area's: the desk gives it as
    // `QJsonObject save() const` and takes it back in `void restore(const QJsonObject &)`.
    template<typename Desk>
    void keep(const QString &area, const std::shared_ptr<Desk> &desk)
    {
        keep(area, KeptArea{[desk] { return desk->save(); }, [desk](const QJsonObject &saved) { desk->restore(saved); }});
    }
    void keep(const QString &area, KeptArea kept);
    // Every kept area's state, by name.
    QJsonObject savedAreas() const;
    // Gives each kept area its state from savedAreas(); an area missing there keeps its own.
    void restoreAreas(const QJsonObject &saved) const;

private:
    QHash<QString, QHash<QByteArray, Handler>> m_routes;
    QHash<QString, KeptArea> m_kept;
};

// A reply kept for an idempotency key, with what the key was first used for
// (the request's body or a fingerprint of it), so that a repeat of the same
// change gets the reply again and another change under the key is refused.
struct KeptReply {
    QByteArray request;
    Reply reply;
};

// Values as a kept area's state holds them: bytes as base64 text, a reply as
// {"status", "body", "content_type", "headers"}, a hash as an object by key.
// A value of the wrong kind restores as empty.
QJsonValue savedBytes(const QByteArray &bytes);
QByteArray restoredBytes(const QJsonValue &value);
QJsonValue savedReply(const Reply &reply);
Reply restoredReply(const QJsonValue &value);
QJsonValue savedKeptReply(const KeptReply &kept);
KeptReply restoredKeptReply(const QJsonValue &value);

template<typename T, typename Save>
QJsonObject savedHash(const QHash<QString, T> &hash, Save save)
{
    QJsonObject saved;
    for (auto it = hash.begin(); it != hash.end(); ++it)
        saved.insert(it.key(), save(it.value()));
    return saved;
}

template<typename T, typename Restore>
QHash<QString, T> restoredHash(const QJsonValue &saved, Restore restore)
{
    QHash<QString, T> hash;
    const QJsonObject object = saved.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        hash.insert(it.key(), restore(it.value()));
    return hash;
}

// Compresses a file reply (a plan, a document) when the request accepts gzip.
void compressFileReply(const HeaderList &requestHeaders, Reply &reply);

void registerAuthArea(Routes &routes);
void registerSignInArea(Routes &routes);
void registerAccountArea(Routes &routes);
void registerSyncArea(Routes &routes);
void registerOfflineArea(Routes &routes);
// The site of a lease the offline area issued to the company (offline.cpp);
// none for a lease it never issued, or issued to another company.
std::optional<QString> leaseSite(Store &store, const QString &companyID, const QString &leaseID);
void registerSiteMapsArea(Routes &routes);
void registerWorkerArea(Routes &routes);
void registerRecordsArea(Routes &routes);
// Stored photographs (photos.cpp); registered after the records area, whose
// photograph upload it wraps.
void registerPhotosArea(Routes &routes);
// A small JPEG landscape whose colours follow the photograph's id (photos.cpp).
QByteArray samplePicture(const QString &id);
void registerCompaniesArea(Routes &routes);
void registerCommercialArea(Routes &routes);
void registerAdministrationArea(Routes &routes);

// Company administration (admin.cpp): the member records, site access,
// settings and work categories of every company, seeded from the
// administration fixture at `path` when it exists; the changes of
// "/api/data" to "users", "settings" and "activity_categories" (none when the
// entity is another); the rename and creation of companies; and the member
// record of someone who joined a company.
void seedAdministration(Store &store, const QString &path);
std::optional<Reply> administrationDataChange(Store &store, const Session &session, const QString &entity,
                                              const QString &action, const QJsonObject &record);
Reply companyAdministration(Store &store, const Call &call, const QJsonObject &body);
void recordMembership(Store &store, const QString &memberID, const QString &companyID, const QString &role);
void registerReportsArea(Routes &routes);
void registerRecordActionsArea(Routes &routes);
// A one-page PDF whose page says `line` (record_actions.cpp).
QByteArray documentPDF(const QString &line);
// Safety management (safety.cpp): safety files, publications, document
// versions and permits, site attendance, roll calls and site alerts, seeded
// from the safety fixture at `path` when it exists.
void seedSafety(Store &store, const QString &path);
// A big company's years of data added to the sample company (scale.cpp):
// `tasks` tasks with diaries, timesheets, work areas, inspections and defects
// in proportion, generated the same way every time.
void seedScale(Store &store, int tasks);
void registerSafetyArea(Routes &routes);
// Company-side field work, SWMS and the technician document library (field_work.cpp).
void registerFieldWorkArea(Routes &routes);
// A worker's reads of a server diary: its photographs and safety documents
// (worker_diary.cpp); wraps routes of the worker and record-action areas.
void registerWorkerDiaryArea(Routes &routes);

inline void registerAllAreas(Routes &routes)
{
    registerAuthArea(routes);
    registerSignInArea(routes);
    registerAccountArea(routes);
    registerSyncArea(routes);
    registerOfflineArea(routes);
    registerSiteMapsArea(routes);
    registerWorkerArea(routes);
    registerRecordsArea(routes);
    registerPhotosArea(routes);
    registerCompaniesArea(routes);
    registerCommercialArea(routes);
    registerAdministrationArea(routes);
    registerReportsArea(routes);
    registerSafetyArea(routes);
    registerFieldWorkArea(routes);
    registerRecordActionsArea(routes);
    // Wraps GET routes only, the safety documents' among them, so after the record actions.
    registerWorkerDiaryArea(routes);
}

} // namespace standin

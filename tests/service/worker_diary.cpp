// What a field worker reads of a server diary: its photographs
// (GET "/api/worker/photo?diary=1&id=") and its safety documents
// (GET "/api/diary-safety?ref=…&worker=1" or "?attachment=…&worker=1"), both
// on the worker's session and only for diaries the worker's profile lists.
//
// The area wraps the worker area's photograph route and the record actions'
// safety document route: requests without the diary or worker mark go on to
// them unchanged.

#include "area.h"
#include "store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

// The worker's profile, as GET "/api/worker" answers it; refuses without a
// worker session.
QJsonObject workerProfile(const Handler &profile, Store &store, const Call &call)
{
    Call plain = call;
    plain.query = QUrlQuery();
    const Reply reply = profile(store, plain);
    if (reply.status != 200)
        throw Refusal{reply};
    return QJsonDocument::fromJson(reply.body).object();
}

QJsonArray visibleDiaries(const QJsonObject &profile)
{
    return profile.value(QLatin1String("field")).toObject().value(QLatin1String("diaries")).toArray();
}

// The review a diary carries: "safety_review", else its "safety_review_json" text.
QJsonObject reviewOf(const QJsonObject &diary)
{
    if (diary.contains(QLatin1String("safety_review")))
        return diary.value(QLatin1String("safety_review")).toObject();
    return QJsonDocument::fromJson(diary.value(QLatin1String("safety_review_json")).toString().toUtf8()).object();
}

Reply diaryPhoto(const Handler &profile, const Handler &photos, Store &store, const Call &call)
{
    if (!call.query.hasQueryItem(QStringLiteral("diary")))
        return photos(store, call);
    const QJsonObject worker = workerProfile(profile, store, call);
    const QString id = call.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (id.isEmpty())
        refuse(400, QStringLiteral("Name the photograph."));
    for (const QJsonValue &diary : visibleDiaries(worker))
        for (const QJsonValue &photo : diary.toObject().value(QLatin1String("photos")).toArray())
            if (text(photo.toObject().value(QLatin1String("id"))) == id)
                return {200, samplePicture(id), "image/jpeg", {}};
    // Photographs the worker sent with a diary are kept by the worker area.
    return photos(store, call);
}

Reply workerDiarySafety(const Handler &profile, const Handler &company, Store &store, const Call &call)
{
    if (!call.query.hasQueryItem(QStringLiteral("worker")))
        return company(store, call);
    const QJsonObject worker = workerProfile(profile, store, call);
    const bool byRef = call.query.hasQueryItem(QStringLiteral("ref"));
    const bool byAttachment = call.query.hasQueryItem(QStringLiteral("attachment"));
    if (byRef == byAttachment || call.query.queryItems().size() != 2
        || call.query.queryItemValue(QStringLiteral("worker")) != QLatin1String("1"))
        refuse(400, QStringLiteral("Name one safety document."));
    const QString wanted =
        call.query.queryItemValue(byRef ? QStringLiteral("ref") : QStringLiteral("attachment"), QUrl::FullyDecoded);
    if (wanted.isEmpty())
        refuse(400, QStringLiteral("Name one safety document."));
    if (byRef)
        for (const QJsonValue &option :
             worker.value(QLatin1String("field")).toObject().value(QLatin1String("diary_safety_options")).toArray())
            if (text(option.toObject().value(QLatin1String("ref"))) == wanted)
                return {200, documentPDF(option.toObject().value(QLatin1String("title")).toString()),
                        "application/pdf", {}};
    for (const QJsonValue &diary : visibleDiaries(worker)) {
        const QJsonObject review = reviewOf(diary.toObject());
        if (byRef) {
            for (const QJsonValue &version : review.value(QLatin1String("swms")).toArray())
                if (text(version.toObject().value(QLatin1String("ref"))) == wanted)
                    return {200, documentPDF(version.toObject().value(QLatin1String("title")).toString()),
                            "application/pdf", {}};
        } else {
            const QJsonObject attachment = review.value(QLatin1String("attachment")).toObject();
            if (text(attachment.value(QLatin1String("id"))) == wanted)
                return {200, documentPDF(attachment.value(QLatin1String("filename")).toString()), "application/pdf", {}};
        }
    }
    refuse(404, QStringLiteral("This safety document is not available."));
}

} // namespace

void registerWorkerDiaryArea(Routes &routes)
{
    const QString photoPath = QStringLiteral("/api/worker/photo");
    const QString safetyPath = QStringLiteral("/api/diary-safety");
    const Handler profile = routes.handler("GET", QStringLiteral("/api/worker"));
    const Handler photos = routes.handler("GET", photoPath);
    const Handler company = routes.handler("GET", safetyPath);
    routes.add("GET", photoPath, [profile, photos](Store &store, const Call &call) {
        return diaryPhoto(profile, photos, store, call);
    });
    routes.add("GET", safetyPath, [profile, company](Store &store, const Call &call) {
        return workerDiarySafety(profile, company, store, call);
    });
}

} // namespace standin

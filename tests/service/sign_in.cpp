// The sign-in of the company sign-in screen: a preview of the accesses an
// e-mail address and password open (company memberships and field-worker
// access), then the sign-in to one of them. A company access opens a company
// session; a field-worker access opens a worker session through the worker
// endpoint's own sign-in, on the worker's first site.

#include "area.h"
#include "store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

const QString wrongPasswordText = QStringLiteral("The email address or password is incorrect.");
const QString workerAccessPrefix = QStringLiteral("worker:");

QJsonObject choice(const QString &id, const QString &kind, const QString &company, const QString &role)
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("company"), company},
        {QStringLiteral("role"), role},
    };
}

// The field workers of the fixture whose e-mail address and password match.
QList<QJsonObject> matchingWorkers(const Store &store, const QString &email, const QString &password)
{
    QList<QJsonObject> found;
    for (const QJsonValue &value : store.fixture().value(QLatin1String("workers")).toArray()) {
        const QJsonObject worker = value.toObject();
        const QString workerPassword = worker.value(QLatin1String("password")).toString();
        if (!workerPassword.isEmpty() && workerPassword == password
            && worker.value(QLatin1String("email")).toString().compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            found.append(worker);
    }
    return found;
}

// POST {"email", "password", "preview": true} lists the accesses the pair
// opens; POST {"email", "password", "access_id"} opens one and sets the cookie.
Reply signIn(const Routes &routes, Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    const QString email = body.value(QLatin1String("email")).toString();
    const QString password = body.value(QLatin1String("password")).toString();
    const Member *member = store.memberByEmail(email);
    if (member && member->password != password)
        member = nullptr;
    const QList<QJsonObject> workers = matchingWorkers(store, email, password);
    if (!member && workers.isEmpty())
        return Reply::error(401, wrongPasswordText);

    if (body.value(QLatin1String("preview")).toBool()) {
        QJsonArray choices;
        if (member) {
            for (const Access &access : member->accesses) {
                const Company *company = store.company(access.companyID);
                choices.append(choice(access.id, QStringLiteral("company"), company ? company->name : QString(),
                                      access.role));
            }
        }
        for (const QJsonObject &worker : workers) {
            const Company *company = store.company(worker.value(QLatin1String("company_id")).toString());
            choices.append(choice(workerAccessPrefix + worker.value(QLatin1String("id")).toString(),
                                  QStringLiteral("technician"), company ? company->name : QString(),
                                  QStringLiteral("technician")));
        }
        return Reply::json({{QStringLiteral("choices"), choices}});
    }

    const QString accessID = body.value(QLatin1String("access_id")).toString();
    if (member) {
        for (const Access &access : member->accesses) {
            if (access.id != accessID)
                continue;
            const QString token = store.openSession(*member, access);
            Reply reply = Reply::json({{QStringLiteral("ok"), true}});
            reply.headers.append({"Set-Cookie", sessionCookie(sessionCookieName, token)});
            return reply;
        }
    }
    for (const QJsonObject &worker : workers) {
        if (workerAccessPrefix + worker.value(QLatin1String("id")).toString() != accessID)
            continue;
        const QJsonObject login{
            {QStringLiteral("action"), QStringLiteral("login")},
            {QStringLiteral("record"),
             QJsonObject{{QStringLiteral("email"), email},
                         {QStringLiteral("password"), password},
                         {QStringLiteral("site"), worker.value(QLatin1String("sites")).toArray().first()}}},
        };
        Call workerCall = call;
        workerCall.path = QStringLiteral("/api/worker");
        workerCall.body = QJsonDocument(login).toJson(QJsonDocument::Compact);
        return routes.dispatch(store, workerCall);
    }
    return Reply::error(400, QStringLiteral("Choose one of your company accesses."));
}

} // namespace

void registerSignInArea(Routes &routes)
{
    routes.add("POST", QStringLiteral("/api/sign-in"),
               [&routes](Store &store, const Call &call) { return signIn(routes, store, call); });
}

} // namespace standin

/*
 * Shared steps for the admin screens: sending a JSON request and reading its reply, building and
 * exporting invite links, listing employees to choose from, and tying a sign-out to one account. A
 * caller takes signedInAccount before a request and hands it to signOutAccount afterwards, so the
 * account is compared across the wait.
 */
#include "admin/admin_request.h"

#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"

#include <QUrl>

JSONValue decodeAdminReply(const QByteArray &body)
{
    // A successful reply may have no body; it is read as an empty object instead of being given to
    // the parser.
    if (body.isEmpty())
        return QJsonObject();
    return json::parse(body);
}

QCoro::Task<JSONValue> sendAdminRequest(APIClient *client, QString path, QString method, std::optional<JSONValue> body,
                                        std::optional<QString> companyID, std::optional<QString> idempotencyKey)
{
    // Thrown inside the coroutine, so the caller receives it on awaiting the task, like a failure
    // of the send itself.
    if (!client)
        throw TarvelError::message(QStringLiteral("Sign in to continue."));
    RequestHeaders headers;
    std::optional<QByteArray> bytes;
    if (body) {
        bytes = json::sortedChecked(*body);
        headers.contentType = QStringLiteral("application/json");
    }
    headers.companyID = std::move(companyID);
    headers.idempotencyKey = std::move(idempotencyKey);
    const APIReply reply = co_await client->send(std::move(path), std::move(method), std::move(bytes), std::move(headers));
    co_return decodeAdminReply(reply.body);
}

QString inviteLink(const QString &origin, const QString &kind, const QString &token)
{
    qsizetype start = 0;
    // Slashes are trimmed at both ends so the join has just one: "host//" with token "t" gives
    // "host/worker#invite=t" for a technician and "host/#invite=t" for other kinds.
    qsizetype end = origin.size();
    while (start < end && origin.at(start) == u'/')
        ++start;
    while (end > start && origin.at(end - 1) == u'/')
        --end;
    return origin.mid(start, end - start) + (kind == u"technician" ? QStringLiteral("/worker") : QStringLiteral("/"))
        + QStringLiteral("#invite=") + token;
}

QUrl writeLinkFile(const QString &link)
{
    return writeExportFile(link.toUtf8() + '\n', QStringLiteral("txt"));
}

void shareLink(const QString &link, QUrl &file, const std::function<void()> &changed)
{
    if (link.isEmpty())
        return;
    // The earlier file is removed before its URL is overwritten, as the URL is what locates it. An
    // empty link leaves both untouched.
    if (removeExportFile(file))
        changed();
    file = writeLinkFile(link);
    changed();
}

QVariantList employeeChoices(const Workspace *workspace, const QString &none, bool demoSuffix)
{
    // The "none" entry comes first with an empty id, and is the whole list when there is no
    // workspace.
    QVariantList choices{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("title"), none}}};
    if (!workspace)
        return choices;
    for (const Record &employee : workspace->records(QStringLiteral("employees"), false)) {
        QString title = recordTitle(employee);
        if (demoSuffix && fieldNumber(employee, QStringLiteral("demo")) == 1)
            title += QStringLiteral(" · Demo");
        choices.append(QVariantMap{{QStringLiteral("id"), recordID(employee)}, {QStringLiteral("title"), title}});
    }
    return choices;
}

std::optional<QString> signedInAccount(const Workspace *workspace)
{
    if (workspace && workspace->user())
        return workspace->user()->id;
    return std::nullopt;
}

QString signedInRole(const Workspace *workspace)
{
    return workspace && workspace->user() ? workspace->user()->role : QString();
}

QCoro::Task<void> signOutAccount(QPointer<Workspace> workspace, std::optional<QString> account)
{
    // If another account has signed in since `account` was read, its session is kept. With no
    // `account` given, whoever is signed in is signed out.
    if (workspace && (!workspace->user() || !account || workspace->user()->id == *account))
        co_await workspace->signOut();
}

#pragma once

#include "foundation/model/json.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

class APIClient;

// The body of a reply to a company administration request: an empty body is an
// empty object; anything else must be JSON. Throws TarvelError with the JSON
// reader's description otherwise.
JSONValue decodeAdminReply(const QByteArray &body);

// Sends one request of the administration screens through the company client:
// a JSON body (sorted keys, "application/json") when given, "X-Company-ID" and
// "Idempotency-Key" only when given. Returns the decoded reply; throws the
// client's TarvelError, or the decoding error.
QCoro::Task<JSONValue> sendAdminRequest(APIClient *client, QString path, QString method,
                                        std::optional<JSONValue> body = std::nullopt,
                                        std::optional<QString> companyID = std::nullopt,
                                        std::optional<QString> idempotencyKey = std::nullopt);

// The signed-in account when a request about the member's own account is sent
// (its id), or none when nobody is signed in.
std::optional<QString> signedInAccount(const Workspace *workspace);

// The signed-in member's role; empty when nobody is signed in.
QString signedInRole(const Workspace *workspace);

// Ends the session of the account that asked (see signedInAccount) once the
// service has changed that account: someone else who signed in meanwhile
// stays signed in.
QCoro::Task<void> signOutAccount(QPointer<Workspace> workspace, std::optional<QString> account);

// The private invitation link: the origin without leading or trailing "/",
// "/worker" for a field worker ("technician", exactly) or "/" for anyone else,
// then "#invite=" and the token.
QString inviteLink(const QString &origin, const QString &kind, const QString &token);

// Writes a private link into a text file for the share sheet and returns its
// URL; throws TarvelError when the file cannot be written.
QUrl writeLinkFile(const QString &link);

// Offers a private link to the share sheet: the link file before (in `file`,
// if any) removed, a new one written there; `changed` runs after each change
// of `file`. Nothing for an empty link. Throws TarvelError when the new file
// cannot be written.
void shareLink(const QString &link, QUrl &file, const std::function<void()> &changed);

// The employee menu of the access forms: `none` (no crew record) first, then
// each "employees" record's id text and title, with " · Demo" added when
// `demoSuffix` is set and the record's "demo" is 1.
QVariantList employeeChoices(const Workspace *workspace, const QString &none, bool demoSuffix);

// Connects the workspace's signals that change what the member may see and do
// (user, records, connection, cached view) to `changed` of `receiver`;
// nothing without a workspace.
template<typename Receiver, typename Slot>
void followAccess(Workspace *workspace, Receiver *receiver, Slot changed)
{
    if (!workspace)
        return;
    for (auto signal : {&Workspace::userChanged, &Workspace::recordsChanged, &Workspace::onlineChanged,
                        &Workspace::cachedChanged})
        QObject::connect(workspace, signal, receiver, changed);
}

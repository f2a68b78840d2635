/*
 * Builds and sends the safety screens' changes and checks what comes back. Each post takes its
 * headers from the signed-in member, awaits the workspace's client and hands the reply to one
 * shared check. The caller then passes its action to the closing step, which refreshes the
 * workspace before reporting success.
 */
#include "safety_request.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "ui/screen_controller.h"
#include "workspace/submission_upload.h"
#include "workspace/workspace.h"

#include <algorithm>

namespace safetyrequest {

namespace {

RequestHeaders headersFor(Workspace *workspace, const QString &contentType, const QString &key)
{
    // Runs before anything is sent, so the user can be dereferenced below and a signed-out member
    // gets a message rather than a request.
    if (!workspace || !workspace->client() || !workspace->user())
        throw TarvelError::message(QStringLiteral("Sign in to continue."));
    RequestHeaders headers;
    headers.contentType = contentType;
    headers.companyID = workspace->user()->company_id;
    headers.idempotencyKey = key;
    return headers;
}

} // namespace

void acceptReply(const QByteArray &body, Reply rule)
{
    // An empty body passes only under EmptyOrJson; under JsonOnly it goes on to the parser like
    // any other text.
    if (rule == Reply::EmptyOrJson && body.isEmpty())
        return;
    json::parse(body);
}

QCoro::Task<void> postJSON(Workspace *workspace, QString path, Record body, QString key, Reply rule)
{
    const RequestHeaders headers = headersFor(workspace, QStringLiteral("application/json"), key);
    const QByteArray bytes = json::sortedChecked(JSONValue(body));
    const APIReply reply = co_await workspace->client()->send(path, QStringLiteral("POST"), bytes, headers);
    acceptReply(reply.body, rule);
}

QByteArray multipartForm(const QString &boundary, QList<QPair<QString, QString>> fields, const QString &fileName,
                         const QString &contentType, const QByteArray &file)
{
    // The list is a copy, so the caller's order is untouched; fields sharing a name keep their
    // given order.
    std::stable_sort(fields.begin(), fields.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const QByteArray dashes = "--" + boundary.toUtf8();
    QByteArray form;
    // Room for 256 bytes of text per part: three fields and the file reserve the file size plus
    // 1024. Longer values still fit, since appending grows the array.
    form.reserve(file.size() + 256 * (fields.size() + 1));
    for (const auto &[name, value] : fields) {
        form += dashes + "\r\nContent-Disposition: form-data; name=\"" + upload::headerSafe(name).toUtf8()
                + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    }
    form += dashes + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
            + upload::headerSafe(fileName).toUtf8() + "\"\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n";
    form += file;
    form += "\r\n" + dashes + "--\r\n";
    return form;
}

QCoro::Task<void> postForm(Workspace *workspace, QString path, QString boundary, QByteArray form, QString key)
{
    const RequestHeaders headers
        = headersFor(workspace, QStringLiteral("multipart/form-data; boundary=") + boundary, key);
    const APIReply reply = co_await workspace->client()->send(path, QStringLiteral("POST"), form, headers);
    acceptReply(reply.body, Reply::JsonOnly);
}

QCoro::Task<void> finishChange(ScreenAction &action, Workspace *workspace, std::function<void()> after)
{
    // Tested before the callback, which edits the form, and again after the refresh, because the
    // screen can move on during either wait.
    if (action.stale())
        co_return;
    if (after)
        after();
    co_await workspace->refresh(true);
    if (action.stale())
        co_return;
    action.succeed();
}

} // namespace safetyrequest

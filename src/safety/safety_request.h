#pragma once

#include "foundation/model/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class ScreenAction;
class ScreenController;
class Workspace;

// The requests through which the safety screens change the workspace service.
namespace safetyrequest {

// What a change's reply must be: a JSON document, or also nothing at all.
enum class Reply { JsonOnly, EmptyOrJson };

// Checks a reply body; throws TarvelError with the decoder's words when it is
// not acceptable.
void acceptReply(const QByteArray &body, Reply rule);

// POSTs the body (JSON, keys sorted) to the path through the workspace's
// client, with the signed-in member's company and the key; throws TarvelError
// on a failed request or an unacceptable reply.
QCoro::Task<void> postJSON(Workspace *workspace, QString path, Record body, QString key, Reply rule);

// The multipart form of an upload: the text fields in ascending order of
// name, then the one file part ("file", with the file name cleared of double
// quotes, CR and LF, and the content type), then the close.
QByteArray multipartForm(const QString &boundary, QList<QPair<QString, QString>> fields, const QString &fileName,
                         const QString &contentType, const QByteArray &file);

// POSTs a multipart form; the reply must be JSON.
QCoro::Task<void> postForm(Workspace *workspace, QString path, QString boundary, QByteArray form, QString key);

// The end every safety change shares once its request has gone: unless the
// screen moved on, `after` (the screen's own note of the success), a forced
// refresh of the workspace and the action's success. The screen's ticket
// stays, so the same change sent again is a repeat. Throws what the refresh
// throws.
QCoro::Task<void> finishChange(ScreenAction &action, Workspace *workspace, std::function<void()> after);

} // namespace safetyrequest

// The selected site's detail and the protected files it names: always fetched
// from the service, never kept on the device.

#include "technician_workspace.h"

#include "foundation/transport/api_client.h"
#include "technician/store/worker_protocol.h"

QCoro::Task<void> TechnicianWorkspace::loadSite(QString siteID)
{
    QPointer<TechnicianWorkspace> self(this);
    const worker::Request request = worker::siteDetailFetch(siteID);
    const APIReply reply
        = co_await m_client->send(request.path, request.method, request.body, request.headers, Transfer::SyncBulk);
    const JSONValue detail = worker::decodeReply(reply.body);
    // A reply for a site that is no longer selected is dropped: the last
    // choice wins whatever order the replies arrive in.
    if (self && m_selectedSite == siteID)
        setSiteData(detail);
}

QCoro::Task<QByteArray> TechnicianWorkspace::fetchFile(QString fileReference)
{
    const worker::Request request = worker::protectedFileFetch(fileReference);
    const APIReply reply = co_await m_client->send(request.path, request.method, request.body, request.headers);
    co_return reply.body;
}

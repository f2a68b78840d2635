/*
 * Stands in for the technician workspace with tasks that finish at once, sign-in calls that throw,
 * and a stored incoming link as its one piece of state.
 */
#include "app/unavailable_technician.h"

#include "foundation/model/tarvel_error.h"

QCoro::Task<> UnavailableTechnician::start()
{
    co_return;
}

QCoro::Task<> UnavailableTechnician::runRefreshLoop(std::shared_ptr<TaskCancellation>)
{
    co_return;
}

QCoro::Task<> UnavailableTechnician::openLink(QUrl link)
{
    setIncomingLink(link);
    co_return;
}

void UnavailableTechnician::useOrigin(const QString &origin)
{
    // Checks the origin without keeping it.
    APIClient::validateOrigin(origin);
}

QCoro::Task<APIReply> UnavailableTechnician::post(QString, QByteArray, RequestHeaders)
{
    throw TarvelError::message(unavailableText);
    // Not reached, but a co_return makes this function a coroutine, so the error arrives when the
    // task is awaited and not at the call.
    co_return {};
}

QCoro::Task<> UnavailableTechnician::refresh()
{
    co_return;
}

void UnavailableTechnician::setIncomingLink(const QUrl &link)
{
    if (link == m_incomingLink)
        return;
    m_incomingLink = link;
    emit incomingLinkChanged();
}

QCoro::Task<> UnavailableTechnician::activate(QString, QString)
{
    throw TarvelError::message(unavailableText);
    co_return;
}

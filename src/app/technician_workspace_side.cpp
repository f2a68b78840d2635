/*
 * Forwards the shell's technician calls to the workspace it owns and repeats three of the
 * workspace's signals as its own. Apart from that ownership it keeps no state, so getters read the
 * workspace at the moment of the call.
 */
#include "app/technician_workspace_side.h"

#include "foundation/transport/api_client.h"
#include "technician/store/technician_workspace.h"

// Takes ownership of the workspace, which must not be null: the connections here and the
// forwarding methods use it unchecked.
TechnicianWorkspaceSide::TechnicianWorkspaceSide(std::unique_ptr<TechnicianWorkspace> workspace, QObject *parent)
    : TechnicianSide(parent), m_workspace(std::move(workspace))
{
    // A plain pointer for connect; m_workspace stays the owner. Signals are joined directly to
    // signals, so listeners need to know TechnicianSide alone.
    TechnicianWorkspace *w = m_workspace.get();
    connect(w, &TechnicianWorkspace::startingChanged, this, &TechnicianSide::startingChanged);
    connect(w, &TechnicianWorkspace::profileChanged, this, &TechnicianSide::profileChanged);
    connect(w, &TechnicianWorkspace::incomingLinkChanged, this, &TechnicianSide::incomingLinkChanged);
}

// Defined here, where TechnicianWorkspace is a complete type, as the unique_ptr's deleter
// requires.
TechnicianWorkspaceSide::~TechnicianWorkspaceSide() = default;

bool TechnicianWorkspaceSide::starting() const
{
    return m_workspace->starting();
}

bool TechnicianWorkspaceSide::hasProfile() const
{
    return m_workspace->hasProfile();
}

QCoro::Task<> TechnicianWorkspaceSide::start()
{
    // Hands back the workspace's own task; this function is not a coroutine and adds no step of
    // its own.
    return m_workspace->start();
}

QCoro::Task<> TechnicianWorkspaceSide::runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation)
{
    return m_workspace->runRefreshLoop(std::move(cancellation));
}

QCoro::Task<> TechnicianWorkspaceSide::openLink(QUrl link)
{
    return m_workspace->openLink(std::move(link));
}

void TechnicianWorkspaceSide::useOrigin(const QString &origin)
{
    m_workspace->useOrigin(origin);
}

QCoro::Task<APIReply> TechnicianWorkspaceSide::post(QString path, QByteArray body, RequestHeaders headers)
{
    // A sign-in: the workspace makes sure no launch opens the packet of the
    // worker signed in before.
    return m_workspace->sendSignIn(std::move(path), std::move(body), std::move(headers));
}

QCoro::Task<> TechnicianWorkspaceSide::refresh()
{
    return m_workspace->refresh();
}

QString TechnicianWorkspaceSide::message() const
{
    return m_workspace->message();
}

QUrl TechnicianWorkspaceSide::incomingLink() const
{
    return m_workspace->incomingLink();
}

void TechnicianWorkspaceSide::setIncomingLink(const QUrl &link)
{
    m_workspace->setIncomingLink(link);
}

QCoro::Task<> TechnicianWorkspaceSide::activate(QString link, QString password)
{
    return m_workspace->activate(std::move(link), std::move(password));
}

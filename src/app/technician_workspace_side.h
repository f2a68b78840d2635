/*
 * Declares the TechnicianSide implementation that owns a real TechnicianWorkspace and exposes it
 * to callers as a reference or a pointer.
 */
#pragma once

#include "app/technician_side.h"

#include <memory>

// A forward declaration is enough for the unique_ptr member as long as the destructor's body stays
// in the source file.
class TechnicianWorkspace;

// The technician side of the running application: the technician workspace.
class TechnicianWorkspaceSide : public TechnicianSide {
    Q_OBJECT
public:
    explicit TechnicianWorkspaceSide(std::unique_ptr<TechnicianWorkspace> workspace, QObject *parent = nullptr);
    ~TechnicianWorkspaceSide() override;

    // The reference is valid only while this object lives, since the object owns the workspace.
    TechnicianWorkspace &workspace() const { return *m_workspace; }

    bool starting() const override;
    bool hasProfile() const override;
    TechnicianWorkspace *technicianWorkspace() const override { return m_workspace.get(); }
    QCoro::Task<> start() override;
    QCoro::Task<> runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation) override;
    QCoro::Task<> openLink(QUrl link) override;
    void useOrigin(const QString &origin) override;
    QCoro::Task<APIReply> post(QString path, QByteArray body, RequestHeaders headers) override;
    QCoro::Task<> refresh() override;
    QString message() const override;
    QUrl incomingLink() const override;
    void setIncomingLink(const QUrl &link) override;
    QCoro::Task<> activate(QString link, QString password) override;

private:
    // Set once in the constructor and not replaced afterwards, which suits the CONSTANT workspace
    // property of the base class.
    std::unique_ptr<TechnicianWorkspace> m_workspace;
};

#pragma once

#include "foundation/transport/api_client.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <memory>

class TaskCancellation;
class TechnicianWorkspace;
Q_MOC_INCLUDE("technician/store/technician_workspace.h")

// What the application shell uses of the technician workspace: its opening
// state and profile for the root view, its start and refresh loop, worker
// links, and what the sign-in screens need to sign a worker in.
class TechnicianSide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application provides the technician workspace.")

    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    // The technician workspace the worker's screens read; null without one.
    Q_PROPERTY(TechnicianWorkspace *workspace READ technicianWorkspace CONSTANT)

public:
    using QObject::QObject;

    // True until start has finished.
    virtual bool starting() const = 0;
    // A worker profile is loaded.
    virtual bool hasProfile() const = 0;
    virtual TechnicianWorkspace *technicianWorkspace() const { return nullptr; }

    // The launch start; never throws.
    virtual QCoro::Task<> start() = 0;
    // The watch while the application is active; runs until cancelled.
    virtual QCoro::Task<> runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation) = 0;
    // A worker link opened by the system; never throws.
    virtual QCoro::Task<> openLink(QUrl link) = 0;

    // --- Signing a worker in ---------------------------------------------------
    // Adopts the origin (throws the server-address rule's error).
    virtual void useOrigin(const QString &origin) = 0;
    virtual QCoro::Task<APIReply> post(QString path, QByteArray body, RequestHeaders headers) = 0;
    // Loads the worker profile; never throws (a failure goes to message).
    virtual QCoro::Task<> refresh() = 0;
    virtual QString message() const = 0;
    // A worker link kept until a worker signs in; empty when none.
    virtual QUrl incomingLink() const = 0;
    virtual void setIncomingLink(const QUrl &link) = 0;
    // Activates a worker invitation link with a new password and loads the profile.
    virtual QCoro::Task<> activate(QString link, QString password) = 0;

signals:
    void startingChanged();
    void profileChanged();
    void incomingLinkChanged();
};

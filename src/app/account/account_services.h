#pragma once

#include "foundation/model/json.h"
#include "foundation/transport/api_client.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <optional>

// What the sign-in screen and the account sheet use of the two workspaces: the
// company workspace's client, origin, member and refresh, and the technician
// workspace's origin, client, profile, refresh, waiting link and activation.
// The application keeps one for its whole life, so a sign-in that outlives its
// screen can still finish its work on the workspaces.
class AccountServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application provides the account services.")

public:
    using QObject::QObject;

    // --- Company workspace ----------------------------------------------------
    // The host of the built-in default server origin: the application's web host.
    virtual QString applicationWebHost() const = 0;
    // The configured server origin as text.
    virtual QString originText() const = 0;
    // The signed-in member's company id; none while no member is signed in.
    virtual std::optional<QString> companyID() const = 0;
    virtual bool hasCompanyUser() const = 0;
    // The company workspace's status text; empty when none.
    virtual QString companyMessage() const = 0;
    // A POST of a JSON body on the company workspace's client.
    virtual QCoro::Task<APIReply> postCompany(QString path, QByteArray body, RequestHeaders headers) = 0;
    // A forced refresh of the company workspace; never throws.
    virtual QCoro::Task<> refreshCompany() = 0;

    // --- Technician workspace --------------------------------------------------
    // Adopts the origin (throws the server-address rule's error).
    virtual void useTechnicianOrigin(const QString &origin) = 0;
    // A POST of a JSON body on the technician workspace's client, as it is after
    // useTechnicianOrigin.
    virtual QCoro::Task<APIReply> postTechnician(QString path, QByteArray body, RequestHeaders headers) = 0;
    // Loads the worker profile; never throws (a failure goes to technicianError).
    virtual QCoro::Task<> refreshTechnician() = 0;
    virtual bool hasWorkerProfile() const = 0;
    virtual QString technicianError() const = 0;
    // A worker link kept until a worker signs in; empty when none.
    virtual QUrl incomingLink() const = 0;
    virtual void setIncomingLink(const QUrl &link) = 0;
    virtual QCoro::Task<> openWorkerLink(QUrl link) = 0;
    // Activates a worker invitation link with a new password and loads the profile.
    virtual QCoro::Task<> activateWorker(QString link, QString password) = 0;

signals:
    void incomingLinkChanged();
};

// The reply of an account request as JSON: an empty body reads as an empty
// object; a body that is not JSON throws the JSON reader's error.
JSONValue readAccountReply(const APIReply &reply);

// The request headers of every account request: a JSON body, and the company
// header only when given.
RequestHeaders accountRequestHeaders(std::optional<QString> companyID = std::nullopt);

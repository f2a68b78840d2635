#pragma once

#include "app/account/account_services.h"

#include <QPointer>

class TechnicianSide;
class Workspace;

// The account services of the running application: the company workspace's
// client, origin, member and refresh, and the technician workspace.
class ApplicationAccountServices : public AccountServices {
    Q_OBJECT
public:
    ApplicationAccountServices(Workspace &workspace, TechnicianSide &technician, QObject *parent = nullptr);

    QString applicationWebHost() const override;
    QString originText() const override;
    std::optional<QString> companyID() const override;
    bool hasCompanyUser() const override;
    QString companyMessage() const override;
    QCoro::Task<APIReply> postCompany(QString path, QByteArray body, RequestHeaders headers) override;
    QCoro::Task<> refreshCompany() override;

    void useTechnicianOrigin(const QString &origin) override;
    QCoro::Task<APIReply> postTechnician(QString path, QByteArray body, RequestHeaders headers) override;
    QCoro::Task<> refreshTechnician() override;
    bool hasWorkerProfile() const override;
    QString technicianError() const override;
    QUrl incomingLink() const override;
    void setIncomingLink(const QUrl &link) override;
    QCoro::Task<> openWorkerLink(QUrl link) override;
    QCoro::Task<> activateWorker(QString link, QString password) override;

private:
    Workspace &m_workspace;
    TechnicianSide &m_technician;
};

// The application's web host: the host of the built-in default server origin.
QString applicationWebHost();

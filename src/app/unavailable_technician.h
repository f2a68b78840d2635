#pragma once

#include "app/technician_side.h"

// The technician side of a build without the technician workspace: nobody is
// ever starting or signed in as a worker, worker links wait for a sign-in that
// cannot happen, and a worker sign-in fails with a clear message.
class UnavailableTechnician : public TechnicianSide {
    Q_OBJECT
public:
    using TechnicianSide::TechnicianSide;

    static inline const QString unavailableText
        = QStringLiteral("Field worker sign-in is not available in this version of Pellard Tarvel.");

    bool starting() const override { return false; }
    bool hasProfile() const override { return false; }
    QCoro::Task<> start() override;
    QCoro::Task<> runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation) override;
    QCoro::Task<> openLink(QUrl link) override;
    void useOrigin(const QString &origin) override;
    QCoro::Task<APIReply> post(QString path, QByteArray body, RequestHeaders headers) override;
    QCoro::Task<> refresh() override;
    QString error() const override { return unavailableText; }
    QUrl incomingLink() const override { return m_incomingLink; }
    void setIncomingLink(const QUrl &link) override;
    QCoro::Task<> activate(QString link, QString password) override;

private:
    QUrl m_incomingLink;
};

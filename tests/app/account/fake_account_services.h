/*
 * Plays the service side of the account screens. A test fills the reply queues and public state
 * and runs a screen; both post overrides share one coroutine that logs the request, waits a turn
 * and takes the next reply for that path. Refreshes, an origin change, link opening and activation
 * are logged in calls instead, so the order between a request and a refresh is not recorded. Hooks
 * then change state such as companyUser or workerProfile, which the screen reads to learn whether
 * the workspace opened.
 */
#pragma once

#include "app/account/account_services.h"
#include "foundation/model/tarvel_error.h"

#include <QJsonDocument>
#include <QMap>
#include <QTimer>
#include <QCoroTimer>
#include <functional>

// The two workspaces as the account screens see them, in memory: records every
// request and call, answers from scripted replies, and lets each test say what
// a refresh or an activation leaves behind. Every request resumes on a later
// turn of the event loop, as a real one does.
class FakeAccountServices : public AccountServices {
public:
    struct Post {
        QString client; // "company" or "technician"
        QString path;
        QJsonObject body;
        QByteArray raw;
        RequestHeaders headers;
    };
    // A reply body, or a failure to throw.
    struct Answer {
        // Not looked at when failure is set, because post() throws before it builds the reply.
        QByteArray body;
        std::optional<TarvelError> failure;
    };

    QString webHost = QStringLiteral("workspace.pellardtarvel.com.au");
    QString origin = QStringLiteral("https://workspace.pellardtarvel.com.au");
    std::optional<QString> company;
    bool companyUser = false;
    QString message;
    bool workerProfile = false;
    QString workerError;
    QUrl waitingLink;

    QList<Post> posts;
    // Keyed by path alone, so company and technician requests to the same path draw from one
    // queue.
    QMap<QString, QList<Answer>> answers; // by path, used in order; none: an empty body
    QStringList calls; // "refreshCompany", "useTechnicianOrigin <origin>", "refreshTechnician", ...
    std::function<void()> onCompanyRefresh;
    std::function<void()> onTechnicianRefresh;
    std::function<void(const QString &link, const QString &password)> onActivate;
    std::function<void(const QString &origin)> onUseOrigin;

    void answer(const QString &path, const QByteArray &body) { answers[path].append({body, std::nullopt}); }
    void fail(const QString &path, const TarvelError &error) { answers[path].append({{}, error}); }
    QList<Post> postsTo(const QString &path) const
    {
        QList<Post> found;
        for (const Post &post : posts)
            if (post.path == path)
                found.append(post);
        return found;
    }

    QString applicationWebHost() const override { return webHost; }
    QString originText() const override { return origin; }
    std::optional<QString> companyID() const override { return company; }
    bool hasCompanyUser() const override { return companyUser; }
    QString companyMessage() const override { return message; }

    QCoro::Task<APIReply> postCompany(QString path, QByteArray body, RequestHeaders headers) override
    {
        return post(QStringLiteral("company"), path, body, headers);
    }
    QCoro::Task<> refreshCompany() override
    {
        calls.append(QStringLiteral("refreshCompany"));
        co_await nextTurn();
        if (onCompanyRefresh)
            onCompanyRefresh();
    }
    void useTechnicianOrigin(const QString &text) override
    {
        // Logged before the hook runs, so an origin that the hook refuses by throwing is still in
        // calls. No turn passes here.
        calls.append(QStringLiteral("useTechnicianOrigin ") + text);
        if (onUseOrigin)
            onUseOrigin(text);
    }
    QCoro::Task<APIReply> postTechnician(QString path, QByteArray body, RequestHeaders headers) override
    {
        return post(QStringLiteral("technician"), path, body, headers);
    }
    QCoro::Task<> refreshTechnician() override
    {
        calls.append(QStringLiteral("refreshTechnician"));
        co_await nextTurn();
        if (onTechnicianRefresh)
            onTechnicianRefresh();
    }
    bool hasWorkerProfile() const override { return workerProfile; }
    QString technicianError() const override { return workerError; }
    QUrl incomingLink() const override { return waitingLink; }
    void setIncomingLink(const QUrl &link) override
    {
        // Setting the same link again emits nothing. A test that assigns waitingLink directly
        // skips the signal too, as if the link had been there beforehand.
        if (waitingLink == link)
            return;
        waitingLink = link;
        emit incomingLinkChanged();
    }
    QCoro::Task<> openWorkerLink(QUrl link) override
    {
        calls.append(QStringLiteral("openWorkerLink ") + link.toString());
        co_await nextTurn();
    }
    QCoro::Task<> activateWorker(QString link, QString password) override
    {
        calls.append(QStringLiteral("activateWorker ") + link);
        co_await nextTurn();
        if (onActivate)
            onActivate(link, password);
    }

private:
    static QCoro::Task<> nextTurn()
    {
        // The timer lives in the coroutine frame and so outlasts the suspension. Its zero timeout
        // fires only once the event loop runs.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }

    QCoro::Task<APIReply> post(QString client, QString path, QByteArray body, RequestHeaders headers)
    {
        // Logged before the wait, so a test sees the request as soon as it is sent. A body that is
        // not a JSON object leaves the parsed field empty, while raw keeps the exact bytes.
        posts.append({client, path, QJsonDocument::fromJson(body).object(), body, headers});
        co_await nextTurn();
        // Looked up after the wait, so a reply scripted in the meantime still counts.
        QList<Answer> &queue = answers[path];
        if (queue.isEmpty())
            co_return APIReply{};
        // Taken off the queue before the failure check, so a scripted failure is also used just
        // once.
        const Answer next = queue.takeFirst();
        if (next.failure)
            throw *next.failure;
        co_return APIReply{next.body, QStringLiteral("application/json")};
    }
};

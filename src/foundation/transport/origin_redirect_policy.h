#pragma once

#include <QObject>
#include <QUrl>

class QNetworkReply;

// Decides, for each redirect of a reply, whether to follow it: only a redirect
// to the same scheme, host and port as the request's own URL is followed. A
// refused redirect aborts the reply, which then carries the dynamic property
// refusedProperty so that its 3xx status is reported as the reply's own.
// It keeps no state; the manager must use UserVerifiedRedirectPolicy.
class OriginRedirectPolicy : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr const char *refusedProperty = "tarvelRefusedRedirect";

    // Scheme, then host, then port, each compared as an optional value: an
    // empty scheme or host and a missing port count as absent, so an explicit
    // default port differs from an omitted one. An invalid URL is all absent.
    static bool allowsRedirect(const QUrl &requestURL, const QUrl &proposedURL);

    // Answers every redirect of the reply against the URL it was created with.
    void watch(QNetworkReply *reply) const;
};

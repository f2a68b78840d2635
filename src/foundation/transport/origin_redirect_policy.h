#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>
#include <optional>

// Whether, and how, a redirect is followed: only to the same scheme, host and
// port as the URL the request was first made for, and only to a path the
// client may request itself (under "/api/"). The session never follows a
// redirect on its own (Qt's own following can send the first request twice);
// the client asks this policy for the next hop instead, and a refused redirect
// is handled as the reply it is, an HTTP error of its 3xx status.
class OriginRedirectPolicy {
public:
    // One request on its way: what is sent, and how.
    struct Hop {
        QNetworkRequest request;
        QByteArray method;
        std::optional<QByteArray> body;
    };

    // Scheme, then host, then port, each compared as an optional value: an
    // empty scheme or host and a missing port count as absent, so an explicit
    // default port differs from an omitted one. An invalid URL is all absent.
    static bool allowsRedirect(const QUrl &requestURL, const QUrl &proposedURL);

    // The rule every request of the client keeps, the first and each
    // redirected one: the same scheme, host and port as origin (as above), no
    // user part in the address (not even an empty one), and a path that,
    // decoded once, begins "/api/", holds no percent escape still to decode
    // and no "." or ".." segment, a segment ending at "/", "\" or ";" (a
    // service may take either for a separator). So neither a dot segment nor
    // an encoded or twice-encoded one can lead the service out of the API.
    static bool isWorkspaceRequest(const QUrl &origin, const QUrl &url);

    // Whether a reply of this status is a redirect that follow() may take.
    static bool isRedirect(int status);

    // The request that follows a reply of the given status and "Location", or
    // none when the reply is no redirect or its target breaks
    // isWorkspaceRequest for the origin of taskURL. 303, and 301 or 302 after a POST, continue as a GET without
    // body; 307 and 308 repeat the method and body.
    static std::optional<Hop> follow(const QUrl &taskURL, const Hop &sent, int status, const QByteArray &location);
};

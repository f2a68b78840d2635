/*
 * Decides whether a redirect may be taken and builds the request for it. follow() tests the
 * status, resolves the location against the URL just sent and puts the target through
 * isWorkspaceRequest(), which first compares endpoints by way of allowsRedirect(). No state is
 * kept between calls: taskURL is the measure of the target, whatever URL the previous hop had.
 */
#include "origin_redirect_policy.h"

#include <QRegularExpression>

namespace {

struct Endpoint {
    std::optional<QString> scheme;
    std::optional<QString> host;
    std::optional<int> port;
    bool operator==(const Endpoint &) const = default;
};

Endpoint endpoint(const QUrl &url)
{
    Endpoint result;
    if (!url.isValid())
        return result;
    if (!url.scheme().isEmpty())
        result.scheme = url.scheme();
    if (!url.host().isEmpty())
        result.host = url.host();
    if (url.port() != -1)
        result.port = url.port();
    return result;
}

} // namespace

bool OriginRedirectPolicy::allowsRedirect(const QUrl &requestURL, const QUrl &proposedURL)
{
    return endpoint(requestURL) == endpoint(proposedURL);
}

bool OriginRedirectPolicy::isWorkspaceRequest(const QUrl &origin, const QUrl &url)
{
    // Two invalid URLs have equal, wholly absent endpoints, so validity is tested before the
    // comparison.
    if (!url.isValid() || !allowsRedirect(origin, url))
        return false;
    // Any "@" in the authority is a user part, even an empty one.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1String("/api/")))
        return false;
    // What is still written as an escape after one decoding would be decoded
    // again by a service that decodes twice: "%252e" is "%2e", a dot.
    static const QRegularExpression escape(QStringLiteral("%[0-9A-Fa-f]{2}"));
    if (path.contains(escape))
        return false;
    static const QRegularExpression segmentEnd(QStringLiteral("[/\\\\;]"));
    // "/api/a;../b" splits into "", "api", "a", ".." and "b", and is refused for the fourth.
    for (const QString &segment : path.split(segmentEnd)) {
        if (segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

bool OriginRedirectPolicy::isRedirect(int status)
{
    return (status >= 301 && status <= 303) || status == 307 || status == 308;
}

std::optional<OriginRedirectPolicy::Hop> OriginRedirectPolicy::follow(const QUrl &taskURL, const Hop &sent, int status,
                                                                      const QByteArray &location)
{
    if (!isRedirect(status))
        return std::nullopt;
    const QUrl target = sent.request.url().resolved(QUrl::fromEncoded(location));
    // An empty location would resolve to the URL just sent, so it needs its own test.
    if (location.isEmpty() || !isWorkspaceRequest(taskURL, target))
        return std::nullopt;

    Hop next = sent;
    next.request.setUrl(target);
    // A 302 turns POST into GET but leaves PUT and its body as they are; HEAD stays HEAD even on
    // 303.
    const bool asGet = (status == 303 && sent.method != "HEAD") || (status != 303 && status < 307 && sent.method == "POST");
    if (asGet) {
        next.method = "GET";
        next.body.reset();
        next.request.setRawHeader("Content-Type", QByteArray()); // a null value removes the header
    }
    return next;
}

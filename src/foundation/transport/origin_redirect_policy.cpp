#include "origin_redirect_policy.h"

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
    if (!url.isValid() || !allowsRedirect(origin, url))
        return false;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1String("/api/")))
        return false;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path.replace(QLatin1String("%5c"), QLatin1String("/"), Qt::CaseInsensitive);
    path.replace(QLatin1String("%2f"), QLatin1String("/"), Qt::CaseInsensitive);
    for (const QStringView segment : QStringView(path).split(u'/')) {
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
    if (location.isEmpty() || !isWorkspaceRequest(taskURL, target))
        return std::nullopt;

    Hop next = sent;
    next.request.setUrl(target);
    const bool asGet = (status == 303 && sent.method != "HEAD") || (status != 303 && status < 307 && sent.method == "POST");
    if (asGet) {
        next.method = "GET";
        next.body.reset();
        next.request.setRawHeader("Content-Type", QByteArray()); // a null value removes the header
    }
    return next;
}

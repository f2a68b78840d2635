#include "origin_redirect_policy.h"

#include <QNetworkReply>
#include <optional>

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

void OriginRedirectPolicy::watch(QNetworkReply *reply) const
{
    // The reply's url() follows the redirects; the request keeps the original.
    const QUrl requestURL = reply->request().url();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, requestURL](const QUrl &proposed) {
        if (allowsRedirect(requestURL, proposed)) {
            emit reply->redirectAllowed();
            return;
        }
        reply->setProperty(refusedProperty, true);
        reply->abort();
    });
}

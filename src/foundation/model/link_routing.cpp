/*
 * Finds the token in a link and decides from path, scheme, host and token where the link goes.
 * routeLink and linkParameter both read through linkToken, so they agree on which parameter
 * counts. Links that match no rule end as Ignore.
 */
#include "foundation/model/link_routing.h"

#include <QUrlQuery>

namespace {

using Parameters = QList<std::pair<QString, QString>>;

// Splits while still encoded and decodes afterwards, so a %26 inside a value becomes "&" without
// starting a new parameter.
Parameters parameters(const QString &encoded)
{
    return QUrlQuery(encoded).queryItems(QUrl::FullyDecoded);
}

bool isInvitation(const LinkToken &token)
{
    return token.name == QLatin1String("invite") && token.value.size() >= minimumInvitationLength;
}

} // namespace

LinkToken linkToken(const QUrl &link)
{
    const Parameters fragment = parameters(link.fragment(QUrl::FullyEncoded));
    const Parameters query = parameters(link.query(QUrl::FullyEncoded));
    for (const Parameters *list : {&fragment, &query}) {
        for (const auto &[name, value] : *list) {
            // The first match wins even with an empty value: a "token" in the fragment hides an
            // "invite" in the query.
            if (name == QLatin1String("token") || name == QLatin1String("invite"))
                return {name, value};
        }
    }
    return {};
}

QString linkParameter(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl link(trimmed, QUrl::StrictMode);
    if (!link.isValid() || link.scheme().isEmpty())
        return trimmed;
    return linkToken(link).value;
}

LinkRoute routeLink(const QUrl &link, const QString &webHost)
{
    const QString path = link.path(QUrl::FullyDecoded);
    // Tested before scheme and host, so this path matches under any of them; an "invite" of 39
    // characters still goes to WorkerLink.
    if (path == QLatin1String("/worker")) {
        if (isInvitation(linkToken(link)))
            return {LinkRoute::AccountLink, QStringLiteral("invitation"), link};
        return {LinkRoute::WorkerLink, {}, link};
    }
    if (link.scheme() != QLatin1String("https") || link.host().isEmpty() || link.host() != webHost)
        return {LinkRoute::Ignore, {}, link};
    if (path == QLatin1String("/account/verify") || path == QLatin1String("/account/reset"))
        return {LinkRoute::AccountLink, QStringLiteral("link"), link};
    if (path == QLatin1String("/") && isInvitation(linkToken(link)))
        return {LinkRoute::AccountLink, QStringLiteral("invitation"), link};
    return {LinkRoute::Ignore, {}, link};
}

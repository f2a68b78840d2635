/*
 * Checks how routeLink sorts an incoming link and how linkParameter takes the token out of one.
 * The route's kind says which flow gets the link, its mode separates invitations from other
 * account links, and its url passes the link on unchanged. The two functions must agree: a link
 * routed as an invitation has to give the reader a token of at least minimumInvitationLength.
 */
#include "foundation/model/link_routing.h"

#include <gtest/gtest.h>

namespace {

const QString host = QStringLiteral("app.pellard.example");
// Two tokens on either side of the shortest accepted invitation: 40 characters pass and 39 do not.
const QString long40 = QString(40, u'a');
const QString long39 = QString(39, u'b');

std::string describe(LinkRoute::Kind kind)
{
    // With no default case the compiler can warn when a new kind is added; the return after the
    // switch serves values outside the enumeration.
    switch (kind) {
    case LinkRoute::Ignore:
        return "ignore";
    case LinkRoute::AccountLink:
        return "account";
    case LinkRoute::WorkerLink:
        return "worker";
    }
    return "?";
}

TEST(LinkRouting, RoutesLinks)
{
    // A token too short for an invitation leaves /worker a worker link but makes "/" ignored.
    // Paths must match exactly, so /worker/ is ignored, and so is a host followed directly by
    // ?invite, whose path is empty and not "/". The fragment is read before the query: with
    // ?invite=(40 letters)#token=abc the reader finds abc, and the link is no invitation.
    const struct {
        QString link;
        LinkRoute::Kind kind;
        const char *mode;
    } cases[] = {
        // Worker links, on any scheme and host.
        {"https://app.pellard.example/worker?invite=" + long40, LinkRoute::AccountLink, "invitation"},
        {"https://app.pellard.example/worker?invite=" + long39, LinkRoute::WorkerLink, ""},
        {"https://app.pellard.example/worker#invite=" + long40, LinkRoute::AccountLink, "invitation"},
        {"https://app.pellard.example/worker?invite=short#invite=" + long40, LinkRoute::AccountLink, "invitation"},
        {"https://app.pellard.example/worker?token=" + long40, LinkRoute::WorkerLink, ""},
        {"https://app.pellard.example/worker?invite", LinkRoute::WorkerLink, ""},
        {"http://elsewhere.example/worker?invite=" + long40, LinkRoute::AccountLink, "invitation"},
        {"pellard://other/worker?token=abc", LinkRoute::WorkerLink, ""},
        {"https://app.pellard.example/worker/?token=abc", LinkRoute::Ignore, ""},
        // The one reader decides: a token read first is no invitation.
        {"https://app.pellard.example/worker?invite=" + long40 + "#token=abc", LinkRoute::WorkerLink, ""},
        {"https://app.pellard.example/worker?invite=" + long40 + "#invite=short", LinkRoute::WorkerLink, ""},
        // Account links: https on the web host only.
        {"https://app.pellard.example/account/verify?token=x", LinkRoute::AccountLink, "link"},
        {"https://app.pellard.example/account/reset", LinkRoute::AccountLink, "link"},
        {"http://app.pellard.example/account/verify?token=x", LinkRoute::Ignore, ""},
        {"https://evil.example/account/reset?token=x", LinkRoute::Ignore, ""},
        {"https://app.pellard.example/account/other", LinkRoute::Ignore, ""},
        // Invitations on "/".
        {"https://app.pellard.example/?invite=" + long40, LinkRoute::AccountLink, "invitation"},
        {"https://app.pellard.example/#invite=" + long40, LinkRoute::AccountLink, "invitation"},
        {"https://app.pellard.example/?invite=" + long39, LinkRoute::Ignore, ""},
        {"https://app.pellard.example/?token=" + long40, LinkRoute::Ignore, ""},
        {"https://app.pellard.example?invite=" + long40, LinkRoute::Ignore, ""},
        {"http://app.pellard.example/?invite=" + long40, LinkRoute::Ignore, ""},
        {"/?invite=" + long40, LinkRoute::Ignore, ""},
    };
    for (const auto &c : cases) {
        const QUrl url(c.link);
        const LinkRoute route = routeLink(url, host);
        EXPECT_EQ(describe(route.kind), describe(c.kind)) << c.link.toStdString();
        EXPECT_EQ(route.mode, QString::fromUtf8(c.mode)) << c.link.toStdString();
        EXPECT_EQ(route.url, url);
        // Every invitation the router accepts yields its token to the reader.
        if (route.mode == QLatin1String("invitation")) {
            // The reader gets the original text here, not the parsed QUrl, so this also checks
            // that both forms lead to the same decision.
            EXPECT_GE(linkParameter(c.link).size(), minimumInvitationLength) << c.link.toStdString();
        }
    }
}

TEST(LinkRouting, ReadsLinkParameter)
{
    // Text that is not a link is taken as the token itself, trimmed at the ends but not inside. In
    // a link, a token key without a value still ends the search: ?token&invite=x gives nothing,
    // whereas ?token#invite=x gives x because the fragment comes first. Values are
    // percent-decoded, so a%20b%2Bc becomes "a b+c", and key names are case-sensitive.
    // mailto:someone counts as a link with no parameter, not as a pasted token.
    const struct {
        const char *text;
        const char *parameter;
    } cases[] = {
        {"  abc123 \n", "abc123"},
        {"abc def", "abc def"},
        {"https://h.example/?invite=q1#token=f1", "f1"},
        {"https://h.example/?token#invite=x", "x"},
        {"https://h.example/?token&invite=x", ""},
        {"https://h.example/#token&invite=x", ""},
        {"https://h.example/?page=2", ""},
        {"https://h.example/?invite=a%20b%2Bc", "a b+c"},
        {"https://h.example/play/worker?token=abc\n", "abc"},
        {"  https://h.example/?token=abc  ", "abc"},
        {"mailto:someone", ""},
        {"https://h.example/?Token=abc", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linkParameter(QString::fromUtf8(c.text)), QString::fromUtf8(c.parameter)) << c.text;
}

} // namespace

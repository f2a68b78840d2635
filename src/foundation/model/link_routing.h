#pragma once

#include <QString>
#include <QUrl>

// Where a link opened by the system goes.
struct LinkRoute {
    enum Kind {
        Ignore,      // dropped without a message
        AccountLink, // becomes the pending account link (mode "link" or "invitation")
        WorkerLink,  // handed to the technician workspace
    };
    Kind kind = Ignore;
    QString mode; // for AccountLink: "link" or "invitation"
    QUrl url;     // the link as it was opened

    bool operator==(const LinkRoute &) const = default;
};

// The first "token" or "invite" parameter of a link, reading its fragment
// parameters before its query parameters; both names are compared exactly.
struct LinkToken {
    QString name; // "token", "invite", or empty when the link has neither
    QString value;
};
LinkToken linkToken(const QUrl &link);

// The invitation or access token in pasted or opened text: the value of the
// link's first "token" or "invite" parameter (see linkToken; empty when that
// parameter has no value or there is none), or, when the text is no link, the
// text itself trimmed of white space and line breaks. Surrounding white space
// is trimmed before the text is read as a link.
QString linkParameter(const QString &text);

// An "invite" value shorter than this is no invitation.
inline constexpr int minimumInvitationLength = 40;

// Decides what a link opened by the system does. `webHost` is the host of the
// built-in default server origin. The invitation check reads the token exactly
// as linkParameter does, so every invitation routed here can be activated.
LinkRoute routeLink(const QUrl &link, const QString &webHost);

#pragma once

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// A link opened by the system and waiting for the account sheet: "link" for an
// e-mail verification or password-reset link, "invitation" for an invitation.
// Each one has its own identity, so the sheet presents one at a time; there is
// deliberately no equality.
struct AccountLink {
    Q_GADGET
    QML_VALUE_TYPE(accountLink)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString id READ idText)

public:
    QString mode;
    QUrl url;
    QUuid id = QUuid::createUuid();

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
};

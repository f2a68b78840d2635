#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// The origin used whenever "PellardAPIOrigin" is absent or not text.
inline const QString defaultWorkspaceOrigin = QStringLiteral("https://workspace.pellardtarvel.com.au");

// "PellardAPIOrigin": the environment variable PELLARD_API_ORIGIN when set,
// otherwise the application's settings; an invalid QVariant when neither has it.
QVariant configuredOrigin();

// The server a workspace talks to, from the configured value (one rule for the
// company and the technician workspace). Nothing configured (absent, or not
// text): the built-in origin. A configured address that keeps the
// server-address rule: that server. One that breaks it is never replaced by
// the built-in server, where a password meant for the chosen one would go:
// origin is then empty (a client for it sends nothing), refusal holds the
// rule's sentence, and the refusal is logged.
struct ConfiguredServer {
    QString text; // the configured text, or the built-in origin's
    QUrl origin; // the checked origin; empty when refused
    QString refusal; // "Use an HTTPS server address without a path, password or query." when refused
};
ConfiguredServer configuredServer(const QVariant &configured);

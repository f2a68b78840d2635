#pragma once

#include <QString>
#include <QVariant>

// The origin used whenever "PellardAPIOrigin" is absent, not text or not a
// valid HTTPS server address.
inline const QString defaultWorkspaceOrigin = QStringLiteral("https://workspace.pellardtarvel.com.au");

// "PellardAPIOrigin": the environment variable PELLARD_API_ORIGIN when set,
// otherwise the application's settings; an invalid QVariant when neither has it.
QVariant configuredOrigin();

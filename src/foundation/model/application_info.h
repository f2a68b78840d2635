#pragma once

#include <QString>
#include <QUrl>

// What the application says about itself: its version ("1.0"), its build
// number, and where people reach the maker. Empty texts mean none.
QString applicationVersion();
QString applicationBuild();
// The name of the system the application runs on, as shown to people ("Linux").
QString systemTitle();

// The support mail address behind "Contact support" and "Support".
QString supportEmailAddress();
// The maker's web domain, and its privacy-policy and service-terms pages.
QString makerWebDomain();
QUrl privacyPolicyURL();
QUrl serviceTermsURL();

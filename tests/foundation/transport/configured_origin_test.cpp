/*
 * Checks which origin wins: the saved setting answers only while the environment variable is
 * unset, and with neither present the origin is invalid.
 */
#include "foundation/transport/configured_origin.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ConfiguredOriginTest, PrefersTheEnvironment)
{
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().setValue("PellardAPIOrigin", "https://settings.example.com");
    // A value inherited from the shell would otherwise hide the setting.
    qunsetenv("PELLARD_API_ORIGIN");
    EXPECT_EQ(configuredOrigin().toString(), "https://settings.example.com");
    qputenv("PELLARD_API_ORIGIN", "https://environment.example.com");
    EXPECT_EQ(configuredOrigin().toString(), "https://environment.example.com");
    qunsetenv("PELLARD_API_ORIGIN");
    QSettings().remove("PellardAPIOrigin");
    EXPECT_FALSE(configuredOrigin().isValid());
}

} // namespace

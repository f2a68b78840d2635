#pragma once

// Technician screens over the stand-in service, drawn light, dark and at a
// large text size, failing on any QML warning or layout fault.

#include "store/technician_flow_fixture.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

class TechnicianScreenTest : public TechnicianFlowTest {
protected:
    static constexpr const char *imports = "import Pellard.TechnicianStore\nimport Pellard.TechnicianScreens\nimport Pellard.App";

    void SetUp() override
    {
        TechnicianFlowTest::SetUp();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        ui.reset();
        TechnicianFlowTest::TearDown();
    }

    // Builds the screen afresh in each look over the workspace, runs
    // `check`, saves the screenshot and fails on any layout fault or warning;
    // `opened`: shown as opened from another screen, with the back button.
    void eachLook(const QString &name, TechnicianWorkspace &w, const QByteArray &qml,
                  const std::function<void()> &check, QVariantMap properties = {}, bool opened = false)
    {
        for (const ScreenLook &look : screenLooks) {
            SCOPED_TRACE(name.toStdString() + look.suffix);
            ui.reset();
            ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1180}));
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            ui->setOpenedFromAnotherScreen(opened);
            properties.insert(QStringLiteral("workspace"), QVariant::fromValue(&w));
            root = ui->loadSnippet(qml, properties, imports);
            ASSERT_TRUE(root) << ui->errors().toStdString();
            ui->settle();
            check();
            ui->settle();
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            EXPECT_EQ(ui->layoutFaults(), "");
            EXPECT_EQ(ui->warningText(), "");
        }
    }

    QQuickItem *shown(const char *name) { return ui->findShown(QString::fromLatin1(name)); }
    QString textOf(const char *name) { return shown(name) ? shown(name)->property("text").toString() : QString(); }

    QTemporaryDir runtime;
    std::unique_ptr<ScreenHarness> ui;
    QQuickItem *root = nullptr;
};

// A Qt warning that an object was used from a thread it does not belong to
// fails the running test, printed from any thread, with or without a screen
// harness recording the messages.

#include "support/test_messages.h"
#include "ui/screen_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <thread>

TEST(ThreadWarnings, AreToldFromOtherWarnings)
{
    // The last row mentions threads without being about an object used from the wrong one, so
    // matching the word "thread" alone would not pass. The first row has a line break and text
    // after the telling phrase.
    const struct {
        const char *message;
        bool aboutThreads;
    } cases[] = {
        {"QObject: Cannot create children for a parent that is in a different thread.\n(Parent is "
         "QNetworkAccessManager(0x1), parent's thread is QThread(0x2), current thread is QSGRenderThread(0x3)",
         true},
        {"QObject::setParent: Cannot set parent, new parent is in a different thread", true},
        {"QObject::startTimer: Timers cannot be started from another thread", true},
        {"QObject::killTimer: Timers cannot be stopped from another thread", true},
        {"QSocketNotifier: Socket notifiers cannot be enabled or disabled from another thread", true},
        {"QObject::moveToThread: Current thread (0x1) is not the object's thread (0x2).", true},
        {"QPixmap: It is not safe to use pixmaps outside the GUI thread", true},
        {"qrc:/Screen.qml:12: TypeError: Cannot read property 'name' of undefined", false},
        {"Polish loop detected for Label", false},
        {"QThreadStorage: Thread 0x1 exited after QThreadStorage 2 destroyed", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isCrossThreadWarning(QString::fromUtf8(c.message)), c.aboutThreads) << c.message;
}

TEST(ThreadWarnings, FailTheTestWhateverThreadPrintsThem)
{
    for (const bool harness : {false, true}) {
        SCOPED_TRACE(harness ? "with a screen harness" : "without a screen harness");
        // Created before the warning and kept to the end of the pass, so that it can record the
        // message; null in the pass without a harness.
        std::unique_ptr<ScreenHarness> ui = harness ? std::make_unique<ScreenHarness>() : nullptr;
        QObject parent;
        // The parent belongs to the test's thread, so building a child on another one makes Qt
        // warn. Joining inside the statement ensures the warning is out before the macro looks for
        // its single expected failure. The variant for all threads is needed because the plain one
        // catches failures from the current thread only.
        EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([&] { QObject child(&parent); }).join(),
                                               "Qt warned about threads");
        if (ui) {
            EXPECT_NE(ui->warningText(), "") << "the harness records the warning too";
        }
    }
}

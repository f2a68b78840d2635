// The application's connectivity monitor begins only once both the workspace
// has started it and the first frame has released it, in either order, and
// then passes the path updates through.

#include "app/deferred_connectivity.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// Walks through the step orders with a factory that counts its calls, so both a premature and a
// repeated creation of the wrapped monitor show up.
TEST(DeferredConnectivityMonitor, BeginsOnceStartedAndReleased)
{
    enum Step { Start, Release };
    struct Case {
        const char *name;
        QList<Step> steps;
        bool begun;
    };
    const Case cases[] = {
        {"nothing yet", {}, false},
        {"started only", {Start}, false},
        {"released only", {Release}, false},
        {"started, then released", {Start, Release}, true},
        {"released, then started", {Release, Start}, true},
        {"each twice", {Start, Release, Start, Release}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        // Stays null in the cases that never begin, and would turn null again if the wrapped
        // monitor were destroyed.
        QPointer<ManualConnectivityMonitor> inner;
        DeferredConnectivityMonitor monitor(nullptr, [&]() -> ConnectivityMonitor * {
            ++made;
            inner = new ManualConnectivityMonitor;
            return inner;
        });
        for (Step step : c.steps)
            step == Start ? monitor.start() : monitor.release();
        EXPECT_EQ(monitor.begun(), c.begun);
        EXPECT_EQ(made, c.begun ? 1 : 0) << "the wrapped monitor is made once, and only when both happened";
        // Without a wrapped monitor there is nothing to report through.
        if (!c.begun)
            continue;
        ASSERT_TRUE(inner);
        EXPECT_TRUE(inner->started());
        // Attached after the beginning, so it counts only the two reports below. They must arrive
        // in order with their values unchanged: first false, then true.
        QSignalSpy paths(&monitor, &ConnectivityMonitor::pathUpdated);
        inner->report(false);
        inner->report(true);
        ASSERT_EQ(paths.size(), 2);
        EXPECT_FALSE(paths.at(0).at(0).toBool());
        EXPECT_TRUE(paths.at(1).at(0).toBool());
    }
}

// Keeping a page's content within reach: where a scrolled view moves to show
// a part of its content, and when the parts pinned around it may stay pinned.

#include "ui/pinned_share.h"
#include "ui/scroll_into_view.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(ScrollIntoView, MovesTheLeastThatShowsThePart)
{
    // A view 300 high over content that scrolls from 0 to 700, now at 100, with a margin of 16.
    struct Case {
        const char *name;
        qreal top, bottom; // the part, in the view's coordinates
        qreal contentY;
    };
    const Case cases[] = {
        {"in sight stays", 50, 120, 100},
        {"below comes up to the bottom edge", 350, 400, 216},
        {"above comes down to the top edge", -80, -20, 4},
        {"taller than the view shows from its top", 200, 900, 284},
        {"straddling the bottom edge comes up", 250, 320, 136},
        {"past the end stops at the end", 1200, 1250, 700},
        {"before the start stops at the start", -500, -450, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(revealedContentY(100, 300, 0, 700, c.top, c.bottom, 16), c.contentY) << c.name;
    // Content shorter than the view: it stays at the start.
    EXPECT_DOUBLE_EQ(revealedContentY(0, 300, 0, -100, 350, 400, 16), 0);
}

TEST(PinnedShare, PinsAtMostAThirdOfThePage)
{
    EXPECT_TRUE(PinnedShare::pinnable(200, 600));
    EXPECT_FALSE(PinnedShare::pinnable(200.5, 600));
    EXPECT_TRUE(PinnedShare::pinnable(500, 0)) << "a page not yet sized pins";
    EXPECT_TRUE(PinnedShare::pinnable(0, 600));

    PinnedShare share;
    QSignalSpy changes(&share, &PinnedShare::pinnedChanged);
    share.setPage(600);
    share.setParts(150);
    EXPECT_TRUE(share.pinned());
    share.setParts(320); // the largest text
    EXPECT_FALSE(share.pinned());
    share.setPage(1200); // a taller window
    EXPECT_TRUE(share.pinned());
    EXPECT_EQ(changes.size(), 2);
}

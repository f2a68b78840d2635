// The site page drawn over Ava's sample sites: no working site, signed out
// with alerts and inductions to confirm, signed in with everything read and
// confirmed, offline, and a document open in the preview.

#include "technician/screens/technician_site_page.h"
#include "technician_screen_fixture.h"

using namespace flow;

// Draws the site page in one workspace state after another and checks which named items it shows,
// which are enabled and what they say. A test logs in, selects or clears the site, may go offline,
// and only then calls eachLook with a name, the QML to load and a block of checks. Inside a block,
// items are found through shown() and textOf(), while the controller comes from the root item's
// model property. What a block does to the workspace stays for the next block of the same test.
class TechnicianSiteScreen : public TechnicianScreenTest {
protected:
    // The page scrolled down by `share` of what lies below its window.
    void scrollDown(double share)
    {
        QQuickItem *scroll = shown("siteScroll");
        ASSERT_TRUE(scroll);
        // With content 1500 high in a window of 600, 900 lies below, so a share of 0.5 scrolls to
        // 450. Content shorter than the window makes this negative, and the max below then keeps
        // the page at 0.
        const double below = scroll->property("contentHeight").toDouble() - scroll->height();
        scroll->setProperty("contentY", std::max(0.0, below * share));
        ui->settle();
    }
};

TEST_F(TechnicianSiteScreen, NoWorkingSiteShowsOnlyThePicker)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(QString()));
    eachLook("technician-site-page-none", w, "TechnicianSite {}", [&] {
        EXPECT_TRUE(shown("siteChoice"));
        // The sections that belong to a site must be absent, and so must the error, since having
        // no site is not a failure.
        EXPECT_FALSE(shown("yourSiteSection"));
        EXPECT_FALSE(shown("trainingSection"));
        EXPECT_FALSE(shown("errorMessage"));
    });
}

TEST_F(TechnicianSiteScreen, SignedOutThenSignedInWithEverythingRead)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(kingsPark));
    eachLook("technician-site-page", w, "TechnicianSite {}", [&] {
        EXPECT_EQ(textOf("presenceText"), "You are not currently signed in at this site.");
        EXPECT_EQ(textOf("siteAttendance"), "Sign in to site");
        EXPECT_TRUE(shown("siteAttendance")->isEnabled());
        EXPECT_TRUE(shown("markAlert-al-kp-bees")->isEnabled());
        EXPECT_TRUE(shown("newerVersion-pub-kp-induction-3"));
        // The button waits for the switch of the same item: it is disabled here and enabled once
        // setConfirmation has run.
        EXPECT_FALSE(shown("confirmVersion-pub-kp-induction-3")->isEnabled());
        EXPECT_TRUE(shown("confirmSwitch-pub-kp-induction-3"));
        root->property("model").value<TechnicianSiteController *>()->setConfirmation("pub-kp-induction-3", true);
        ui->settle();
        EXPECT_TRUE(shown("confirmVersion-pub-kp-induction-3")->isEnabled());
    });
    eachLook("technician-site-page-lower", w, "TechnicianSite {}", [&] {
        scrollDown(1);
        EXPECT_TRUE(shown("openFile-file-kp-sds"));
        EXPECT_TRUE(shown("openFile-file-kp-emergency"));
    });

    // The worker signs in, reads the alert and confirms both items.
    eachLook("technician-site-page-signed-in", w, "TechnicianSite {}", [&] {
        auto *page = root->property("model").value<TechnicianSiteController *>();
        // The button that signs in also signs out, so a second pass over the same workspace must
        // not click it again. The guard skips all the steps once the page is signed in.
        if (!page->signedIn()) {
            ui->click(shown("siteAttendance"));
            // Waits for the command to end as well as for the new state, so that the next click
            // does not meet a busy page.
            ASSERT_TRUE(waitUntil([&] { return page->signedIn() && !page->busy(); }));
            ui->click(shown("markAlert-al-kp-bees"));
            ASSERT_TRUE(waitUntil([&] { return shown("alertRead-al-kp-bees") && !page->busy(); }));
            for (const char *item : {"pub-kp-induction-3", "pub-kp-bees-1"}) {
                page->setConfirmation(QString::fromLatin1(item), true);
                // The confirmation is set before the item is confirmed, and each item finishes
                // before the next one starts.
                runTask(page->confirmItem(QString::fromLatin1(item)));
            }
            ui->settle();
        }
        EXPECT_EQ(page->error(), "");
        EXPECT_EQ(textOf("presenceText"), "You are recorded as on site.");
        EXPECT_EQ(textOf("siteAttendance"), "Sign out of site");
        EXPECT_TRUE(shown("alertRead-al-kp-bees"));
        EXPECT_TRUE(shown("confirmed-pub-kp-induction-3"));
        EXPECT_FALSE(shown("newerVersion-pub-kp-induction-3"));
        EXPECT_FALSE(shown("confirmVersion-pub-kp-bees-1"));
    });
}

TEST_F(TechnicianSiteScreen, OfflineTheSiteCommandsWait)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(QStringLiteral("p-swan-foreshore")));
    goOffline(w);
    eachLook("technician-site-page-offline", w, "TechnicianSite {}", [&] {
        EXPECT_FALSE(shown("siteAttendance")->isEnabled());
        EXPECT_FALSE(shown("markAlert-al-sf-tide")->isEnabled());
        // Nothing in this test marks this alert, so it was already read in the sample data and
        // must still show as read offline.
        EXPECT_TRUE(shown("alertRead-al-sf-path"));
        EXPECT_TRUE(shown("openFile-file-sf-traffic")->isEnabled());
        EXPECT_EQ(textOf("checksNote"), "These are recorded checks and do not automatically prevent sign-in.");
        EXPECT_TRUE(shown("errorMessage")) << "the workspace's failure";
    });
}

TEST_F(TechnicianSiteScreen, ADocumentOpensInThePreview)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(kingsPark));
    eachLook("technician-site-page-preview", w, "TechnicianSite {}", [&] {
        auto *page = root->property("model").value<TechnicianSiteController *>();
        ASSERT_TRUE(shown("openFile-file-kp-induction"));
        page->openFile(QStringLiteral("file-kp-induction"), QStringLiteral("Kings Park induction v3.pdf"));
        // The preview appears some time after openFile returns, so its close button is waited for
        // rather than checked at once.
        ASSERT_TRUE(waitUntil([&] { return shown("closeSitePDF"); }));
        ui->settle();
        ui->click(shown("closeSitePDF"));
        ASSERT_TRUE(waitUntil([&] { return !shown("closeSitePDF"); }));
        EXPECT_FALSE(page->previewing());
        // Opening another file after closing the first shows that the preview can be used again,
        // and leaves it open when the block ends.
        page->openFile(QStringLiteral("file-kp-emergency"), QStringLiteral("Emergency plan.pdf"));
        ASSERT_TRUE(waitUntil([&] { return shown("closeSitePDF"); }));
    });
}

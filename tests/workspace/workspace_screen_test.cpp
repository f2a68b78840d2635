/*
 * Exercises how a screen is tied to a workspace, using two small subclasses that count their
 * refreshes. Setting a workspace refreshes the screen once, and from then on the followed signals
 * bring one refresh each until another workspace, or null, takes its place. The counts run on
 * through a test, so an expected number includes the refreshes before it.
 */
#include "workspace/workspace_screen.h"
#include "workspace_fixture.h"

#include <QSignalSpy>

namespace {

// A screen that follows the connection and counts its refreshes, noting
// whether `workspace` already named the new workspace when it refreshed.
class CountingScreen : public WorkspaceScreen {
public:
    int refreshes = 0;
    Workspace *seen = nullptr;

    using WorkspaceScreen::refreshOn;

protected:
    void followWorkspace(Workspace *workspace) override
    {
        // Follows one signal more than the base does, so a change of connection refreshes this
        // screen too.
        refreshOn(workspace, {&Workspace::onlineChanged, &Workspace::recordsChanged});
    }
    void refreshFromWorkspace() override
    {
        ++refreshes;
        // Read during the refresh itself, so a workspace assigned only afterwards would show up
        // here as the old one.
        seen = workspace();
    }
};

// A screen that keeps the base's following: the records only.
class RecordsScreen : public WorkspaceScreen {
public:
    int refreshes = 0;

protected:
    void refreshFromWorkspace() override { ++refreshes; }
};

class WorkspaceScreenTest : public WorkspaceTest {};

} // namespace

TEST_F(WorkspaceScreenTest, AnotherWorkspaceDropsTheConnectionsOfTheOneBefore)
{
    Workspace &first = create();
    Workspace second(environment(std::nullopt));
    CountingScreen screen;
    QSignalSpy announced(&screen, &WorkspaceScreen::workspaceChanged);

    screen.setWorkspace(&first);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(screen.refreshes, 1);
    EXPECT_EQ(screen.seen, &first);
    emit first.onlineChanged();
    emit first.recordsChanged();
    // One refresh for setting the workspace and one for each of the two signals.
    EXPECT_EQ(screen.refreshes, 3);

    // The same workspace again changes nothing.
    screen.setWorkspace(&first);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(screen.refreshes, 3);

    screen.setWorkspace(&second);
    EXPECT_EQ(announced.count(), 2);
    EXPECT_EQ(screen.refreshes, 4);
    EXPECT_EQ(screen.seen, &second);
    emit first.recordsChanged();
    emit first.onlineChanged();
    EXPECT_EQ(screen.refreshes, 4) << "the workspace before no longer refreshes the screen";
    emit second.onlineChanged();
    EXPECT_EQ(screen.refreshes, 5);

    // Taken away: refreshed once more, and nothing follows any more.
    screen.setWorkspace(nullptr);
    EXPECT_EQ(screen.refreshes, 6);
    EXPECT_EQ(screen.seen, nullptr);
    emit second.recordsChanged();
    EXPECT_EQ(screen.refreshes, 6);
}

TEST_F(WorkspaceScreenTest, GuardsFollowTheWorkspaceSet)
{
    Workspace &w = create();
    CountingScreen screen;
    EXPECT_FALSE(screen.storeGeneration().has_value());
    screen.setWorkspace(&w);
    EXPECT_EQ(screen.storeGeneration(), w.generation());
    // Taken while `w` is set. The workspace itself lives on below, so it is its removal from the
    // screen that makes the guard stale.
    const ScreenGuard before = screen.guard();
    EXPECT_FALSE(before.stale());

    screen.setWorkspace(nullptr);
    EXPECT_TRUE(before.stale()) << "a task started on the workspace taken away ends quietly";
    EXPECT_FALSE(screen.storeGeneration().has_value());
}

TEST_F(WorkspaceScreenTest, ByDefaultAScreenRefreshesWhenTheRecordsChange)
{
    Workspace &w = create();
    RecordsScreen screen;
    screen.setWorkspace(&w);
    EXPECT_EQ(screen.refreshes, 1);
    emit w.recordsChanged();
    EXPECT_EQ(screen.refreshes, 2);
    // Neither signal is among those the base follows, so the count stays at 2.
    emit w.onlineChanged();
    emit w.userChanged();
    EXPECT_EQ(screen.refreshes, 2);
}

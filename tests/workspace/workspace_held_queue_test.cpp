// The queue the workspace holds follows what it writes to the store, without
// reading the whole queue again, and stays what a read of the store gives.

#include "workspace_fixture.h"

using Access = WorkspaceTestAccess;

namespace {

class HeldQueueTest : public QueueTest {
protected:
    // The queue held is what a read of the store gives, in the same order,
    // with the same rows that cannot be read.
    void expectHeldIsStored(const Workspace &w, const char *when)
    {
        SCOPED_TRACE(when);
        const StoredList<LocalSubmission> stored = runTask(store->loadSubmissions(*w.user(), w.originText()));
        EXPECT_EQ(ids(w.submissions()), ids(stored.items));
        EXPECT_TRUE(w.submissions() == stored.items) << "the same ids, but not the same submissions";
        EXPECT_EQ(w.unreadableSubmissions(), stored.unreadable);
    }

    static QStringList ids(const QList<LocalSubmission> &queue)
    {
        QStringList list;
        for (const LocalSubmission &s : queue)
            list.append(s.id);
        return list;
    }

    // Saves site work offline at the workspace's clock as it stands.
    void saveNow(Workspace &w, const QString &key, const char *json = R"({"notes":"Same second"})")
    {
        Access::setOnline(w, false);
        runTask(w.save("diaries", "save", site(json), key));
        Access::setOnline(w, true);
    }
};

TEST_F(HeldQueueTest, SavesAndStateChangesOpenNoStoredRowAndLeaveTheQueueAsStored)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Early"})"), "early");
    quint64 opened = store->rowsOpened();

    // New work, a photograph linked to it, and saves in the same second,
    // whose ids settle their order as in the store.
    queueFamily(w, "held");
    clock = clock.addSecs(1);
    saveNow(w, "tie-b");
    saveNow(w, "tie-a");
    saveNow(w, "tie-c");
    EXPECT_EQ(store->rowsOpened(), opened) << "a save opens no stored row";
    expectHeldIsStored(w, "after saves");
    EXPECT_EQ(ids(w.submissions()),
              (QStringList{"early", "held-A", "held-B", "held-C", "tie-a", "tie-b", "tie-c"}));
    // The same save again leaves the stored work as it is.
    saveNow(w, "tie-a");
    EXPECT_EQ(w.submissionCount(), 7);

    // A correction opened and closed.
    opened = store->rowsOpened();
    runTask(w.holdForCorrection("held-B"));
    runTask(w.releaseFromCorrection("held-B"));
    runTask(w.holdForCorrection("tie-b"));
    EXPECT_EQ(store->rowsOpened(), opened) << "a change of state opens no stored row";
    expectHeldIsStored(w, "after corrections");

    // Uploads: one refused, the rest confirmed (the refresh after them reads
    // the queue again).
    service->scriptReply("/api/offline/commands",
                         {.status = 422, .body = R"({"error":"Describe the day."})", .contentType = "application/json"});
    runTask(w.flushSubmissions());
    EXPECT_EQ(find(w, "early").state, SubmissionState::needsReview);
    EXPECT_EQ(find(w, "held-A").state, SubmissionState::confirmed);
    expectHeldIsStored(w, "after a flush");

    // A retry (the site renewed, then sent) and discards, one of them refused
    // for the unconfirmed work linked to it.
    runTask(w.retrySubmission("early"));
    EXPECT_EQ(find(w, "early").state, SubmissionState::confirmed);
    runTask(w.discardSubmission("tie-c"));
    runTask(w.discardSubmission("held-A"));
    EXPECT_EQ(w.message(), "This work has linked submissions. Discard those first.");
    expectHeldIsStored(w, "after a retry and discards");
    EXPECT_EQ(ids(w.submissions()), (QStringList{"early", "held-A", "held-B", "held-C", "tie-a", "tie-b"}));

    // A start over the same device reads the same queue.
    const QList<LocalSubmission> held = w.submissions();
    Workspace &again = signIn(supervisor);
    EXPECT_TRUE(again.submissions() == held);
    expectHeldIsStored(again, "after a restart");
}

// A queue held that was not read whole from the store (set by other means, or
// a failed read) is read again after a write instead of being followed.
TEST_F(HeldQueueTest, AQueueNotReadFromTheStoreIsReadAfterTheNextWrite)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"First"})"), "first");
    queue(w, "diaries", site(R"({"notes":"Second"})"), "second");
    Access::setSubmissions(w, {});
    queue(w, "diaries", site(R"({"notes":"Third"})"), "third");
    EXPECT_EQ(ids(w.submissions()), (QStringList{"first", "second", "third"}));
    expectHeldIsStored(w, "after a save");

    Access::setSubmissions(w, {find(w, "second")});
    runTask(w.holdForCorrection("second"));
    EXPECT_EQ(ids(w.submissions()), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(find(w, "second").state, SubmissionState::needsReview);
    expectHeldIsStored(w, "after a state change");

    Access::setSubmissions(w, {find(w, "first")});
    runTask(w.discardSubmission("third"));
    EXPECT_EQ(ids(w.submissions()), (QStringList{"first", "second"}));
    expectHeldIsStored(w, "after a discard");
}

// Rows that cannot be read leave the queue held when discarded by their id.
TEST_F(HeldQueueTest, DiscardedUnreadableRowsLeaveTheQueueHeld)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Readable"})"), "readable");
    const WorkspaceUser user = *w.user();
    underLostKey(user, [&] {
        LocalSubmission lost = find(w, "readable");
        lost.id = QStringLiteral("lost");
        runTask(store->saveCommand(lost, user, w.originText()));
    });
    runTask(w.reloadLocalWork());
    ASSERT_EQ(w.unreadableSubmissionCount(), 1);
    queue(w, "diaries", site(R"({"notes":"Later"})"), "later");
    EXPECT_EQ(w.unreadableSubmissionCount(), 1);
    runTask(w.discardSubmission("lost"));
    EXPECT_EQ(w.unreadableSubmissionCount(), 0);
    expectHeldIsStored(w, "after the discard");
}

} // namespace

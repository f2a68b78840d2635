// The stand-in's sample company (what scripts/run serves) lets each action of
// a record page be tried by the roles that may take it: a pending time entry
// to approve (one written by a diary too), material entries to reverse,
// records to delete, and audit history on records that show it; each action
// is sent once however often it is pressed.

#include "registers/record_detail.h"
#include "support/one_shot.h"
#include "workspace/workspace_fixture.h"

namespace {

class SampleRecordActions : public WorkspaceTest {
protected:
    RecordDetailController &open(const char *member, const char *entity, const char *id)
    {
        page.reset();
        workspace.reset();
        signIn(QString::fromLatin1(member) + QStringLiteral("@greenline.example"));
        page = std::make_unique<RecordDetailController>();
        page->setEntity(QString::fromLatin1(entity));
        page->setRecordId(QString::fromLatin1(id));
        page->setWorkspace(workspace.get());
        return *page;
    }
    void TearDown() override
    {
        page.reset();
        WorkspaceTest::TearDown();
    }
    std::unique_ptr<RecordDetailController> page;
};

TEST_F(SampleRecordActions, EachActionHasASampleRecordToTryItOn)
{
    struct Case {
        const char *member;
        const char *entity;
        const char *id;
        bool approve;
        bool reversal;
        bool deletes;
        bool auditEntries;
        const char *sourceDiary;
    };
    const Case cases[] = {
        {"supervisor", "timesheets", "ts-1", true, false, true, false, ""},
        {"owner", "timesheets", "ts-2", true, false, true, false, ""},
        {"manager", "timesheets", "ts-5", true, false, false, false, "d-3"}, // written by a diary
        {"manager", "timesheets", "ts-3", false, false, true, true, ""},     // approved already
        {"viewer", "timesheets", "ts-1", false, false, false, false, ""},
        {"manager", "material_transactions", "mt-1", false, true, false, true, ""},
        {"admin", "material_transactions", "mt-4", false, true, false, false, ""},
        {"admin", "tasks", "t-1", false, false, true, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.id);
        RecordDetailController &record = open(c.member, c.entity, c.id);
        ASSERT_TRUE(record.found());
        EXPECT_EQ(record.showsApprove(), c.approve);
        EXPECT_EQ(record.showsReversal(), c.reversal);
        EXPECT_EQ(record.showsDelete(), c.deletes);
        EXPECT_EQ(record.showsAudit() && record.auditHistory()->count() > 0, c.auditEntries);
        EXPECT_EQ(record.sourceDiaryId(), c.sourceDiary);
    }
}

TEST_F(SampleRecordActions, APendingSampleTimeEntryIsApproved)
{
    RecordDetailController &entry = open("supervisor", "timesheets", "ts-1");
    ASSERT_TRUE(entry.approveEnabled());
    runTask(entry.performRecordAction(QStringLiteral("approve")));
    EXPECT_EQ(entry.error(), "");
    EXPECT_EQ(entry.status(), "Approved");
    EXPECT_FALSE(entry.showsApprove());
}

// Each action's last button pressed twice in a row and again after its
// success: one request. On a record that offers two actions, the first one's
// success leaves the second as it was.
TEST_F(SampleRecordActions, EachActionIsSentOnceAndHoldsOnlyItself)
{
    const auto action = [this](std::string name, RecordDetailController &page, std::function<void()> fill,
                               std::function<void()> press, std::function<bool()> enabled) {
        return OneShotAction{
            .name = name,
            .press = std::move(press),
            .busy = [&page] { return page.busy(); },
            .error = [&page] { return page.error(); },
            .sent = [this, name] {
                QList<standin::LoggedRequest> found;
                for (const standin::LoggedRequest &request : requestsTo("/api/data"))
                    if (json::parseObject(request.body).value("action").toString() == QString::fromStdString(name))
                        found.append(request);
                return found;
            },
            .fill = std::move(fill),
            .enabled = std::move(enabled),
        };
    };
    {
        RecordDetailController &entry = open("supervisor", "timesheets", "ts-1");
        ASSERT_TRUE(entry.showsApprove() && entry.showsDelete());
        expectEachActionOnItsOwn({
            action("approve", entry, {}, [&entry] { entry.approve(); }, [&entry] { return entry.approveEnabled(); }),
            action("delete", entry, [&entry] { entry.setConfirmation(true); }, [&entry] { entry.confirmDelete(); },
                   [&entry] { return entry.deleteEnabled(); }),
        });
    }
    {
        RecordDetailController &ledger = open("manager", "material_transactions", "mt-1");
        // A reason of other words is another reversal; the page offers none
        // once the entry is reversed.
        OneShotAction reverse = action(
            "reverse", ledger,
            [&ledger] {
                ledger.setReason(QStringLiteral("Counted twice"));
                ledger.setReversing(true);
            },
            [&ledger] { ledger.confirmReversal(); }, [&ledger] { return ledger.reverseEnabled(); });
        expectSentOncePerForm(reverse);
        ledger.setReason(QStringLiteral("Counted three times"));
        EXPECT_FALSE(ledger.showsReversal());
    }
    {
        RecordDetailController &task = open("admin", "tasks", "t-1");
        expectSentOncePerForm(action("delete", task, [&task] { task.setConfirmation(true); },
                                     [&task] { task.confirmDelete(); }, [&task] { return task.deleteEnabled(); }));
    }
}

} // namespace

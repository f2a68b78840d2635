#include "foundation/model/tarvel_error.h"
#include "support/test_support.h"
#include "ui/screen_controller.h"

#include <QCoroSignal>
#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A workspace stand-in: its generation, and a reply the test releases.
class FakeStore : public QObject {
    Q_OBJECT
public:
    qint64 generation() const { return m_generation; }
    void advance() { ++m_generation; }
    // The reply arrives: true for a success, false for a failure.
    void release(bool ok) { emit released(ok); }

signals:
    void released(bool ok);

private:
    qint64 m_generation = 0;
};

// A screen whose one action waits for the store's reply and then writes
// `result` (a success) or throws (a failure).
class SampleScreen : public ScreenController {
    Q_OBJECT
    // The screen's form: one field the QML writes.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit SampleScreen(FakeStore *store) : m_store(store) { followStore(store); }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (m_text == text)
            return;
        m_text = text;
        emit textChanged();
    }

    // A one-shot change: its key for the form, then the store's reply.
    QCoro::Task<> send(bool *finished)
    {
        const auto end = qScopeGuard([finished] { *finished = true; });
        auto action = beginAction();
        if (!action)
            co_return;
        try {
            sentKeys.append(issueKey(Record{{QStringLiteral("text"), m_text}}));
            QPointer<FakeStore> store = m_store;
            const std::optional<bool> ok = co_await qCoro(store.data(), &FakeStore::released);
            if (action->stale())
                co_return;
            if (!ok || !*ok)
                throw TarvelError::message(QStringLiteral("Could not send."));
            action->succeed();
        } catch (const std::exception &error) {
            action->fail(error);
        }
    }
    QStringList sentKeys;

signals:
    void textChanged();

public:
    QCoro::Task<> save(QString failure, bool *resumed, bool *finished)
    {
        const auto done = qScopeGuard([finished] { *finished = true; });
        auto action = beginAction();
        if (!action)
            co_return;
        try {
            QPointer<FakeStore> store = m_store;
            const std::optional<bool> ok = co_await qCoro(store.data(), &FakeStore::released);
            if (action->stale())
                co_return;
            *resumed = true;
            if (!ok || !*ok) {
                if (failure == u"cancel")
                    throw CancelledError();
                throw TarvelError::message(failure);
            }
            result = QStringLiteral("saved");
            action->succeed();
        } catch (const std::exception &error) {
            action->fail(error);
        }
    }

    QString result;

private:
    QPointer<FakeStore> m_store;
    QString m_text;
};

struct Sample {
    FakeStore store;
    std::unique_ptr<SampleScreen> screen = std::make_unique<SampleScreen>(&store);
    bool resumed = false;
    bool finished = false;
    void start(const QString &failure = QStringLiteral("Could not save."))
    {
        finished = false;
        screen->save(failure, &resumed, &finished);
    }
    // The reply arrives (queued, as signals are awaited) and the action ends.
    void reply(bool ok)
    {
        store.release(ok);
        EXPECT_TRUE(waitUntil([this] { return finished; }));
    }
};

TEST(ScreenController, BusyWhileAnActionRunsAndOneActionAtATime)
{
    Sample run;
    QSignalSpy busy(run.screen.get(), &ScreenController::busyChanged);
    run.start();
    EXPECT_TRUE(run.screen->busy());
    EXPECT_FALSE(run.screen->beginAction().has_value()); // a second action does not start
    EXPECT_TRUE(run.screen->busy());
    run.reply(true);
    EXPECT_FALSE(run.screen->busy());
    EXPECT_EQ(run.screen->result, QStringLiteral("saved"));
    EXPECT_EQ(busy.count(), 2);
}

TEST(ScreenController, ErrorIsClearedWhenTheNextActionStartsAndBySuccess)
{
    Sample run;
    run.start();
    run.reply(false);
    EXPECT_EQ(run.screen->error(), QStringLiteral("Could not save."));
    EXPECT_FALSE(run.screen->busy());

    run.start(); // the next action clears the error as it starts
    EXPECT_EQ(run.screen->error(), QString());
    run.reply(false);
    EXPECT_EQ(run.screen->error(), QStringLiteral("Could not save."));

    // A success clears an error set meanwhile (by anything).
    run.start();
    run.screen->clearError();
    run.reply(true);
    EXPECT_EQ(run.screen->error(), QString());

    // A cancellation shows nothing.
    run.start(QStringLiteral("cancel"));
    run.reply(false);
    EXPECT_TRUE(run.resumed);
    EXPECT_EQ(run.screen->error(), QString());
}

TEST(ScreenController, StaleTasksEndQuietly)
{
    // Each way an action goes stale while it waits: nothing after the wait is
    // written, no error shows, and the busy flag of a screen still there clears.
    const struct {
        const char *name;
        std::function<void(Sample &)> change;
    } cases[] = {
        {"the screen goes", [](Sample &run) { run.screen.reset(); }},
        {"the workspace moves on", [](Sample &run) { run.store.advance(); }},
    };
    for (const auto &c : cases) {
        for (bool ok : {true, false}) {
            Sample run;
            run.start();
            c.change(run);
            run.reply(ok);
            EXPECT_FALSE(run.resumed) << c.name;
            if (run.screen) {
                EXPECT_EQ(run.screen->result, QString()) << c.name;
                EXPECT_EQ(run.screen->error(), QString()) << c.name;
                EXPECT_FALSE(run.screen->busy()) << c.name;
            }
        }
    }
}

TEST(ScreenController, AGoneWorkspaceMakesTheGuardStale)
{
    auto store = std::make_unique<FakeStore>();
    SampleScreen screen(store.get());
    const ScreenGuard guard = screen.guard();
    EXPECT_FALSE(guard.stale());
    EXPECT_EQ(guard.screen(), &screen);
    store.reset();
    EXPECT_TRUE(guard.stale());
    EXPECT_EQ(guard.screen(), nullptr);

    // A screen that follows no workspace goes stale only by going.
    auto lone = std::make_unique<SampleScreen>(nullptr);
    const ScreenGuard loneGuard = lone->guard();
    EXPECT_FALSE(loneGuard.stale());
    lone.reset();
    EXPECT_TRUE(loneGuard.stale());
}

TEST(ScreenController, TicketKeepsItsKeyForAnUnchangedRetry)
{
    SampleScreen screen(nullptr);
    const Record payload{{QStringLiteral("action"), QStringLiteral("approve")}, {QStringLiteral("id"), 7}};
    const QString first = screen.issueKey(payload);
    EXPECT_EQ(screen.issueKey(payload), first);
    EXPECT_NE(screen.issueKey(Record{{QStringLiteral("id"), 8}}), first);
}

// A change that went through leaves the screen done (its button disabled)
// until a value of its form changes; until then the same request keeps its
// key, and after the change the same words are a new request.
TEST(ScreenController, ASentChangeIsDoneUntilTheFormChanges)
{
    FakeStore store;
    SampleScreen screen(&store);
    QSignalSpy doneChanges(&screen, &ScreenController::doneChanged);
    screen.setText(QStringLiteral("Mower checks"));
    const Record payload{{QStringLiteral("text"), QStringLiteral("Mower checks")}};
    bool finished = false;
    const auto send = [&](bool ok) {
        finished = false;
        screen.send(&finished);
        store.release(ok);
        EXPECT_TRUE(waitUntil([&] { return finished; }));
    };

    send(false);
    EXPECT_FALSE(screen.done()) << "a failure is not done";
    send(true);
    EXPECT_TRUE(screen.done());
    EXPECT_EQ(doneChanges.count(), 1);
    ASSERT_EQ(screen.sentKeys.size(), 2);
    EXPECT_EQ(screen.sentKeys[0], screen.sentKeys[1]) << "the retry of a failure";

    // A notify that changes no value, and an action that sends no change,
    // leave it done; the same request again takes the same key.
    emit screen.textChanged();
    bool resumed = false;
    finished = false;
    screen.save({}, &resumed, &finished);
    store.release(true);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(screen.done());
    EXPECT_EQ(screen.issueKey(payload), screen.sentKeys[1]);

    // An edit ends it; typing the same words again is a new request.
    screen.setText(QStringLiteral("Mower checks v2"));
    EXPECT_FALSE(screen.done());
    screen.setText(QStringLiteral("Mower checks"));
    EXPECT_NE(screen.issueKey(payload), screen.sentKeys[1]);

    // A form held elsewhere reports its edits itself.
    send(true);
    EXPECT_TRUE(screen.done());
    const QString sent = screen.sentKeys.last();
    screen.formEdited();
    EXPECT_FALSE(screen.done());
    EXPECT_NE(screen.issueKey(payload), sent);
}

} // namespace

#include "screen_controller_test.moc"

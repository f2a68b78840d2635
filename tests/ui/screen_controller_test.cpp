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
// `result` (a success) or throws (a failure); and whose one-shot changes each
// send one field of its form.
class SampleScreen : public ScreenController {
    Q_OBJECT
    // The screen's form: two fields the QML writes.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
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
    QString note() const { return m_note; }
    void setNote(const QString &note)
    {
        if (m_note == note)
            return;
        m_note = note;
        emit noteChanged();
    }
    // A value held outside the properties, which "tally" counts.
    int tally = 0;
    // What a success of "text" empties before it succeeds.
    bool emptiesText = false;
    using ScreenController::keepsTicket;

    // A one-shot change: "text" sends the text, "note" the note, "tally" the
    // tally, any other the whole form; its key, then the store's reply.
    QCoro::Task<> send(QString action, bool *finished)
    {
        const auto end = qScopeGuard([finished] { *finished = true; });
        if (done(action))
            co_return;
        auto running = beginAction();
        if (!running)
            co_return;
        try {
            sentKeys.append(issueKey(action, payload(action)));
            QPointer<FakeStore> store = m_store;
            const std::optional<bool> ok = co_await qCoro(store.data(), &FakeStore::released);
            if (running->stale())
                co_return;
            if (!ok || !*ok)
                throw TarvelError::message(QStringLiteral("Could not send."));
            if (action == u"text" && emptiesText)
                setText({});
            running->succeed();
        } catch (const std::exception &error) {
            running->fail(error);
        }
    }
    Record payload(const QString &action) const
    {
        if (action == u"text")
            return {{QStringLiteral("text"), m_text}};
        if (action == u"note")
            return {{QStringLiteral("note"), m_note}};
        if (action == u"tally")
            return {{QStringLiteral("tally"), tally}};
        return {{QStringLiteral("text"), m_text}, {QStringLiteral("note"), m_note}};
    }
    QStringList sentKeys;

signals:
    void textChanged();
    void noteChanged();

protected:
    QVariant actionValues(const QString &action) const override
    {
        if (action == u"text")
            return m_text;
        if (action == u"note")
            return m_note;
        if (action == u"tally")
            return tally;
        return ScreenController::actionValues(action);
    }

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
    QString m_note;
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

TEST(ScreenController, EachActionKeepsItsKeyForAnUnchangedRetry)
{
    SampleScreen screen(nullptr);
    const Record payload{{QStringLiteral("action"), QStringLiteral("approve")}, {QStringLiteral("id"), 7}};
    const QString first = screen.issueKey(QStringLiteral("approve"), payload);
    EXPECT_EQ(screen.issueKey(QStringLiteral("approve"), payload), first);
    EXPECT_NE(screen.issueKey(QStringLiteral("approve"), Record{{QStringLiteral("id"), 8}}), first);
    // Another action has a ticket of its own.
    EXPECT_NE(screen.issueKey(QStringLiteral("delete"), payload), screen.issueKey(QStringLiteral("approve"), payload));
    EXPECT_EQ(screen.ticket(QStringLiteral("delete")).key, screen.issueKey(QStringLiteral("delete"), payload));
}

struct Sending {
    FakeStore store;
    SampleScreen screen{&store};
    // Sends one action, the store replying `ok`; the number of keys taken.
    qsizetype send(const QString &action, bool ok = true)
    {
        bool finished = false;
        const qsizetype before = screen.sentKeys.size();
        screen.send(action, &finished);
        if (screen.sentKeys.size() > before)
            store.release(ok);
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return screen.sentKeys.size() - before;
    }
};

// A change that went through is done for the values it counts, and for
// nothing else: the screen's other changes go as before, and the change
// itself goes again once its values differ from those at its success (and
// is done again once they are back).
TEST(ScreenController, EachActionIsDoneForTheValuesItSent)
{
    Sending run;
    SampleScreen &screen = run.screen;
    QSignalSpy doneChanges(&screen, &ScreenController::doneChanged);
    screen.setText(QStringLiteral("Mower checks"));
    screen.setNote(QStringLiteral("Gate 3"));

    EXPECT_EQ(run.send(QStringLiteral("text"), false), 1);
    EXPECT_FALSE(screen.done(QStringLiteral("text"))) << "a failure is not done";
    EXPECT_EQ(run.send(QStringLiteral("text")), 1);
    EXPECT_EQ(screen.sentKeys[0], screen.sentKeys[1]) << "the retry of a failure";
    EXPECT_TRUE(screen.done(QStringLiteral("text")));
    EXPECT_FALSE(screen.done(QStringLiteral("note")));
    EXPECT_EQ(doneChanges.count(), 1);

    // Done, it sends nothing; the other change goes, and is done beside it.
    EXPECT_EQ(run.send(QStringLiteral("text")), 0);
    EXPECT_EQ(run.send(QStringLiteral("note")), 1);
    EXPECT_TRUE(screen.done(QStringLiteral("note")));
    EXPECT_TRUE(screen.done(QStringLiteral("text")));
    EXPECT_EQ(doneChanges.count(), 2);

    // A notify that changes no value, and an action that sends no change,
    // leave both done.
    emit screen.textChanged();
    bool resumed = false;
    bool finished = false;
    screen.save({}, &resumed, &finished);
    run.store.release(true);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(screen.done(QStringLiteral("text")) && screen.done(QStringLiteral("note")));
    EXPECT_EQ(doneChanges.count(), 2);

    // An edit of one field leaves the other change done; edited back, the
    // change is done again: done is a comparison, not a latch.
    screen.setNote(QStringLiteral("Gate 4"));
    EXPECT_FALSE(screen.done(QStringLiteral("note")));
    EXPECT_TRUE(screen.done(QStringLiteral("text")));
    EXPECT_EQ(doneChanges.count(), 3);
    screen.setNote(QStringLiteral("Gate 3"));
    EXPECT_TRUE(screen.done(QStringLiteral("note")));
    EXPECT_EQ(doneChanges.count(), 4);
    EXPECT_EQ(run.send(QStringLiteral("note")), 0);

    // Other values go, under a new key; a retry of them keeps it.
    screen.setNote(QStringLiteral("Gate 5"));
    EXPECT_EQ(run.send(QStringLiteral("note"), false), 1);
    EXPECT_EQ(run.send(QStringLiteral("note")), 1);
    const QStringList &keys = screen.sentKeys;
    EXPECT_EQ(keys.at(keys.size() - 1), keys.at(keys.size() - 2));
    EXPECT_NE(keys.last(), keys.at(2));
    EXPECT_TRUE(screen.done(QStringLiteral("note")));

    // A change without values of its own counts the whole form.
    EXPECT_EQ(run.send(QStringLiteral("form")), 1);
    EXPECT_TRUE(screen.done(QStringLiteral("form")));
    screen.setText(QStringLiteral("Mower checks v2"));
    EXPECT_FALSE(screen.done(QStringLiteral("form")));
    EXPECT_FALSE(screen.done(QStringLiteral("text")));
    EXPECT_TRUE(screen.done(QStringLiteral("note")));

    // A value held outside the properties is compared when the screen asks.
    EXPECT_EQ(run.send(QStringLiteral("tally")), 1);
    EXPECT_TRUE(screen.done(QStringLiteral("tally")));
    const qsizetype changes = doneChanges.count();
    ++screen.tally;
    screen.compareForm();
    EXPECT_FALSE(screen.done(QStringLiteral("tally")));
    EXPECT_EQ(doneChanges.count(), changes + 1);
}

// The values a success leaves are what the change is done for: a form the
// success emptied, filled with the same words again, is a new request under
// a new key, unless the change keeps its ticket, which sends the same words
// under the same key.
TEST(ScreenController, AFormEmptiedBySuccessStartsANewRequestUnlessItKeepsItsTicket)
{
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "keeps its ticket" : "renews its ticket");
        Sending run;
        SampleScreen &screen = run.screen;
        screen.emptiesText = true;
        if (keeps)
            screen.keepsTicket(QStringLiteral("text"));
        screen.setText(QStringLiteral("Rosa Diaz"));
        ASSERT_EQ(run.send(QStringLiteral("text")), 1);
        EXPECT_EQ(screen.text(), "");
        EXPECT_TRUE(screen.done(QStringLiteral("text"))) << "done for the emptied form";
        screen.setText(QStringLiteral("Rosa Diaz"));
        EXPECT_FALSE(screen.done(QStringLiteral("text")));
        ASSERT_EQ(run.send(QStringLiteral("text"), false), 1);
        ASSERT_EQ(run.send(QStringLiteral("text")), 1);
        const QStringList &keys = screen.sentKeys;
        EXPECT_EQ(keys[1] == keys[0], keeps) << "the same words again";
        EXPECT_EQ(keys[2], keys[1]) << "the retry of a failure";
    }
}

} // namespace

#include "screen_controller_test.moc"

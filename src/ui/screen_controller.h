#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/mutation_ticket.h"

#include <QMetaProperty>
#include <QObject>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <optional>

class ScreenController;

// The guard of one coroutine started by a screen controller. It remembers the
// controller (a QPointer) and the generation of the workspace the controller
// follows when the task started; after every co_await the task asks stale()
// and ends quietly (co_return, touching nothing) when it holds: the screen is
// gone, or the workspace was signed out, reset or moved to another company
// meanwhile.
class ScreenGuard {
public:
    bool stale() const;
    // The controller while the guard is not stale, else null.
    ScreenController *screen() const;

protected:
    friend class ScreenController;
    explicit ScreenGuard(ScreenController *screen);

    QPointer<ScreenController> m_screen;
    std::optional<qint64> m_generation;
};

// One user action of a screen: the guard, and the screen's busy flag for as
// long as the action lives (cleared when the coroutine ends, however it ends,
// while the screen is still there). succeed() clears the error slot, and when
// the action sent a change (it took a key with issueKey, or called sends)
// makes that change `done` for the values it counts as they are now; fail()
// fills the error slot, unless the action went stale.
class ScreenAction : public ScreenGuard {
public:
    ScreenAction(ScreenAction &&other) noexcept;
    ScreenAction &operator=(ScreenAction &&) = delete;
    ~ScreenAction();

    void succeed();
    // The failure's sentence in the error slot; a cancellation shows nothing.
    void fail(const std::exception &failure);
    void fail(const QString &message);

private:
    friend class ScreenController;
    explicit ScreenAction(ScreenController *screen);
    bool m_owner = true;
};

// The base of every screen's controller: the `busy` flag that keeps the
// screen's own actions from overlapping, the one-sentence `error` slot (cleared
// when the next action starts and by a success), the idempotency tickets of
// the changes it sends, and the guard of its coroutines.
//
// One-shot actions (publish, submit, send, record a payment, invite,
// approve…) are the actions that send a change. Each has a name, and takes
// its key with issueKey(name, payload) from a MutationTicket of its own: the
// same payload gives the same key, so a retry after a failure is the same
// request. Once an action succeeds it is done(name) for as long as the values
// it counts equal those it left at its success (what the success empties is
// emptied before succeed()), and its control stays disabled meanwhile; the
// other actions of the screen are untouched by it. Done is a comparison, not
// a latch: values edited and edited back are done again.
//
// The values an action counts are, unless the screen says otherwise
// (actionValues), its form: the values of the properties the screen's QML
// writes (a property with a setter and a notify signal), each as formValue
// reads it. A notify signal alone, such as one emitted when busy ends, changes
// nothing. A form held elsewhere (a list of choices, rows) is given through
// actionValues, and the screen calls compareForm() after its edits.
//
// The first send of a done action's values after they changed takes a fresh
// ticket: the same words typed again into a form its success emptied are a
// new request. An action whose ticket is kept (keepsTicket) sends the same
// payload again under the same key, whatever succeeded before.
//
//   QCoro::Task<> SiteActions::approve()
//   {
//       auto action = beginAction(QStringLiteral("approve")); // clears error, sets busy
//       if (!action)
//           co_return;                        // an action runs, or approve is done
//       try {
//           const Record payload = ...;
//           co_await m_workspace->save(payload, issueKey(QStringLiteral("approve"), payload));
//           if (action->stale())
//               co_return;                    // screen gone or workspace moved on
//           action->succeed();
//       } catch (const std::exception &failure) {
//           action->fail(failure);            // quiet when stale
//       }
//   }                                         // busy cleared here
class ScreenController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScreenController)
    QML_UNCREATABLE("The base of the screens' controllers.")

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit ScreenController(QObject *parent = nullptr);
    ~ScreenController() override;

    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    Q_INVOKABLE void clearError() { setError({}); }

    // Starts an action: none while one runs (busy), else clears the error and
    // sets busy until the returned action ends.
    std::optional<ScreenAction> beginAction();
    // Starts the action that sends `change`: none while one runs or while
    // that change is done (its control is off), else as beginAction, with
    // `change` as what it sends.
    std::optional<ScreenAction> beginAction(const QString &change);
    // A guard without the busy flag, for loads that run beside the actions.
    ScreenGuard guard();

    // The workspace whose generation() the guards compare (either workspace:
    // both count their sign-outs, resets and company moves as `generation`).
    // A workspace that is destroyed makes every guard taken while it was
    // followed stale.
    template<class Store>
    void followStore(Store *store)
    {
        if (!store) {
            m_generation = {};
            return;
        }
        m_generation = [pointer = QPointer<Store>(store)]() -> std::optional<qint64> {
            if (!pointer)
                return std::nullopt;
            return pointer->generation();
        };
    }
    // The generation of the followed workspace; none without one (or once it is gone).
    std::optional<qint64> storeGeneration() const;

    // The idempotency ticket of one action: the same key for an unchanged
    // retry.
    MutationTicket &ticket(const QString &action);
    // The key of the change the running action sends as `action` (which makes
    // its success done); the same key as last time for the same payload.
    QString issueKey(const QString &action, const JSONValue &payload);
    // The running action sends `action` without a key of its own.
    void sends(const QString &action);
    // The action succeeded and the values it counts are those at its success.
    bool done(const QString &action) const;

public slots:
    // Compares each succeeded action's values with those at its success
    // again (doneChanged when one differs from before); a screen calls it
    // after an edit of values it holds outside its properties.
    void compareForm();

signals:
    void busyChanged();
    void errorChanged();
    // Whether some action is done changed.
    void doneChanged();

protected:
    void setBusy(bool busy);
    void setError(const QString &error);
    // The values `action` counts: the form, unless the screen says otherwise.
    virtual QVariant actionValues(const QString &action) const;
    // The form: the values of the properties the QML writes.
    QVariantList formValues() const;
    // The value of one property the QML writes, as the form counts it: the
    // property's value. A screen given a record to act on counts the record
    // without what the service moves on by itself with each change (its
    // version), so the success that moves it is no edit of the form.
    virtual QVariant formValue(const QMetaProperty &property) const;
    // The ticket of `action` outlives its successes: the same payload is the
    // same request however often it is sent.
    void keepsTicket(const QString &action);

private:
    friend class ScreenGuard;
    friend class ScreenAction;

    struct Sent {
        std::optional<MutationTicket> ticket;
        // The values the action counted at its last success.
        std::optional<QVariant> values;
        // Whether the ticket was renewed since that success.
        bool renewed = false;
        bool keepsTicket = false;
    };

    void succeeded(const QString &action);
    // Connects the notify signal of every property the QML writes to
    // compareForm, once.
    void followForm();

    bool m_busy = false;
    // The change the running action sends, if any.
    QString m_sending;
    // The actions done at the last comparison.
    QSet<QString> m_done;
    bool m_followsForm = false;
    QString m_error;
    std::function<std::optional<qint64>()> m_generation;
    QHash<QString, Sent> m_sent;
};

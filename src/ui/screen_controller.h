#pragma once

#include "foundation/model/json.h"
#include "foundation/schema/mutation_ticket.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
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
// the action sent a change (it took a key with issueKey) marks the screen
// `done`; fail() fills the error slot, unless the action went stale.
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
// when the next action starts and by a success), the screen's MutationTicket
// where it changes records, and the guard of its coroutines.
//
// One-shot actions (publish, submit, send, record a payment, invite,
// approve…) are the actions that send a change: they take its key with
// issueKey. Once one succeeds the screen is `done` until its form changes, and
// its button stays disabled meanwhile (`enabled: !controller.busy &&
// !controller.done`). The form changes when the value of a property the
// screen's QML writes (a property with a setter and a notify signal) differs
// from its value at the success (a notify signal alone, such as one emitted
// when busy ends, changes nothing), or when the screen calls formEdited() (a
// form held elsewhere, such as a list of choices, calls it on its edits). The
// ticket is kept across the success: until the form changes, the same request
// sent again takes the same key, so the service applies it once. A change of
// the form after the success starts a new request with a fresh ticket, so
// that the same words typed again (a second sign-in of the same visitor) are
// a new change, not a repeat.
//
//   QCoro::Task<> SiteActions::approve()
//   {
//       auto action = beginAction();          // clears error, sets busy
//       if (!action)
//           co_return;                        // an action already runs
//       try {
//           const Record payload = ...;
//           co_await m_workspace->save(payload, issueKey(payload));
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
    // A change this screen sent succeeded and its form has not changed since.
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)

public:
    explicit ScreenController(QObject *parent = nullptr);
    ~ScreenController() override;

    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool done() const { return m_done; }
    Q_INVOKABLE void clearError() { setError({}); }

    // Starts an action: none while one runs (busy), else clears the error and
    // sets busy until the returned action ends.
    std::optional<ScreenAction> beginAction();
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

    // The screen's idempotency ticket: the same key for an unchanged retry or
    // repeat.
    MutationTicket &ticket();
    const MutationTicket &ticket() const;
    // The key of a change the running action sends (which makes its success
    // `done`); the same key as last time for the same payload.
    QString issueKey(const JSONValue &payload);

public slots:
    // The form changed: after a success the next request is a new one (a
    // fresh ticket), and the screen is no longer done.
    void formEdited();

signals:
    void busyChanged();
    void errorChanged();
    void doneChanged();

protected:
    void setBusy(bool busy);
    void setError(const QString &error);
    void setDone(bool done);
    // The value of one property the QML writes, as the form counts it: the
    // property's value. A screen given a record to act on counts the record
    // without what the service moves on by itself with each change (its
    // version), so the success that moves it is no edit of the form.
    virtual QVariant formValue(const QMetaProperty &property) const;

private:
    friend class ScreenGuard;
    friend class ScreenAction;

    // The values of the properties the QML writes.
    QVariantList formValues() const;
    // Connects the notify signal of every property the QML writes to
    // compareForm, once.
    void followForm();

private slots:
    // Not done once a written property holds another value than at the success.
    void compareForm();

private:
    bool m_busy = false;
    bool m_done = false;
    QVariantList m_doneForm;
    // The running action took a key: it sends a change.
    bool m_actionSends = false;
    bool m_followsForm = false;
    QString m_error;
    std::function<std::optional<qint64>()> m_generation;
    mutable std::optional<MutationTicket> m_ticket;
};

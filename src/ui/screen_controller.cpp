/*
 * Runs a screen's actions one at a time and remembers the form values each one last succeeded
 * with. beginAction() marks the screen busy and hands out a ScreenAction, whose end clears the
 * mark; succeed() and fail() report through it unless the store generation has changed since. A
 * success stores the action's current values, and from then on each change of a form property
 * compares them again to update the set of done actions.
 */
#include "ui/screen_controller.h"

#include "foundation/model/tarvel_error.h"

#include <QMetaProperty>

ScreenGuard::ScreenGuard(ScreenController *screen) : m_screen(screen)
{
    if (screen)
        m_generation = screen->storeGeneration();
}

bool ScreenGuard::stale() const
{
    if (!m_screen)
        return true;
    // With no generation source both sides are nullopt and compare equal, so the guard then goes
    // stale only by losing its screen.
    return m_screen->storeGeneration() != m_generation;
}

ScreenController *ScreenGuard::screen() const
{
    return stale() ? nullptr : m_screen.data();
}

ScreenAction::ScreenAction(ScreenController *screen) : ScreenGuard(screen) {}

ScreenAction::ScreenAction(ScreenAction &&other) noexcept : ScreenGuard(other)
{
    // Only one of the two objects may clear the busy mark; otherwise destroying the moved-from one
    // would end the action early.
    other.m_owner = false;
}

ScreenAction::~ScreenAction()
{
    // Tests m_screen and not screen(): a stale action must still clear the busy mark, or the
    // screen could begin no further action.
    if (m_owner && m_screen)
        m_screen->setBusy(false);
}

void ScreenAction::succeed()
{
    ScreenController *screen = this->screen();
    if (!screen)
        return;
    screen->setError({});
    if (m_owner && !screen->m_sending.isEmpty())
        screen->succeeded(screen->m_sending);
}

void ScreenAction::fail(const std::exception &failure)
{
    // A cancelled action is no failure to show, so the error text stays as it is.
    if (dynamic_cast<const CancelledError *>(&failure))
        return;
    fail(errorText(failure));
}

void ScreenAction::fail(const QString &message)
{
    if (ScreenController *screen = this->screen())
        screen->setError(message);
}

ScreenController::ScreenController(QObject *parent) : QObject(parent) {}

ScreenController::~ScreenController() = default;

std::optional<ScreenAction> ScreenController::beginAction()
{
    if (m_busy)
        return std::nullopt;
    setError({});
    // Forgets the previous action's change, so that a success of this one is not credited to it.
    m_sending.clear();
    setBusy(true);
    return ScreenAction(this);
}

std::optional<ScreenAction> ScreenController::beginAction(const QString &change)
{
    // Refuses a repeat while the values still equal those of the last success; nothing is touched
    // then, not even the error.
    if (done(change))
        return std::nullopt;
    std::optional<ScreenAction> action = beginAction();
    // Has to follow beginAction(), which clears m_sending and sets the busy mark that sends()
    // requires.
    if (action)
        sends(change);
    return action;
}

ScreenGuard ScreenController::guard()
{
    return ScreenGuard(this);
}

std::optional<qint64> ScreenController::storeGeneration() const
{
    if (!m_generation)
        return std::nullopt;
    return m_generation();
}

MutationTicket &ScreenController::ticket(const QString &action)
{
    Sent &sent = m_sent[action];
    if (!sent.ticket)
        sent.ticket.emplace();
    return *sent.ticket;
}

QString ScreenController::issueKey(const QString &action, const JSONValue &payload)
{
    Sent &sent = m_sent[action];
    // Values other than those of the last success are a new request, also
    // when they are the same words again.
    if (sent.values && !sent.renewed && !sent.keepsTicket && actionValues(action) != *sent.values) {
        sent.ticket.emplace();
        sent.renewed = true;
    }
    const QString key = ticket(action).issueKey(payload);
    sends(action);
    return key;
}

void ScreenController::sends(const QString &action)
{
    if (m_busy)
        m_sending = action;
}

bool ScreenController::done(const QString &action) const
{
    const auto sent = m_sent.constFind(action);
    return sent != m_sent.cend() && sent->values && actionValues(action) == *sent->values;
}

void ScreenController::keepsTicket(const QString &action)
{
    m_sent[action].keepsTicket = true;
}

void ScreenController::succeeded(const QString &action)
{
    // Connects the form's signals on the first success; before that there are no stored values to
    // compare with.
    followForm();
    Sent &sent = m_sent[action];
    sent.values = actionValues(action);
    sent.renewed = false;
    compareForm();
}

void ScreenController::compareForm()
{
    QSet<QString> done;
    for (auto sent = m_sent.cbegin(); sent != m_sent.cend(); ++sent)
        if (sent->values && actionValues(sent.key()) == *sent->values)
            done.insert(sent.key());
    if (done == m_done)
        return;
    m_done = done;
    emit doneChanged();
}

QVariant ScreenController::actionValues(const QString &) const
{
    return formValues();
}

QVariantList ScreenController::formValues() const
{
    QVariantList values;
    const QMetaObject *meta = metaObject();
    // Starts after QObject's own properties, so objectName is no form value. The order of the
    // meta-object is fixed, which lets two lists be compared item by item.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable() && property.hasNotifySignal())
            values.append(formValue(property));
    }
    return values;
}

QVariant ScreenController::formValue(const QMetaProperty &property) const
{
    return property.read(this);
}

void ScreenController::followForm()
{
    if (m_followsForm)
        return;
    m_followsForm = true;
    const QMetaObject *meta = metaObject();
    // The slot is looked up by its text, so renaming compareForm() means changing this string too.
    const QMetaMethod compare = staticMetaObject.method(staticMetaObject.indexOfSlot("compareForm()"));
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Must pick the same properties as formValues(), or a changed value would go unnoticed.
        // Properties may share one notify signal; UniqueConnection then connects it once.
        if (property.isWritable() && property.hasNotifySignal())
            connect(this, property.notifySignal(), this, compare, Qt::UniqueConnection);
    }
}

void ScreenController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void ScreenController::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

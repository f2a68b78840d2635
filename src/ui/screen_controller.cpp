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
    return m_screen->storeGeneration() != m_generation;
}

ScreenController *ScreenGuard::screen() const
{
    return stale() ? nullptr : m_screen.data();
}

ScreenAction::ScreenAction(ScreenController *screen) : ScreenGuard(screen) {}

ScreenAction::ScreenAction(ScreenAction &&other) noexcept : ScreenGuard(other)
{
    other.m_owner = false;
}

ScreenAction::~ScreenAction()
{
    if (m_owner && m_screen)
        m_screen->setBusy(false);
}

void ScreenAction::succeed()
{
    ScreenController *screen = this->screen();
    if (!screen)
        return;
    screen->setError({});
    if (m_owner && screen->m_actionSends)
        screen->setDone(true);
}

void ScreenAction::fail(const std::exception &failure)
{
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
    m_actionSends = false;
    setBusy(true);
    return ScreenAction(this);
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

MutationTicket &ScreenController::ticket()
{
    if (!m_ticket)
        m_ticket.emplace();
    return *m_ticket;
}

const MutationTicket &ScreenController::ticket() const
{
    if (!m_ticket)
        m_ticket.emplace();
    return *m_ticket;
}

QString ScreenController::issueKey(const JSONValue &payload)
{
    const QString key = ticket().issueKey(payload);
    if (m_busy)
        m_actionSends = true;
    return key;
}

void ScreenController::formEdited()
{
    if (!m_done)
        return;
    m_ticket.reset();
    setDone(false);
}

void ScreenController::setDone(bool done)
{
    if (done) {
        followForm();
        m_doneForm = formValues();
    } else {
        m_doneForm.clear();
    }
    if (m_done == done)
        return;
    m_done = done;
    emit doneChanged();
}

QVariantList ScreenController::formValues() const
{
    QVariantList values;
    const QMetaObject *meta = metaObject();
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
    const QMetaMethod compare = staticMetaObject.method(staticMetaObject.indexOfSlot("compareForm()"));
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable() && property.hasNotifySignal())
            connect(this, property.notifySignal(), this, compare);
    }
}

void ScreenController::compareForm()
{
    if (m_done && formValues() != m_doneForm)
        formEdited();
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

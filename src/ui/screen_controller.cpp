#include "ui/screen_controller.h"

#include "foundation/model/tarvel_error.h"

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
    if (ScreenController *screen = this->screen())
        screen->setError({});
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

/*
 * Keeps a count of running draft writes so that callers can wait for it to reach zero. Each write,
 * whether handed over directly or built from an envelope, passes through run(), which raises the
 * count and emits settled when it falls back to zero. settle() awaits that signal, while finish()
 * turns the event loop itself until a deadline.
 */
#include "pending_writes.h"

#include "foundation/model/tarvel_error.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPendingWrites, "workspace")

PendingWrites &PendingWrites::shared()
{
    static PendingWrites instance;
    return instance;
}

void PendingWrites::enrol(QObject *form, std::function<void()> writeNow)
{
    m_forms.insert(form, std::move(writeNow));
}

void PendingWrites::withdraw(QObject *form)
{
    m_forms.remove(form);
}

void PendingWrites::start(QCoro::Task<void> write)
{
    // The returned task can be dropped: a QCoro coroutine runs on without its Task object.
    run(std::move(write));
}

QCoro::Task<void> PendingWrites::run(QCoro::Task<void> write)
{
    ++m_running;
    try {
        co_await std::move(write);
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        qCWarning(lcPendingWrites).noquote() << "A device draft could not be stored:" << errorText(failure);
    }
    if (--m_running == 0)
        emit settled();
}

namespace {

QCoro::Task<void> storeDraft(std::shared_ptr<DraftVault> vault, DraftEnvelope envelope)
{
    co_await vault->save(std::move(envelope));
}

} // namespace

void PendingWrites::store(std::shared_ptr<DraftVault> vault, DraftEnvelope envelope)
{
    start(storeDraft(std::move(vault), std::move(envelope)));
}

void PendingWrites::writeAllNow()
{
    const auto forms = m_forms; // a write may enrol or withdraw
    for (const auto &writeNow : forms)
        writeNow();
}

QCoro::Task<void> PendingWrites::settle()
{
    writeAllNow();
    // Checked again after each signal, since another write may have started before this coroutine
    // resumes.
    while (m_running > 0)
        co_await qCoro(this, &PendingWrites::settled);
}

bool PendingWrites::finish(std::chrono::milliseconds limit)
{
    writeAllNow();
    const QDeadlineTimer deadline(limit);
    while (m_running > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return m_running == 0;
}

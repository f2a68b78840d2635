#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace test_support_detail {

// QCoro::waitFor never returns when the awaited task throws, so the task is
// awaited inside one that catches.
template<typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr &error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> capture(QCoro::Task<void> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}

} // namespace test_support_detail

// Runs a coroutine to completion on the test's event loop and returns its result
// (or rethrows its exception).
template<typename T>
auto runTask(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    auto result = QCoro::waitFor(test_support_detail::capture(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the event loop until the condition holds or the time is up. The default
// is generous because a loaded two-core machine runs the suite in parallel; it
// costs nothing when the condition comes true.
template<typename Condition>
bool waitUntil(Condition condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

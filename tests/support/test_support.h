#pragma once

#include <QCoroTask>
#include <utility>

// Runs a coroutine to completion on the test's event loop and returns its result
// (or rethrows its exception).
template<typename T>
auto runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

#pragma once

#include <QCoroTask>
#include <QMutex>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Runs the blocking work of one storage object on a single thread of its own,
// one piece at a time and in the order given, and lets the caller co_await the
// result. An exception thrown by the work is rethrown to the awaiting caller.
//
// Callers return the task of run() from a plain function rather than awaiting
// it inside a coroutine of their own: g++ 12 destroys some temporaries of a
// co_await expression twice (a lambda with captured strings is one of them).
// The thread pool is reached only from serial_executor.cpp, which keeps
// <QtConcurrent> out of every file that includes a store.
class SerialExecutor {
public:
    SerialExecutor()
    {
        keepFreedMemoryForReuse();
        m_pool.setMaxThreadCount(1);
    }

    template<typename Work>
    auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
    {
        using Result = std::invoke_result_t<Work &>;
        using Value = std::conditional_t<std::is_void_v<Result>, bool, Result>;
        auto result = std::make_shared<std::optional<Value>>();
        auto shared = std::make_shared<Work>(std::move(work));
        QCoro::Task<void> done = runErased([shared, result] {
            if constexpr (std::is_void_v<Result>) {
                (*shared)();
                result->emplace(true);
            } else {
                result->emplace((*shared)());
            }
        });
        return collect<Result>(std::move(done), std::move(result));
    }

    // What the work makes (a loaded queue: every row's submission) is made on
    // the executor's thread and freed on the caller's, all at once, which puts
    // it back at the top of the executor thread's heap. Under the allocator's
    // starting thresholds (128 KiB) that hands a load of a hundred rows back to
    // the system, with a flush of every core's address cache, and the next load
    // takes the pages again. Once for the process, the allocator is set as it
    // would set itself after a block of 4 MiB was freed: blocks from 4 MiB have
    // pages of their own, and up to 8 MiB free at the top of a heap stay for
    // reuse.
    static void keepFreedMemoryForReuse();

private:
    // Runs the work on the pool; rethrows what it threw.
    QCoro::Task<void> runErased(std::function<void()> work);

    template<typename Result, typename Value>
    static QCoro::Task<Result> collect(QCoro::Task<void> done, std::shared_ptr<std::optional<Value>> result)
    {
        co_await std::move(done);
        if constexpr (!std::is_void_v<Result>)
            co_return std::move(**result);
    }

    QThreadPool m_pool;
};

// The process-wide instance of a store: created on first use, replaceable
// (tests install one over a temporary folder).
template<typename Store>
class SharedInstance {
public:
    std::shared_ptr<Store> get()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_store)
            m_store = std::make_shared<Store>();
        return m_store;
    }

    void set(std::shared_ptr<Store> store)
    {
        QMutexLocker lock(&m_mutex);
        m_store = std::move(store);
    }

private:
    QMutex m_mutex;
    std::shared_ptr<Store> m_store;
};

#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent>
#include <exception>
#include <memory>
#include <type_traits>
#include <variant>

// Runs the blocking work of one storage object on a single thread of its own,
// one piece at a time and in the order given, and lets the caller co_await the
// result. An exception thrown by the work is rethrown to the awaiting caller.
//
// Callers return the task of run() from a plain function rather than awaiting
// it inside a coroutine of their own: g++ 12 destroys some temporaries of a
// co_await expression twice (a lambda with captured strings is one of them).
class SerialExecutor {
public:
    SerialExecutor() { m_pool.setMaxThreadCount(1); }

    template<typename Work>
    auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
    {
        using Result = std::invoke_result_t<Work &>;
        using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        using Outcome = std::variant<Value, std::exception_ptr>;
        const QFuture<Outcome> future = QtConcurrent::run(&m_pool, [work = std::move(work)]() mutable -> Outcome {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    return Outcome(std::in_place_index<0>);
                } else {
                    return Outcome(std::in_place_index<0>, work());
                }
            } catch (...) {
                return Outcome(std::in_place_index<1>, std::current_exception());
            }
        });
        Outcome outcome = co_await future;
        if (outcome.index() == 1)
            std::rethrow_exception(std::get<1>(outcome));
        if constexpr (!std::is_void_v<Result>)
            co_return std::get<0>(std::move(outcome));
    }

private:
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

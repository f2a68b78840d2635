/*
 * Hands type-erased work to the one-thread pool and carries its outcome, an exception included,
 * back to the coroutine that awaits it; it also sets the allocator's thresholds once per process.
 */
#include "foundation/storage/serial_executor.h"

#include <QCoroFuture>
#include <QtConcurrent>
#include <exception>
#include <malloc.h>
#include <mutex>

void SerialExecutor::keepFreedMemoryForReuse()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 8 << 20);
    });
}

QCoro::Task<void> SerialExecutor::runErased(std::function<void()> work)
{
    const QFuture<std::exception_ptr> future
        = QtConcurrent::run(&m_pool, [work = std::move(work)]() -> std::exception_ptr {
              try {
                  work();
                  return nullptr;
              } catch (...) {
                  // Held as a value, an exception of any type crosses to the awaiting side
                  // unchanged.
                  return std::current_exception();
              }
          });
    const std::exception_ptr error = co_await future;
    if (error)
        std::rethrow_exception(error);
}

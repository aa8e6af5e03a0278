#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace surafolio {
// Runs `work` on the pool and hands its result, or what it threw, to `done`
// on the application's thread, unless `context` is gone by then: `done`
// gets a null result and the exception, or the result and a null
// exception. Qt 6.4's continuations (QFuture::then) on a future a pool
// thread finishes now and then run twice, the second time on a spent
// promise (a crash); this posts the outcome once, with no continuation.
template <typename Work, typename Done>
void runOnPool(QThreadPool *pool, int priority, QObject *context, Work work, Done done) {
    using Result = std::invoke_result_t<Work &>;
    const QPointer<QObject> guard(context);
    // Held through shared pointers: the pool and the posted call copy what they hold.
    auto job = std::make_shared<Work>(std::move(work));
    auto then = std::make_shared<Done>(std::move(done));
    pool->start(
        [job, then, guard] {
            std::shared_ptr<Result> result;
            std::exception_ptr error;
            try {
                result = std::make_shared<Result>((*job)());
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [then, guard, result, error] {
                    if (guard)
                        (*then)(result, error);
                },
                Qt::QueuedConnection);
        },
        priority);
}
} // namespace surafolio

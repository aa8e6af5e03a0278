#pragma once

#include "service/surafolio_error.h"
#include "service/thread_priority.h"
#include "service/work_pool.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <atomic>
#include <functional>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace surafolio {
// The work and the posting of its outcome, as a pool task.
template <typename Work, typename Done> auto poolTask(QObject *context, Work work, Done done) {
    using Result = std::invoke_result_t<Work &>;
    (void)workPool(); // its exit step drops outcomes never delivered safely
    const QPointer<QObject> guard(context);
    // Held through shared pointers: the pool and the posted call copy what they hold.
    auto job = std::make_shared<Work>(std::move(work));
    auto then = std::make_shared<Done>(std::move(done));
    return [job, then, guard] {
        lowerThisThread();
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
    };
}

// Runs `work` on the pool and hands its result, or what it threw, to `done`
// on the application's thread, unless `context` is gone by then: `done`
// gets a null result and the exception, or the result and a null
// exception. Qt 6.4's continuations (QFuture::then) on a future a pool
// thread finishes now and then run twice, the second time on a spent
// promise (a crash); this posts the outcome once, with no continuation.
template <typename Work, typename Done>
void runOnPool(QThreadPool *pool, int priority, QObject *context, Work work, Done done) {
    pool->start(poolTask(context, std::move(work), std::move(done)), priority);
}

// The same for work a view waits for: it starts on the first worker free,
// or at the next step of a busy worker's work that can wait, whichever
// comes first (see setAwaited).
template <typename Work, typename Done>
void runAwaitedOnPool(QThreadPool *pool, int priority, QObject *context, Work work, Done done) {
    auto claimed = std::make_shared<std::atomic_bool>(false);
    auto task = std::make_shared<std::function<void()>>(poolTask(context, std::move(work), std::move(done)));
    auto once = std::make_shared<std::function<void()>>([claimed, task] {
        if (!claimed->exchange(true))
            (*task)();
    });
    setAwaited(once);
    pool->start([once] { (*once)(); }, priority);
}

// Calls `done` with the finished future on the context's thread, once,
// unless the context is gone first. A watcher's posted events, not a
// continuation: for futures another thread finishes (see runOnPool).
template <typename T, typename Done>
void whenFinished(const QFuture<T> &future, QObject *context, Done done) {
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future());
                     });
    watcher->setFuture(future);
}

// The result of a finished future; its failure rethrown, a cancelled one
// (the application quitting) an error of its own.
template <typename T> T resultOf(QFuture<T> future) {
    if (future.resultCount() > 0)
        return future.result();
    future.waitForFinished(); // rethrows the work's own failure, if it has one
    throw SurafolioDataError(QStringLiteral("the load was cancelled"));
}

// What `make` turns the future's result into, made on the pool once the
// future finishes; the returned future is finished on the application's
// thread, so continuations attached to it there are safe. Failures of
// either step fail it; a gone context cancels it.
template <typename T, typename Make>
auto thenOnPool(const QFuture<T> &future, QObject *context, Make make)
    -> QFuture<std::invoke_result_t<Make &, const T &>> {
    using Result = std::invoke_result_t<Make &, const T &>;
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> out = promise->future();
    QThreadPool *pool = workPool();
    whenFinished(
        future, context, [pool, context, promise, make = std::move(make)](const QFuture<T> &in) mutable {
            runOnPool(
                pool, 0, context, [in, make = std::move(make)]() mutable { return make(resultOf(in)); },
                [promise](const std::shared_ptr<Result> &result, const std::exception_ptr &error) {
                    if (result)
                        promise->addResult(std::move(*result));
                    else
                        promise->setException(error);
                    promise->finish();
                });
        });
    return out;
}
} // namespace surafolio

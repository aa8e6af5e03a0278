#include "service/work_pool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace surafolio {
QThreadPool *workPool() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setObjectName(QStringLiteral("surafolioWork"));
        // Work still running (glyph images drawn with the application's
        // fonts) ends while the application is whole, not in exit's teardown.
        qAddPostRoutine([] {
            pool.waitForDone();
            // Outcomes posted and never delivered go now, not with the
            // events the application drops at its very end under the lock
            // of its event queue: one may hold the last reference to a
            // promise, and cancelling it posts to its watchers, which takes
            // that lock again (the process hung on its way out).
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        });
        return true;
    }();
    Q_UNUSED(once);
    return &pool;
}
} // namespace surafolio

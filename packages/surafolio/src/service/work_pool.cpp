#include "service/work_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace surafolio {
QThreadPool *workPool() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setObjectName(QStringLiteral("surafolioWork"));
        // Work still running (glyph images drawn with the application's
        // fonts) ends while the application is whole, not in exit's teardown.
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    Q_UNUSED(once);
    return &pool;
}
} // namespace surafolio

#include "service/thread_priority.h"

#include <QThread>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace surafolio {

namespace {
// Five steps of niceness give the UI thread about three times the share of
// a busy core a worker gets; more starves the loads the view waits for.
constexpr int kBelowInterface = 5;
} // namespace

#if defined(Q_OS_LINUX)
void lowerThisThread() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    if (gettid() == getpid())
        return; // the UI thread itself stays where it is
    // Linux schedules threads on their own: a thread id sets that thread's
    // niceness, relative to the main thread's (whose id is the process's).
    const int interface = getpriority(PRIO_PROCESS, id_t(getpid()));
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), std::min(19, interface + kBelowInterface));
}

void putThisThreadLast() {
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), 19);
}

int threadNiceness() {
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}
#else
void lowerThisThread() {}

void putThisThreadLast() {
    QThread::currentThread()->setPriority(QThread::LowestPriority);
}

int threadNiceness() {
    return 0;
}
#endif

} // namespace surafolio

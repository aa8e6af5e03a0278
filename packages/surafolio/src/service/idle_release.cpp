#include "service/idle_release.h"
#include "service/asset_bundle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <vector>

namespace surafolio::IdleRelease {
namespace {
QMutex floorsLock;
std::vector<std::function<void()>> &floors() {
    static std::vector<std::function<void()>> list;
    return list;
}
std::atomic_int releaseCount{0};

// The reader's input restarts the wait; everything else passes untouched.
class InputWatch : public QObject {
  public:
    explicit InputWatch(QObject *parent) : QObject(parent) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [] { releaseNow(); });
    }
    QTimer timer;

  protected:
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            timer.start();
            break;
        default:
            break;
        }
        return false;
    }
};
QPointer<InputWatch> watcher;
} // namespace

void watch(int idleMs) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    if (!watcher) {
        watcher = new InputWatch(app);
        app->installEventFilter(watcher);
    }
    watcher->timer.setInterval(idleMs);
    watcher->timer.start();
}

void stop() {
    delete watcher.data();
}

void active() {
    if (watcher && QThread::currentThread() == watcher->thread())
        watcher->timer.start();
}

void addFloor(std::function<void()> floor) {
    QMutexLocker lock(&floorsLock);
    floors().push_back(std::move(floor));
}

void releaseNow() {
    std::vector<std::function<void()>> toRun;
    {
        QMutexLocker lock(&floorsLock);
        toRun = floors();
    }
    for (const auto &floor : toRun)
        floor();
    releaseFreedHeapLater();
    ++releaseCount;
}

int releases() {
    return releaseCount.load();
}
} // namespace surafolio::IdleRelease

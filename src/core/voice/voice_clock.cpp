#include "voice_clock.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

class SystemVoiceClock final : public VoiceClock {
  public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

    int startTimer(int ms, bool repeating, QObject *context, std::function<void()> fire) override {
        const int id = ++m_lastId;
        auto *timer = new QTimer(context);
        timer->setSingleShot(!repeating);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [this, id, timer, repeating, fire = std::move(fire)] {
                             if (!repeating) {
                                 m_timers.remove(id);
                                 timer->deleteLater();
                             }
                             fire();
                         });
        m_timers.insert(id, timer);
        timer->start();
        return id;
    }

    void cancelTimer(int id) override {
        if (QPointer<QTimer> timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

  private:
    int m_lastId = 0;
    QHash<int, QPointer<QTimer>> m_timers;
};

} // namespace

VoiceClock &VoiceClock::system() {
    static SystemVoiceClock clock;
    return clock;
}

#include "core/khatma/khatma_plan.h"

#include "core/app/replaceable.h"
#include "core/notifications/notification_ids.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"

#include <QLoggingCategory>
#include <QTimeZone>
#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcKhatmaPlan, "nuravo.khatma_plan")

namespace {
const QTime kReminderTime(6, 0);
} // namespace

KhatmaPlan::KhatmaPlan(PreferenceStore *prefs, Clock now, QObject *parent)
    : QObject(parent), m_prefs(prefs),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); })) {}

KhatmaPlan &KhatmaPlan::instance() {
    return Replaceable<KhatmaPlan, Lifetime::UntilReplaced>::get();
}

void KhatmaPlan::setInstance(KhatmaPlan *plan) {
    Replaceable<KhatmaPlan, Lifetime::UntilReplaced>::replace(plan);
}

PreferenceStore &KhatmaPlan::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

void KhatmaPlan::load() {
    PreferenceStore &p = prefs();
    m_goalDays = int(std::clamp<qint64>(p.getInt(PrefKeys::khatmaGoalDays).value_or(30), 1, 365));
    const auto startMs = p.getInt(PrefKeys::khatmaStart);
    m_start = startMs ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*startMs, m_now().timeZone()))
                      : std::nullopt;
    m_notifyEnabled = p.getBool(PrefKeys::khatmaNotify).value_or(false);
}

void KhatmaPlan::reloadFromSync() {
    load();
    emit changed();
    _reschedule();
}

qint64 KhatmaPlan::_daysElapsed() const {
    if (!m_start)
        return 0;
    // Calendar days between the local dates: a 23- or 25-hour day around a
    // clock change still counts as one day.
    const QDateTime now = m_now();
    return m_start->toTimeZone(now.timeZone()).date().daysTo(now.date());
}

int KhatmaPlan::dayIndex() const {
    if (!m_start)
        return 0;
    return int(std::clamp<qint64>(_daysElapsed(), 0, m_goalDays - 1));
}

int KhatmaPlan::_pagesBefore(int i) const {
    return i * (kPages / m_goalDays) + std::min(i, kPages % m_goalDays);
}

int KhatmaPlan::targetStart() const {
    return std::clamp(_pagesBefore(dayIndex()) + 1, 1, kPages);
}

int KhatmaPlan::targetEnd() const {
    return std::clamp(_pagesBefore(dayIndex() + 1), 1, kPages);
}

bool KhatmaPlan::done() const {
    return m_start && _daysElapsed() >= m_goalDays;
}

void KhatmaPlan::setDays(int days) {
    const int clamped = std::clamp(days, 1, 365);
    const bool restartDue = m_start && clamped != m_goalDays;
    m_goalDays = clamped;
    prefs().setInt(PrefKeys::khatmaGoalDays, clamped);
    if (restartDue) {
        m_start = m_now();
        prefs().setInt(PrefKeys::khatmaStart, m_start->toMSecsSinceEpoch());
    }
    _reschedule();
    emit changed();
}

void KhatmaPlan::restart() {
    m_start = m_now();
    prefs().setInt(PrefKeys::khatmaStart, m_start->toMSecsSinceEpoch());
    _reschedule();
    emit changed();
}

bool KhatmaPlan::requestPermissions() {
    return m_scheduler ? m_scheduler->requestPermissions() : true;
}

bool KhatmaPlan::setNotify(bool on) {
    const bool value = on && requestPermissions();
    m_notifyEnabled = value;
    prefs().setBool(PrefKeys::khatmaNotify, value);
    _reschedule();
    emit changed();
    return value;
}

void KhatmaPlan::_reschedule() {
    if (!m_scheduler)
        return;
    for (int id = NotificationIds::KhatmaPlanFirst;
         id < NotificationIds::KhatmaPlanFirst + NotificationIds::kKhatmaPlanDays; ++id)
        m_scheduler->cancel(id);
    if (!m_notifyEnabled || !m_start || done())
        return;
    const QDateTime now = m_now();
    QDateTime first(now.date(), kReminderTime, now.timeZone());
    int remaining = m_goalDays - dayIndex();
    if (first <= now) {
        first = QDateTime(now.date().addDays(1), kReminderTime, now.timeZone());
        --remaining;
    }
    if (remaining <= 0)
        return;
    const int n = std::min(remaining, NotificationIds::kKhatmaPlanDays);
    for (int i = 0; i < n; ++i) {
        // Each reminder at 06:00 on its own local day, also across a clock change.
        _scheduleOne(NotificationIds::KhatmaPlanFirst + i,
                     QDateTime(first.date().addDays(i), kReminderTime, now.timeZone()));
    }
}

void KhatmaPlan::_scheduleOne(int id, const QDateTime &when) {
    const QString title = QStringLiteral("وِرد الختمة اليوم");
    const QString body = QStringLiteral("اقرأ وردك اليومي (") + QString::number(pagesPerDay()) +
                         QStringLiteral(" صفحة) لتُتمّ ختمتك 🌿");
    QString error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (m_scheduler->schedule(id, when, title, body))
                return;
            error = QStringLiteral("not scheduled");
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    qCWarning(lcKhatmaPlan).noquote() << "[khatma-plan] schedule failed: " + error;
}

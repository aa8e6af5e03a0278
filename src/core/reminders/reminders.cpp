/*
 * Arms the reading, Friday, short-ayah and tracker notifications from stored preferences. load()
 * only fills the fields and emits changed(); nothing is scheduled until rescheduleAll() or a
 * setter runs, so load() has to come first or the defaults get armed. Scheduling goes through
 * ReminderService::rearm(), which replaces the notification of one id with a single instant
 * computed by nextDaily() or nextWeekday(). Short-ayah notifications also carry a payload that
 * travels back through stash() to a pending target, which navigateToPending() hands to the
 * navigator.
 */
#include "core/reminders/reminders.h"

#include "core/app/replaceable.h"
#include "core/notifications/notification_ids.h"
#include "preference_store.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcReminders, "nuravo.reminders")

namespace {
const QString kAyahSuffix = QStringLiteral("  •  انقر لسماعها");
// Written by rearmSlot() and recognised by stash(). It must keep exactly one colon, because
// stash() expects the whole payload to split into three parts.
const QString kPayloadPrefix = QStringLiteral("short_ayah:");

// The position in kSlots is the slot index used throughout: 0 morning, 1 evening, 2 night.
// m_slots, the rows of kAyahs and the default hours in load() follow the same order, so reordering
// one means reordering them all.
struct SlotInfo {
    int id;
    const char *keyPrefix;
    QString title;
};
const SlotInfo kSlots[3] = {
    {NotificationIds::ShortAyahMorning, "short_ayah_morning", QStringLiteral("صباح الخير 🌅")},
    {NotificationIds::ShortAyahEvening, "short_ayah_evening", QStringLiteral("مساء الخير 🌇")},
    {NotificationIds::ShortAyahNight, "short_ayah_night", QStringLiteral("قبل النوم 🌙")},
};

// One row per slot, ten entries per row. ayahFor() takes its index modulo 10, so a row of another
// length needs that arithmetic changed too.
const ShortAyah kAyahs[3][10] = {
    {{94, 6, QStringLiteral("إِنَّ مَعَ الْعُسْرِ يُسْرًا")},
     {94, 5, QStringLiteral("فَإِنَّ مَعَ الْعُسْرِ يُسْرًا")},
     {2, 155, QStringLiteral("وَبَشِّرِ الصَّابِرِينَ")},
     {2, 152, QStringLiteral("فَاذْكُرُونِي أَذْكُرْكُمْ")},
     {20, 114, QStringLiteral("وَقُل رَّبِّ زِدْنِي عِلْمًا")},
     {2, 153, QStringLiteral("إِنَّ اللَّهَ مَعَ الصَّابِرِينَ")},
     {53, 39, QStringLiteral("وَأَن لَّيْسَ لِلْإِنسَانِ إِلَّا مَا سَعَىٰ")},
     {5, 2, QStringLiteral("وَتَعَاوَنُوا عَلَى الْبِرِّ وَالتَّقْوَىٰ")},
     {3, 134, QStringLiteral("وَاللَّهُ يُحِبُّ الْمُحْسِنِينَ")},
     {62, 11, QStringLiteral("وَاللَّهُ خَيْرُ الرَّازِقِينَ")}},
    {{40, 60, QStringLiteral("ادْعُونِي أَسْتَجِبْ لَكُمْ")},
     {11, 61, QStringLiteral("إِنَّ رَبِّي قَرِيبٌ مُّجِيبٌ")},
     {53, 32, QStringLiteral("إِنَّ رَبَّكَ وَاسِعُ الْمَغْفِرَةِ")},
     {7, 156, QStringLiteral("وَرَحْمَتِي وَسِعَتْ كُلَّ شَيْءٍ")},
     {15, 49, QStringLiteral("نَبِّئْ عِبَادِي أَنِّي أَنَا الْغَفُورُ الرَّحِيمُ")},
     {2, 173, QStringLiteral("إِنَّ اللَّهَ غَفُورٌ رَّحِيمٌ")},
     {2, 186, QStringLiteral("فَإِنِّي قَرِيبٌ")},
     {85, 14, QStringLiteral("وَهُوَ الْغَفُورُ الْوَدُودُ")},
     {39, 53, QStringLiteral("لَا تَقْنَطُوا مِن رَّحْمَةِ اللَّهِ")},
     {2, 261, QStringLiteral("وَاللَّهُ وَاسِعٌ عَلِيمٌ")}},
    {{13, 28, QStringLiteral("أَلَا بِذِكْرِ اللَّهِ تَطْمَئِنُّ الْقُلُوبُ")},
     {3, 173, QStringLiteral("حَسْبُنَا اللَّهُ وَنِعْمَ الْوَكِيلُ")},
     {33, 3, QStringLiteral("وَتَوَكَّلْ عَلَى اللَّهِ")},
     {9, 40, QStringLiteral("لَا تَحْزَنْ إِنَّ اللَّهَ مَعَنَا")},
     {57, 4, QStringLiteral("وَهُوَ مَعَكُمْ أَيْنَ مَا كُنتُمْ")},
     {4, 81, QStringLiteral("وَكَفَىٰ بِاللَّهِ وَكِيلًا")},
     {2, 20, QStringLiteral("إِنَّ اللَّهَ عَلَىٰ كُلِّ شَيْءٍ قَدِيرٌ")},
     {5, 23, QStringLiteral("وَعَلَى اللَّهِ فَتَوَكَّلُوا")},
     {42, 19, QStringLiteral("اللَّهُ لَطِيفٌ بِعِبَادِهِ")},
     {4, 96, QStringLiteral("وَكَانَ اللَّهُ غَفُورًا رَّحِيمًا")}},
};

// Gives for example "short_ayah_morning_hour". The result has to match the keys writeSlot() builds
// from the same prefix, or saved times would not be read back.
QString key(const char *prefix, const char *field) {
    return QString::fromLatin1(prefix) + QLatin1Char('_') + QLatin1String(field);
}
} // namespace

// First reads the wall time as if it were UTC, then looks for the zone offset that turns it into a
// real instant. Take a zone going from +1 to +2 at 02:00: 02:30 does not exist, neither offset
// fits, and the fallback gives 01:30 UTC, which is 03:30 local. Going back from +2 to +1 at 03:00,
// 02:30 fits both as 00:30 and 01:30 UTC, and the earlier one wins.
QDateTime wallClockInstant(QDate date, QTime time, const QTimeZone &zone) {
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    // Sampling a day to either side yields the offsets before and after a clock change near this
    // time. On an ordinary day both are equal and the loop simply tests the same instant twice.
    const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall - 86400, QTimeZone::utc()));
    const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall + 86400, QTimeZone::utc()));
    std::optional<qint64> best;
    for (int offset : {before, after}) {
        const qint64 instant = wall - offset;
        // An offset counts only if the zone really uses it at the resulting instant.
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, QTimeZone::utc())) == offset &&
            (!best || instant < *best))
            best = instant;
    }
    // Inside a skipped hour neither offset fits: reading the time with the
    // offset before the change lands as far past the change as the time is.
    return QDateTime::fromSecsSinceEpoch(best.value_or(wall - before), QTimeZone::utc()).toTimeZone(zone);
}

// The date is taken in the given zone, which may differ from the date in now's own zone. A time
// equal to now counts as past, so arming at exactly 20:00 for 20:00 gives tomorrow. Adding a
// calendar day instead of 24 hours keeps the wall-clock time across a clock change.
QDateTime nextDaily(const QDateTime &now, const QTimeZone &zone, int hour, int minute) {
    const QDate today = now.toTimeZone(zone).date();
    const QTime at(hour, minute);
    const QDateTime candidate = wallClockInstant(today, at, zone);
    return candidate > now ? candidate : wallClockInstant(today.addDays(1), at, zone);
}

QDateTime nextWeekday(const QDateTime &now, const QTimeZone &zone, int dayOfWeek, int hour, int minute) {
    const QTime at(hour, minute);
    const QDate today = now.toTimeZone(zone).date();
    // If today's time has passed, the search starts tomorrow. On a Friday at 10:00, asking for
    // Friday 9:00 starts at Saturday and walks six days to the next Friday.
    QDate day = wallClockInstant(today, at, zone) > now ? today : today.addDays(1);
    // Ends only on a match, so dayOfWeek must be 1 to 7.
    while (day.dayOfWeek() != dayOfWeek)
        day = day.addDays(1);
    return wallClockInstant(day, at, zone);
}

// The tag pointer is stored without copying its text, so it must outlive the service; the
// subclasses pass string literals. A null store or service selects the shared instance, looked up
// on each use.
ReminderService::ReminderService(const char *tag, QString guid, PreferenceStore *store,
                                 LocalNotifications *service, QObject *parent)
    : QObject(parent), m_tag(tag), m_guid(std::move(guid)), m_store(store), m_service(service) {}

PreferenceStore &ReminderService::store() const {
    return m_store ? *m_store : PreferenceStore::instance();
}

LocalNotifications &ReminderService::service() const {
    return m_service ? *m_service : LocalNotifications::instance();
}

// Runs the notifier set-up once per service. The tap handler is handed over here, so a subclass
// that wants taps sets m_onTap in its constructor, before anything can reach this call.
void ReminderService::prepare() {
    if (m_prepared)
        return;
    // Set before initialize(), so a nested call returns at once.
    m_prepared = true;
    service().initialize(windowsNotifSettings(m_guid), m_onTap);
}

bool ReminderService::requestPermissions() {
    prepare();
    return true;
}

// Cancelling comes before the on check, so switching a reminder off removes what was armed, and a
// changed time replaces the old one under the same id.
void ReminderService::rearm(int id, bool on, const QDateTime &when, const QString &title, const QString &body,
                            const QString &payload) {
    prepare();
    service().cancel(id);
    if (!on)
        return;
    const Notification n{id, title, body, payload, when};
    QString error;
    // The second schedule() runs only when the first returns false, which makes one immediate
    // retry. A second failure is logged and not reported to the caller.
    if (!service().schedule(n, &error) && !service().schedule(n, &error))
        qCDebug(lcReminders).noquote()
            << QStringLiteral("[%1] schedule failed: ").arg(QLatin1String(m_tag)) + error;
}

// Clamps in 64 bits before narrowing, so a stored 4294967296 read as an hour becomes 23 instead of
// wrapping to 0.
int ReminderService::readInt(const QString &k, int fallback, int max) const {
    return int(std::clamp<qint64>(store().getInt(k).value_or(fallback), 0, max));
}

bool ReminderService::readBool(const QString &k, bool fallback) const {
    return store().getBool(k).value_or(fallback);
}

void ReminderService::writeSlot(const QString &prefix, bool on, int hour, int minute) {
    store().setBool(prefix + QStringLiteral("_enabled"), on);
    store().setInt(prefix + QStringLiteral("_hour"), hour);
    store().setInt(prefix + QStringLiteral("_minute"), minute);
}

// Reading and Friday reminders.

ReadingReminders::ReadingReminders(PreferenceStore *store, LocalNotifications *service, QObject *parent)
    : ReminderService("reading-reminder", NotifierGuids::reading, store, service, parent) {}

ReadingReminders &ReadingReminders::instance() {
    return Replaceable<ReadingReminders, Lifetime::Application>::get();
}
void ReadingReminders::setInstance(ReadingReminders *r) {
    Replaceable<ReadingReminders, Lifetime::Application>::replace(r);
}

void ReadingReminders::load() {
    m_dailyEnabled = readBool(QStringLiteral("reading_reminder_daily_enabled"), false);
    m_hour = readInt(QStringLiteral("reading_reminder_daily_hour"), 20, 23);
    m_minute = readInt(QStringLiteral("reading_reminder_daily_minute"), 0, 59);
    m_kahfEnabled = readBool(QStringLiteral("reading_reminder_kahf_enabled"), false);
    emit changed();
}

void ReadingReminders::rescheduleAll() {
    rearmDaily();
    rearmKahf();
}

// An omitted hour or minute keeps its current value, and a given one is clamped, so 25 becomes 23.
// changed() goes out before the write, so listeners should read the getters, not the store.
void ReadingReminders::setDaily(bool on, std::optional<int> hour, std::optional<int> minute) {
    m_dailyEnabled = on;
    if (hour)
        m_hour = std::clamp(*hour, 0, 23);
    if (minute)
        m_minute = std::clamp(*minute, 0, 59);
    emit changed();
    writeSlot(QStringLiteral("reading_reminder_daily"), m_dailyEnabled, m_hour, m_minute);
    rearmDaily();
}

void ReadingReminders::setKahf(bool on) {
    m_kahfEnabled = on;
    emit changed();
    store().setBool(QStringLiteral("reading_reminder_kahf_enabled"), on);
    rearmKahf();
}

void ReadingReminders::rearmDaily() {
    rearm(NotificationIds::ReadingDaily, m_dailyEnabled, nextDaily(now(), zone(), m_hour, m_minute),
          QStringLiteral("وِردك اليومي من القرآن"),
          QStringLiteral("خصّص لحظات اليوم لتلاوة وردك من كتاب الله 🌿"));
}

// The time is fixed at Friday 9:00 in the service's zone; only the switch is a preference.
void ReadingReminders::rearmKahf() {
    rearm(NotificationIds::ReadingKahf, m_kahfEnabled, nextWeekday(now(), zone(), Qt::Friday, 9, 0),
          QStringLiteral("جمعة مباركة"),
          QStringLiteral("لا تنسَ قراءة سورة الكهف، ففي قراءتها نورٌ بين الجمعتين."));
}

// Short-ayah reminders.

ShortAyahReminders::ShortAyahReminders(PreferenceStore *store, LocalNotifications *service, QObject *parent)
    : ReminderService("short-ayah", NotifierGuids::shortAyah, store, service, parent) {
    // Stashing first means a tap that arrives before a navigator exists is kept as pending instead
    // of being lost.
    m_onTap = [this](const QString &payload) {
        stash(payload);
        navigateToPending();
    };
}

ShortAyahReminders &ShortAyahReminders::instance() {
    return Replaceable<ShortAyahReminders, Lifetime::Application>::get();
}
void ShortAyahReminders::setInstance(ShortAyahReminders *r) {
    Replaceable<ShortAyahReminders, Lifetime::Application>::replace(r);
}

void ShortAyahReminders::load() {
    for (int i = 0; i < 3; ++i) {
        m_slots[i].enabled = readBool(key(kSlots[i].keyPrefix, "enabled"), false);
        // The fallback hours 7, 18 and 22 repeat the initialisers of m_slots, so a service that
        // was never loaded agrees with an empty store.
        m_slots[i].hour = readInt(key(kSlots[i].keyPrefix, "hour"), i == 0 ? 7 : i == 1 ? 18 : 22, 23);
        m_slots[i].minute = readInt(key(kSlots[i].keyPrefix, "minute"), 0, 59);
    }
    emit changed();
}

void ShortAyahReminders::rescheduleAll() {
    for (int i = 0; i < 3; ++i)
        rearmSlot(i);
}

void ShortAyahReminders::setMorning(bool on, std::optional<int> h, std::optional<int> m) {
    setSlot(0, on, h, m);
}
void ShortAyahReminders::setEvening(bool on, std::optional<int> h, std::optional<int> m) {
    setSlot(1, on, h, m);
}
void ShortAyahReminders::setNight(bool on, std::optional<int> h, std::optional<int> m) {
    setSlot(2, on, h, m);
}

void ShortAyahReminders::setSlot(int i, bool on, std::optional<int> hour, std::optional<int> minute) {
    Slot &s = m_slots[i];
    s.enabled = on;
    if (hour)
        s.hour = std::clamp(*hour, 0, 23);
    if (minute)
        s.minute = std::clamp(*minute, 0, 59);
    emit changed();
    writeSlot(QString::fromLatin1(kSlots[i].keyPrefix), s.enabled, s.hour, s.minute);
    rearmSlot(i);
}

ShortAyah ShortAyahReminders::ayahFor(int slotId, const QDateTime &instant) {
    static const QDateTime epoch(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc());
    // An instant up to a day before the epoch also counts as day 0.
    const qint64 days = epoch.secsTo(instant) / 86400; // truncated
    // Picks the right row only while the three slot ids are consecutive in morning, evening, night
    // order; ids outside that range fall to the nearest row.
    const int list = std::clamp(slotId - NotificationIds::ShortAyahMorning, 0, 2);
    // Adding 10 and reducing again keeps the index in 0 to 9 for negative sums: -3 gives 7.
    const int index = int(((slotId + days) % 10 + 10) % 10);
    return kAyahs[list][index];
}

void ShortAyahReminders::rearmSlot(int i) {
    const Slot &s = m_slots[i];
    // The ayah depends on when the slot is armed, not on when it fires. Re-arming on the same UTC
    // day picks the same text.
    const ShortAyah a = ayahFor(kSlots[i].id, now());
    rearm(kSlots[i].id, s.enabled, nextDaily(now(), zone(), s.hour, s.minute), kSlots[i].title,
          a.text + kAyahSuffix, kPayloadPrefix + QStringLiteral("%1:%2").arg(a.surah).arg(a.ayah));
}

// Only records the target when the app was started from a notification. The caller still has to
// run navigateToPending() once a navigator is set, since setNavigator() does not do so itself.
void ShortAyahReminders::checkLaunch() {
    prepare();
    if (const auto payload = service().launchPayload())
        stash(*payload);
}

// "short_ayah:94:6" becomes the pair 94 and 6. A payload with another prefix, a different number
// of parts or a non-numeric part is ignored and leaves an earlier pending target in place, while a
// valid one replaces it.
void ShortAyahReminders::stash(const QString &payload) {
    if (!payload.startsWith(kPayloadPrefix))
        return;
    const QStringList parts = payload.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return;
    bool okSurah = false, okAyah = false;
    const int surah = parts[1].toInt(&okSurah, 10);
    const int ayah = parts[2].toInt(&okAyah, 10);
    if (okSurah && okAyah)
        m_pending = std::make_pair(surah, ayah);
}

void ShortAyahReminders::navigateToPending() {
    if (!m_pending || !m_navigator)
        return;
    // Copied, so the values passed on do not depend on m_pending staying unchanged during the
    // call.
    const auto target = *m_pending;
    // A false answer keeps the target for a later attempt.
    if (m_navigator(target.first, target.second))
        m_pending.reset();
}

// Tracker reminders.

TrackerReminders::TrackerReminders(PreferenceStore *store, LocalNotifications *service, QObject *parent)
    : ReminderService("tracker-reminder", NotifierGuids::tracker, store, service, parent) {}

TrackerReminders &TrackerReminders::instance() {
    return Replaceable<TrackerReminders, Lifetime::Application>::get();
}
void TrackerReminders::setInstance(TrackerReminders *r) {
    Replaceable<TrackerReminders, Lifetime::Application>::replace(r);
}

void TrackerReminders::load() {
    m_hifz = readBool(QStringLiteral("tracker_reminder_hifz"), true);
    m_ibadah = readBool(QStringLiteral("tracker_reminder_ibadah"), true);
    m_fasting = readBool(QStringLiteral("tracker_reminder_fasting"), true);
    emit changed();
}

// The times are fixed and only the switches vary. Monday and Thursday have separate ids but share
// m_fasting, so they are armed or cancelled together.
void TrackerReminders::rescheduleAll() {
    rearm(NotificationIds::TrackerHifz, m_hifz, nextDaily(now(), zone(), 17, 0),
          QStringLiteral("راجع حفظك اليوم 📖"), QStringLiteral("ثبّت ما حفظته بمراجعةٍ قصيرة قبل أن يتفلّت."));
    rearm(NotificationIds::TrackerIbadah, m_ibadah, nextDaily(now(), zone(), 21, 0),
          QStringLiteral("سجّل عباداتك اليوم 🌙"),
          QStringLiteral("كيف كان يومك مع الله؟ سجّل صلواتك وأذكارك ووردك."));
    rearm(NotificationIds::TrackerMonday, m_fasting, nextWeekday(now(), zone(), Qt::Monday, 5, 30),
          QStringLiteral("صيام الإثنين 🤍"),
          QStringLiteral("الإثنين من أيام صيام السنّة — هل تنوي الصيام اليوم؟"));
    rearm(NotificationIds::TrackerThursday, m_fasting, nextWeekday(now(), zone(), Qt::Thursday, 5, 30),
          QStringLiteral("صيام الخميس 🤍"),
          QStringLiteral("الخميس من أيام صيام السنّة — هل تنوي الصيام اليوم؟"));
}

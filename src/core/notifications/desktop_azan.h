#pragma once

#include "core/notifications/prayer_notifications.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

struct BuiltInAzan {
    QString id;
    QString asset;
    QString label;
};

namespace PrayerSounds {
const QList<BuiltInAzan> &builtInAzans();
QString defaultAzanAsset();
BuiltInAzan azanById(const QString &id);
} // namespace PrayerSounds

// The azan settings read at the moment they are needed.
struct AzanChoice {
    bool notifyEnabled = false;
    bool azanSoundEnabled = true;
    QString azanId = QStringLiteral("azan1");
    std::optional<QString> customAzanPath;
    QMap<QString, QString> azanPaths; // prayer name -> "azanN" or a file
};

struct AzanScheduleEntry {
    int id = 0;
    QString name;
    QString path;
    QDateTime time;
};

namespace AzanNative {
// Where the application's packaged assets live ("assets" beside the
// executable unless set).
QString assetsRoot();
void setAssetsRoot(const QString &folder);
QString cacheFolder();
// The cached copy of an asset; a missing asset falls back to the first
// built-in azan, and only a missing first built-in fails.
std::optional<QString> materializeAsset(const QString &asset, QString *error);
// Whether a built-in azan's sound came with this installation (or was
// copied out of it before).
bool isInstalled(const QString &asset);
std::optional<QString> azanPathFor(const QString &prayerName, const AzanChoice &choice, QString *error);
bool isSupported();
void schedule(const QList<AzanScheduleEntry> &entries); // no native scheduler here
void cancel();
} // namespace AzanNative

// The simple audio player behind the azan and its previews.
class AzanPlayer {
  public:
    virtual ~AzanPlayer() = default;
    // Opens what playing needs (libmpv) off the UI thread, ahead of the
    // first sound; the answer is whether it could. Ready at once by default.
    virtual QFuture<bool> prepare();
    virtual bool playFile(const QString &path, std::function<void()> onStopped, QString *error) = 0;
    virtual bool playAsset(const QString &asset, std::function<void()> onStopped, QString *error);
    virtual void stop() = 0;
    virtual void dispose() { stop(); }
};

// libmpv playback; the stop callback runs once (at the end, on stop or when
// the file cannot be played), on the next turn of the event loop.
std::unique_ptr<AzanPlayer> createMediaAzanPlayer();

// Plays the azan at each prayer time while the process lives.
class DesktopAzanService : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kMaxWaitSecs = 6 * 3600;
    // How long before an azan its player is opened.
    static constexpr qint64 kPrepareAheadSecs = 60;

    using ChoiceSource = std::function<AzanChoice()>;
    using PlayerFactory = std::function<std::unique_ptr<AzanPlayer>()>;

    explicit DesktopAzanService(ChoiceSource choice = {}, PlayerFactory factory = {},
                                QObject *parent = nullptr);

    static DesktopAzanService &instance();
    static void setInstance(DesktopAzanService *service);

    void setClock(const Clock &clock) { m_clock = clock; } // none: the application clock
    void setChoiceSource(ChoiceSource choice) { m_choice = std::move(choice); }

    void arm(const QList<PrayerSlot> &upcoming);
    void cancel();

    // For tests: what the pending timer waits for, and its expiry.
    bool timerActive() const { return m_timer.isActive(); }
    qint64 timerIntervalMs() const { return m_timer.interval(); }
    bool timerFiresAzan() const { return m_timerFiresAzan; }
    void triggerTimer();
    bool prepareTimerActive() const { return m_prepareTimer.isActive(); }
    qint64 prepareTimerIntervalMs() const { return m_prepareTimer.interval(); }
    void triggerPrepareTimer();
    const QList<PrayerSlot> &upcoming() const { return m_upcoming; }

  signals:
    void azanPlayed(const QString &name, const QString &path);

  private:
    void armNext();
    void fire();
    bool soundWanted() const;
    AzanPlayer &player();
    void play(const QString &name, const QString &path);

    ChoiceSource m_choice;
    PlayerFactory m_factory;
    std::optional<Clock> m_clock;
    const Clock &clock() const { return m_clock ? *m_clock : Clock::app(); }
    QList<PrayerSlot> m_upcoming;
    QTimer m_timer;
    QTimer m_prepareTimer;
    bool m_timerFiresAzan = false;
    int m_armed = 0; // a cancel drops an azan still waiting for its player
    std::unique_ptr<AzanPlayer> m_player;
};

struct PrayerSchedulePrefs {
    AzanChoice choice;
    int reminderMinutes = 0;
    std::optional<std::pair<double, double>> manualLocation; // latitude, longitude
};

// Builds the five-day list of coming prayers and arms notifications and
// azan from it. The prayer settings, the calculation and the last known
// position come in as hooks.
class PrayerScheduler {
  public:
    static constexpr int kDays = 5;
    // How far past days without times (polar night, midnight sun) the
    // schedule looks for days that have them.
    static constexpr int kSearchDays = 366;

    struct Hooks {
        std::function<PrayerSchedulePrefs()> prefs;
        // One local day's prayers still to come at `now`, offsets applied;
        // nullopt for a day whose times cannot be computed (the sun does not
        // rise or set there that day).
        std::function<std::optional<QList<PrayerSlot>>(double lat, double lng, QDate date,
                                                       const QDateTime &now)>
            dayPrayers;
        // Asked without any permission request; may throw.
        std::function<QCoro::Task<std::optional<std::pair<double, double>>>()> lastKnownPosition;
        // Calls the given function whenever the prayer preferences change,
        // whoever changed them; the schedule then follows them.
        std::function<QMetaObject::Connection(std::function<void()>)> watchPrefs;
    };

    explicit PrayerScheduler(Hooks hooks, PrayerNotifications *notifications = nullptr,
                             DesktopAzanService *azan = nullptr);
    ~PrayerScheduler();
    PrayerScheduler(const PrayerScheduler &) = delete;
    PrayerScheduler &operator=(const PrayerScheduler &) = delete;

    // The one start-up wires (with the prayer area's hooks); none before.
    static PrayerScheduler *instance();
    static void setInstance(PrayerScheduler *scheduler);

    void setClock(const Clock &clock) { m_clock = clock; } // none: the application clock
    void reschedule(double latitude, double longitude);
    // Failures are logged and swallowed.
    QCoro::Task<> rescheduleFromCache();
    // Again from the place chosen by hand, else the device's place of the
    // last reschedule, else as at start-up: at local midnight, after a
    // resume (so the five-day list never runs out) and after a change of the
    // prayer preferences.
    QCoro::Task<> rearm();
    // The device's position as the prayer screen found it: the schedule
    // moves with it unless a place was chosen by hand.
    void devicePlaceFound(double latitude, double longitude);
    std::optional<std::pair<double, double>> lastPlace() const { return m_lastPlace; }

  private:
    PrayerNotifications &notifications() const;
    DesktopAzanService &azan() const;

    Hooks m_hooks;
    PrayerNotifications *m_notifications;
    DesktopAzanService *m_azan;
    std::optional<Clock> m_clock;
    const Clock &clock() const { return m_clock ? *m_clock : Clock::app(); }
    std::optional<std::pair<double, double>> m_lastPlace;
    bool m_lastPlaceByHand = false;
    // Several setters in a row are one change: followed once they settled.
    QTimer m_prefsSettled;
    QMetaObject::Connection m_prefsWatch;
};

#include "core/notifications/desktop_azan.h"

#include "audio/mpv_player.h"
#include "core/app/replaceable.h"

#include "whole_file_writer.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcNotif)

namespace {
QString g_assetsRoot;

bool fileExists(const QString &path) {
    // A synced path may name anything: only a regular file we can read.
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}
} // namespace

const QList<BuiltInAzan> &PrayerSounds::builtInAzans() {
    static const QList<BuiltInAzan> list = [] {
        QList<BuiltInAzan> l;
        for (int n = 1; n <= 21; ++n)
            l.append({QStringLiteral("azan%1").arg(n), QStringLiteral("audio/azan%1.mp3").arg(n),
                      QStringLiteral("أذان %1").arg(n)});
        return l;
    }();
    return list;
}

QString PrayerSounds::defaultAzanAsset() {
    return builtInAzans().constFirst().asset;
}

BuiltInAzan PrayerSounds::azanById(const QString &id) {
    for (const BuiltInAzan &a : builtInAzans())
        if (a.id == id)
            return a;
    return builtInAzans().constFirst();
}

QString AzanNative::assetsRoot() {
    return g_assetsRoot.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/assets")
                                  : g_assetsRoot;
}

void AzanNative::setAssetsRoot(const QString &folder) {
    g_assetsRoot = folder;
}

QString AzanNative::cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/azan_cache");
}

namespace {
QString cachedCopyOf(const QString &asset) {
    QString name = asset;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return AzanNative::cacheFolder() + QLatin1Char('/') + name;
}
} // namespace

bool AzanNative::isInstalled(const QString &asset) {
    return QFileInfo(assetsRoot() + QLatin1Char('/') + asset).isFile() ||
           QFileInfo(cachedCopyOf(asset)).isFile();
}

std::optional<QString> AzanNative::materializeAsset(const QString &asset, QString *error) {
    const QString target = cachedCopyOf(asset);
    if (QFileInfo::exists(target))
        return target;

    QString why;
    QFile source(assetsRoot() + QLatin1Char('/') + asset);
    if (source.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = source.readAll();
        if (WholeFileWriter::write(target, bytes, &why))
            return target;
    } else {
        why = source.errorString();
    }
    if (asset == PrayerSounds::defaultAzanAsset()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    qCDebug(lcNotif).noquote() << QStringLiteral("[azan] asset \"%1\" unavailable (%2) — using %3")
                                      .arg(asset, why, PrayerSounds::defaultAzanAsset());
    return materializeAsset(PrayerSounds::defaultAzanAsset(), error);
}

std::optional<QString> AzanNative::azanPathFor(const QString &prayerName, const AzanChoice &choice,
                                               QString *error) {
    static const QRegularExpression builtIn(QStringLiteral("^azan\\d+$"));
    const QString v = choice.azanPaths.value(prayerName);
    if (!v.isEmpty()) {
        if (builtIn.match(v).hasMatch())
            return materializeAsset(PrayerSounds::azanById(v).asset, error);
        if (fileExists(v))
            return v;
    }
    if (choice.azanId == QLatin1String("custom") && choice.customAzanPath &&
        fileExists(*choice.customAzanPath))
        return *choice.customAzanPath;
    return materializeAsset(PrayerSounds::azanById(choice.azanId).asset, error);
}

bool AzanNative::isSupported() {
    return false;
}

void AzanNative::schedule(const QList<AzanScheduleEntry> &) {}

void AzanNative::cancel() {}

QFuture<bool> AzanPlayer::prepare() {
    return QtFuture::makeReadyFuture(true);
}

bool AzanPlayer::playAsset(const QString &asset, std::function<void()> onStopped, QString *error) {
    return playFile(AzanNative::assetsRoot() + QLatin1Char('/') + asset, std::move(onStopped), error);
}

namespace {
class MediaAzanPlayer : public AzanPlayer {
  public:
    MediaAzanPlayer() {
        QObject::connect(&m_player, &MpvPlayer::processingStateChanged, &m_player,
                         [this](MpvPlayer::ProcessingState state) {
                             if (state == MpvPlayer::ProcessingState::completed)
                                 finish();
                         });
        QObject::connect(&m_player, &MpvPlayer::errorOccurred, &m_player, [this](const QString &message) {
            qCWarning(lcNotif).noquote() << "[azan] playback failed:" << message;
            m_player.stop();
            finish();
        });
    }

    QFuture<bool> prepare() override { return MpvPlayer::preloadLibrary(); }

    bool playFile(const QString &path, std::function<void()> onStopped, QString *error) override {
        stopQuietly();
        if (!fileExists(path)) {
            if (error)
                *error = QStringLiteral("no such file: ") + path;
            return false;
        }
        QFuture<bool> library = prepare();
        if (!library.isFinished()) {
            // A preview pressed while libmpv still opens: it starts once
            // libmpv is open, without holding the UI thread meanwhile.
            m_onStopped = std::move(onStopped);
            const int request = ++m_request;
            // Watched, not continued: libmpv opens on a thread of its own,
            // and Qt 6.4 now and then ran a continuation of a future another
            // thread finished twice.
            auto *opening = new QFutureWatcher<bool>(&m_player);
            QObject::connect(
                opening, &QFutureWatcherBase::finished, &m_player, [this, opening, path, request] {
                    opening->deleteLater();
                    if (request != m_request)
                        return; // replaced or stopped meanwhile
                    if (!m_player.ensureStarted()) {
                        qCWarning(lcNotif) << "[azan] playback failed: the audio player could not start";
                        finish();
                        return;
                    }
                    m_player.setSource(path);
                    m_player.play();
                });
            opening->setFuture(library);
            return true;
        }
        if (!m_player.ensureStarted()) {
            if (error)
                *error = QStringLiteral("the audio player could not start");
            return false;
        }
        m_onStopped = std::move(onStopped);
        m_player.setSource(path);
        m_player.play();
        return true;
    }

    void stop() override {
        ++m_request;
        m_player.stop();
        finish();
    }

    void dispose() override {
        m_onStopped = {};
        stopQuietly();
    }

  private:
    void stopQuietly() {
        // A replaced sound's callback is dropped, not called.
        ++m_request;
        m_onStopped = {};
        m_player.stop();
    }

    void finish() {
        if (auto cb = std::exchange(m_onStopped, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(cb), Qt::QueuedConnection);
    }

    MpvPlayer m_player;
    std::function<void()> m_onStopped;
    int m_request = 0; // a sound waiting for libmpv plays only if still the latest
};
} // namespace

std::unique_ptr<AzanPlayer> createMediaAzanPlayer() {
    return std::make_unique<MediaAzanPlayer>();
}

DesktopAzanService::DesktopAzanService(ChoiceSource choice, PlayerFactory factory, QObject *parent)
    : QObject(parent), m_choice(std::move(choice)), m_factory(std::move(factory)) {
    if (!m_factory)
        m_factory = createMediaAzanPlayer;
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DesktopAzanService::triggerTimer);
    m_prepareTimer.setSingleShot(true);
    connect(&m_prepareTimer, &QTimer::timeout, this, &DesktopAzanService::triggerPrepareTimer);
}

DesktopAzanService &DesktopAzanService::instance() {
    return Replaceable<DesktopAzanService, Lifetime::Application>::get();
}

void DesktopAzanService::setInstance(DesktopAzanService *service) {
    Replaceable<DesktopAzanService, Lifetime::Application>::replace(service);
}

void DesktopAzanService::arm(const QList<PrayerSlot> &upcoming) {
    m_upcoming = upcoming;
    armNext();
}

void DesktopAzanService::cancel() {
    ++m_armed;
    m_timer.stop();
    m_prepareTimer.stop();
    m_upcoming.clear();
    if (m_player)
        m_player->stop();
}

void DesktopAzanService::triggerTimer() {
    m_timer.stop();
    if (m_timerFiresAzan)
        fire();
    else
        armNext();
}

void DesktopAzanService::triggerPrepareTimer() {
    m_prepareTimer.stop();
    if (soundWanted())
        player().prepare();
}

bool DesktopAzanService::soundWanted() const {
    const AzanChoice choice = m_choice ? m_choice() : AzanChoice{};
    return choice.notifyEnabled && choice.azanSoundEnabled;
}

AzanPlayer &DesktopAzanService::player() {
    if (!m_player)
        m_player = m_factory();
    return *m_player;
}

void DesktopAzanService::armNext() {
    m_timer.stop();
    m_prepareTimer.stop();
    const QDateTime now = clock().now();
    m_upcoming.erase(std::remove_if(m_upcoming.begin(), m_upcoming.end(),
                                    [&](const PrayerSlot &p) { return !(p.time > now); }),
                     m_upcoming.end());
    std::stable_sort(m_upcoming.begin(), m_upcoming.end(),
                     [](const PrayerSlot &a, const PrayerSlot &b) { return a.time < b.time; });
    if (m_upcoming.isEmpty())
        return;
    const qint64 ms = now.msecsTo(m_upcoming.constFirst().time);
    m_timerFiresAzan = ms <= kMaxWaitSecs * 1000;
    m_timer.start(int(m_timerFiresAzan ? ms : kMaxWaitSecs * 1000));
    // libmpv (some 34 MB) is opened a minute ahead, not with the program,
    // so the azan starts on time without a freeze.
    if (m_timerFiresAzan)
        m_prepareTimer.start(int(std::max<qint64>(0, ms - kPrepareAheadSecs * 1000)));
}

void DesktopAzanService::fire() {
    if (!m_upcoming.isEmpty()) {
        const PrayerSlot p = m_upcoming.takeFirst();
        const AzanChoice choice = m_choice ? m_choice() : AzanChoice{};
        if (choice.notifyEnabled && choice.azanSoundEnabled) {
            QString error;
            const auto path = AzanNative::azanPathFor(p.nameAr, choice, &error);
            if (path) {
                // Still opening (a wake from sleep, a time set a moment
                // ago): the azan plays as soon as it is open, never skipped.
                QFuture<bool> library = player().prepare();
                if (library.isFinished()) {
                    play(p.nameAr, *path);
                } else {
                    auto *opening = new QFutureWatcher<bool>(this);
                    connect(opening, &QFutureWatcherBase::finished, this,
                            [this, opening, name = p.nameAr, file = *path, armed = m_armed] {
                                opening->deleteLater();
                                if (armed == m_armed) // not cancelled meanwhile
                                    play(name, file);
                            });
                    opening->setFuture(library);
                }
            } else {
                qCDebug(lcNotif).noquote() << "[desktop-azan] play failed for " + p.nameAr + ": " + error;
            }
        }
    }
    armNext();
}

void DesktopAzanService::play(const QString &name, const QString &path) {
    QString error;
    // A library that could not be opened fails here, as it always did.
    if (player().playFile(path, {}, &error))
        emit azanPlayed(name, path);
    else
        qCDebug(lcNotif).noquote() << "[desktop-azan] play failed for " + name + ": " + error;
}

PrayerScheduler::PrayerScheduler(Hooks hooks, PrayerNotifications *notifications, DesktopAzanService *azan)
    : m_hooks(std::move(hooks)), m_notifications(notifications), m_azan(azan) {
    m_prefsSettled.setSingleShot(true);
    m_prefsSettled.setInterval(0);
    QObject::connect(&m_prefsSettled, &QTimer::timeout, [this] { rearm(); });
    if (m_hooks.watchPrefs)
        m_prefsWatch = m_hooks.watchPrefs([this] { m_prefsSettled.start(); });
}

PrayerScheduler::~PrayerScheduler() {
    QObject::disconnect(m_prefsWatch);
}

namespace {
PrayerScheduler *g_scheduler = nullptr;
}

PrayerScheduler *PrayerScheduler::instance() {
    return g_scheduler;
}

void PrayerScheduler::setInstance(PrayerScheduler *scheduler) {
    g_scheduler = scheduler;
}

PrayerNotifications &PrayerScheduler::notifications() const {
    return m_notifications ? *m_notifications : PrayerNotifications::instance();
}

DesktopAzanService &PrayerScheduler::azan() const {
    return m_azan ? *m_azan : DesktopAzanService::instance();
}

void PrayerScheduler::reschedule(double latitude, double longitude) {
    m_lastPlace = std::make_pair(latitude, longitude);
    const PrayerSchedulePrefs prefs = m_hooks.prefs ? m_hooks.prefs() : PrayerSchedulePrefs{};
    m_lastPlaceByHand = prefs.manualLocation == m_lastPlace;
    if (!prefs.choice.notifyEnabled) {
        notifications().cancelAll();
        AzanNative::cancel();
        azan().cancel();
        return;
    }
    const QDateTime now = clock().now();
    const QDate today = now.toTimeZone(clock().zone).date();
    QList<PrayerSlot> upcoming;
    // Calendar days, not 24-hour steps: a day of 23 or 25 hours must not
    // repeat or skip a date. Days without times are passed over, so in the
    // polar night the schedule goes on with the first days that have them.
    for (int k = 0, days = 0; days < kDays && k < kSearchDays && m_hooks.dayPrayers; ++k) {
        if (const auto day = m_hooks.dayPrayers(latitude, longitude, today.addDays(k), now)) {
            upcoming += *day;
            ++days;
        }
    }

    if (prefs.choice.azanSoundEnabled) {
        QList<AzanScheduleEntry> entries;
        for (int i = 0; i < upcoming.size(); ++i) {
            QString error;
            const auto path = AzanNative::azanPathFor(upcoming.at(i).nameAr, prefs.choice, &error);
            if (!path) {
                qCDebug(lcNotif).noquote()
                    << "[prayer-scheduler] no azan path for " + upcoming.at(i).nameAr + ": " + error;
                continue;
            }
            entries.append({i, upcoming.at(i).nameAr, *path, upcoming.at(i).time});
        }
        AzanNative::schedule(entries);
        notifications().scheduleDay(upcoming, prefs.reminderMinutes);
        azan().arm(upcoming);
    } else {
        AzanNative::cancel();
        azan().cancel();
        notifications().scheduleDay(upcoming, prefs.reminderMinutes);
    }
}

QCoro::Task<> PrayerScheduler::rescheduleFromCache() {
    try {
        const PrayerSchedulePrefs prefs = m_hooks.prefs ? m_hooks.prefs() : PrayerSchedulePrefs{};
        if (!prefs.choice.notifyEnabled) {
            notifications().cancelAll();
            AzanNative::cancel();
            co_return;
        }
        std::optional<std::pair<double, double>> place = prefs.manualLocation;
        if (!place && m_hooks.lastKnownPosition)
            place = co_await m_hooks.lastKnownPosition();
        if (place)
            reschedule(place->first, place->second);
    } catch (const std::exception &e) {
        qCDebug(lcNotif).noquote() << "[prayer-scheduler] startup reschedule failed: " +
                                          QString::fromUtf8(e.what());
    }
}

QCoro::Task<> PrayerScheduler::rearm() {
    const PrayerSchedulePrefs prefs = m_hooks.prefs ? m_hooks.prefs() : PrayerSchedulePrefs{};
    // A place chosen by hand wins, as everywhere else; one no longer chosen
    // is not the device's place.
    if (prefs.manualLocation)
        reschedule(prefs.manualLocation->first, prefs.manualLocation->second);
    else if (m_lastPlace && !m_lastPlaceByHand)
        reschedule(m_lastPlace->first, m_lastPlace->second);
    else
        co_await rescheduleFromCache();
}

void PrayerScheduler::devicePlaceFound(double latitude, double longitude) {
    const PrayerSchedulePrefs prefs = m_hooks.prefs ? m_hooks.prefs() : PrayerSchedulePrefs{};
    const auto place = std::make_pair(latitude, longitude);
    if (prefs.manualLocation || (m_lastPlace == place && !m_lastPlaceByHand))
        return;
    reschedule(latitude, longitude);
}

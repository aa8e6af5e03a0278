#include "core/notifications/desktop_azan.h"
#include "core/notifications/schedule_keeper.h"
#include "tests/core/notifications/notification_fakes.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPromise>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
class FakePlayer : public AzanPlayer {
  public:
    // library: what prepare() answers (ready at once when null); prepared
    // counts the asks.
    explicit FakePlayer(QStringList *log, int *prepared = nullptr, const QFuture<bool> *library = nullptr)
        : m_log(log), m_prepared(prepared), m_library(library) {}
    QFuture<bool> prepare() override {
        if (m_prepared)
            ++*m_prepared;
        return m_library ? *m_library : AzanPlayer::prepare();
    }
    bool playFile(const QString &path, std::function<void()>, QString *) override {
        m_log->append(path);
        return true;
    }
    void stop() override { m_log->append("stop"); }

  private:
    QStringList *m_log;
    int *m_prepared;
    const QFuture<bool> *m_library;
};

struct AzanFixture : ::testing::Test {
    ClockedStore env;
    QTemporaryDir assets;
    QStringList played;
    int prepared = 0;
    QFuture<bool> library = QtFuture::makeReadyFuture(true);
    AzanChoice choice{true, true, "azan1", std::nullopt, {}};
    DesktopAzanService azan{[this] { return choice; },
                            [this] { return std::make_unique<FakePlayer>(&played, &prepared, &library); }};

    void SetUp() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/azan_cache")
            .removeRecursively();
        QDir(assets.path()).mkpath("audio");
        for (int n : {1, 7}) {
            QFile f(assets.filePath(QString("audio/azan%1.mp3").arg(n)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("azan") + QByteArray::number(n));
        }
        AzanNative::setAssetsRoot(assets.path());
        azan.setClock(env.clock());
    }
    void TearDown() override { AzanNative::setAssetsRoot({}); }
    static QString cached(const QString &name) {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/azan_cache/" + name;
    }
};
TEST(MediaAzanPlayer, AFileThatCannotPlayStillEndsTheAzan) {
    // A damaged sound must end with the stop callback, so the azan state and
    // its notification do not wait for a sound that never comes.
    QTemporaryDir dir;
    QFile f(dir.filePath("azan.mp3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    f.close();
    const std::unique_ptr<AzanPlayer> player = createMediaAzanPlayer();
    QEventLoop loop;
    bool stopped = false;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a hang fails below, never blocks the run
    QString error;
    ASSERT_TRUE(player->playFile(
        f.fileName(),
        [&] {
            stopped = true;
            loop.quit();
        },
        &error))
        << error.toStdString();
    loop.exec();
    EXPECT_TRUE(stopped);
}

} // namespace

TEST_F(AzanFixture, TimerWaitsAtMostSixHours) {
    azan.arm({{"الفجر", env.now.addSecs(6 * 3600), 0}});
    EXPECT_TRUE(azan.timerFiresAzan());
    EXPECT_EQ(azan.timerIntervalMs(), 6 * 3600 * 1000LL);

    azan.arm({{"الفجر", env.now.addSecs(6 * 3600 + 1), 0}});
    EXPECT_FALSE(azan.timerFiresAzan());
    EXPECT_EQ(azan.timerIntervalMs(), 21600 * 1000LL);
    env.now = env.now.addSecs(21600);
    azan.triggerTimer();
    EXPECT_TRUE(azan.timerFiresAzan());
    EXPECT_EQ(azan.timerIntervalMs(), 1000);
    EXPECT_TRUE(played.isEmpty());

    azan.arm({{"الفجر", env.now.addSecs(-1), 0}, {"الظهر", env.now, 0}});
    EXPECT_FALSE(azan.timerActive()) << "nothing left in the future";
}

TEST_F(AzanFixture, FiringPlaysInTimeOrderAndHonoursTheSwitchesAtThatMoment) {
    choice.azanPaths.insert("العصر", "azan7");
    azan.arm({{"العصر", env.now.addSecs(7200), 0}, {"الظهر", env.now.addSecs(3600), 0}});
    EXPECT_EQ(azan.timerIntervalMs(), 3600 * 1000LL);

    env.now = env.now.addSecs(3600);
    azan.triggerTimer();
    EXPECT_EQ(played, QStringList{cached("audio_azan1.mp3")});
    EXPECT_EQ(azan.timerIntervalMs(), 3600 * 1000LL);

    choice.azanSoundEnabled = false; // switched off after arming
    env.now = env.now.addSecs(3600);
    azan.triggerTimer();
    EXPECT_EQ(played.size(), 1) << "the timer fires but plays nothing";
    EXPECT_FALSE(azan.timerActive());

    azan.arm({{"العصر", env.now.addSecs(60), 0}});
    azan.cancel();
    EXPECT_FALSE(azan.timerActive());
    EXPECT_TRUE(azan.upcoming().isEmpty());
}

// The player (libmpv) opens a minute before the azan, not when the day is
// armed; an azan whose player is still opening plays once it is open.
TEST_F(AzanFixture, ThePlayerOpensAMinuteAheadAndALateOpeningStillPlays) {
    QPromise<bool> opening;
    opening.start();
    library = opening.future();
    azan.arm({{"الظهر", env.now.addSecs(3600), 0}});
    EXPECT_EQ(prepared, 0);
    ASSERT_TRUE(azan.prepareTimerActive());
    EXPECT_EQ(azan.prepareTimerIntervalMs(), (3600 - 60) * 1000LL);

    env.now = env.now.addSecs(3600 - 60);
    azan.triggerPrepareTimer();
    EXPECT_EQ(prepared, 1);
    env.now = env.now.addSecs(60);
    azan.triggerTimer();
    EXPECT_TRUE(played.isEmpty()) << "still opening";
    opening.addResult(true);
    opening.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !played.isEmpty(); }));
    EXPECT_EQ(played, QStringList{cached("audio_azan1.mp3")});
}

TEST_F(AzanFixture, AzanFileResolution) {
    QTemporaryDir userDir;
    const QString custom = userDir.filePath("mine.mp3");
    QFile(custom).open(QIODevice::WriteOnly);

    struct Case {
        QString perPrayer;
        QString azanId;
        std::optional<QString> customPath;
        QString expected;
    };
    const Case cases[] = {
        {"azan7", "azan1", std::nullopt, cached("audio_azan7.mp3")},
        {"azan99", "azan7", std::nullopt, cached("audio_azan1.mp3")},
        {custom, "azan7", std::nullopt, custom},
        {userDir.filePath("gone.mp3"), "azan7", std::nullopt, cached("audio_azan7.mp3")},
        {userDir.filePath("gone.mp3"), "custom", custom, custom},
        {"", "custom", userDir.filePath("gone.mp3"), cached("audio_azan1.mp3")},
        {"", "azan3", std::nullopt, cached("audio_azan1.mp3")},             // asset missing: first built-in
        {userDir.path(), "azan7", std::nullopt, cached("audio_azan7.mp3")}, // a synced folder is no file
    };
    for (const Case &c : cases) {
        AzanChoice ch{true, true, c.azanId, c.customPath, {}};
        if (!c.perPrayer.isEmpty())
            ch.azanPaths.insert("المغرب", c.perPrayer);
        QString error;
        EXPECT_EQ(AzanNative::azanPathFor("المغرب", ch, &error).value_or("none: " + error), c.expected)
            << c.perPrayer.toStdString() << " / " << c.azanId.toStdString();
    }
    QFile copy(cached("audio_azan7.mp3"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "azan7");

    QDir(cached("")).removeRecursively();
    QFile::remove(assets.filePath("audio/azan1.mp3"));
    QString error;
    EXPECT_FALSE(AzanNative::materializeAsset("audio/azan1.mp3", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AzanFixture, SchedulerBuildsFiveDaysOrCancels) {
    FlakyNotifications service(env.store.get());
    service.setClock(env.clock());
    PrayerNotifications prayers(&service);
    PrayerSchedulePrefs prefs{choice, 0, std::nullopt};
    QList<QDate> days;
    std::optional<std::pair<double, double>> lastKnown;
    PrayerScheduler scheduler(
        {[&] { return prefs; },
         [&](double, double, QDate date, const QDateTime &) {
             days.append(date);
             return QList<PrayerSlot>{{"الظهر", QDateTime(date, QTime(13, 0), QTimeZone::utc()), 0}};
         },
         [&]() -> QCoro::Task<std::optional<std::pair<double, double>>> {
             if (!lastKnown)
                 throw std::runtime_error("no position service");
             co_return lastKnown;
         }},
        &prayers, &azan);
    scheduler.setClock(env.clock());

    QCoro::waitFor(scheduler.rescheduleFromCache());
    EXPECT_TRUE(days.isEmpty()) << "no place known: the failure is swallowed";

    lastKnown = std::make_pair(21.4, 39.8);
    QCoro::waitFor(scheduler.rescheduleFromCache());
    const QDate today = env.now.date();
    EXPECT_EQ(days,
              (QList<QDate>{today, today.addDays(1), today.addDays(2), today.addDays(3), today.addDays(4)}));
    EXPECT_EQ(azan.upcoming().size(), 5);
    EXPECT_EQ(service.pending().size(), 5);

    prefs.choice.notifyEnabled = false;
    scheduler.reschedule(21.4, 39.8);
    EXPECT_FALSE(azan.timerActive());
    EXPECT_TRUE(service.pending().isEmpty());
}

TEST(ScheduleKeeper, ReArmsOnANewLocalDayAndAfterAResume) {
    QDateTime now(QDate(2026, 3, 2), QTime(23, 59), QTimeZone("Africa/Cairo"));
    qint64 mono = 0;
    int rearms = 0;
    ScheduleKeeper keeper([&] { ++rearms; });
    keeper.setClock({[&] { return now; }, QTimeZone("Africa/Cairo")});
    keeper.setMonotonic([&] { return mono; });
    keeper.start();
    const auto tick = [&](qint64 wallMs, qint64 monoMs) {
        now = now.addMSecs(wallMs);
        mono += monoMs;
        return keeper.check();
    };
    EXPECT_FALSE(tick(30000, 30000));
    EXPECT_TRUE(tick(30000, 30000)) << "local midnight passed";
    EXPECT_FALSE(tick(30000, 30000));
    EXPECT_FALSE(tick(31000, 30000)) << "a late timer is no resume";
    EXPECT_TRUE(tick(3 * 3600 * 1000, 30000)) << "slept three hours the same day";
    EXPECT_TRUE(tick(-3600 * 1000, 30000)) << "the clock was set back";
    EXPECT_EQ(rearms, 3);
}

TEST_F(AzanFixture, AKeptSchedulerStillHasPrayersAfterFiveDays) {
    FlakyNotifications service(env.store.get());
    service.setClock(env.clock());
    PrayerNotifications prayers(&service);
    PrayerSchedulePrefs prefs{choice, 0, std::nullopt};
    PrayerScheduler scheduler({[&] { return prefs; },
                               [&](double, double, QDate date, const QDateTime &at) {
                                   QList<PrayerSlot> day;
                                   for (int h : {4, 12, 15, 18, 19}) {
                                       const QDateTime t(date, QTime(h, 0), QTimeZone::utc());
                                       if (t > at)
                                           day.append({"الظهر", t, 0});
                                   }
                                   return day;
                               },
                               {}},
                              &prayers, &azan);
    scheduler.setClock(env.clock());
    ScheduleKeeper keeper([&] { QCoro::waitFor(scheduler.rearm()); });
    qint64 mono = 0;
    keeper.setClock(env.clock());
    keeper.setMonotonic([&] { return mono; });
    scheduler.reschedule(21.4, 39.8);
    keeper.start();

    // Eight days in 30 s steps, with a night of sleep on the fourth.
    for (int step = 0; step < 8 * 2880; ++step) {
        const bool asleep = step > 3 * 2880 && step <= 3 * 2880 + 960;
        env.now = env.now.addSecs(30);
        mono += asleep ? 0 : 30000;
        if (azan.timerActive() && azan.timerFiresAzan() && env.now >= azan.upcoming().constFirst().time)
            azan.triggerTimer();
        keeper.check();
    }
    // Without the keeper the five-day list would have run out by now.
    const auto soon = [&](const PrayerSlot &p) { return p.time > env.now && p.time <= env.now.addDays(1); };
    EXPECT_TRUE(std::any_of(azan.upcoming().begin(), azan.upcoming().end(), soon));
    EXPECT_TRUE(azan.timerActive());
    EXPECT_EQ(scheduler.lastPlace(), std::make_pair(21.4, 39.8));
}

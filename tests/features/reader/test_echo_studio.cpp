#include "features/reader/sheets/echo_studio_sheet.h"

#include "core/echo/live_echo.h"
#include "core/l10n/l10n.h"
#include "core/recording/recording_store.h"
#include "core/recording/wav_util.h"
#include "preference_store.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The engine as the studio sees it: records each call; every answer is
// ready at once unless told otherwise.
class StudioChannel : public EchoChannel {
  public:
    QStringList calls;
    QList<EchoConfig> configs;
    bool startOk = true;
    bool sampleOk = true;
    std::optional<QByteArray> processed;
    bool processCalled = false;

    QFuture<bool> start(double strength, bool) override {
        calls << QStringLiteral("start %1").arg(strength);
        return QtFuture::makeReadyFuture(startOk);
    }
    QFuture<void> stop() override {
        calls << QStringLiteral("stop");
        return QtFuture::makeReadyFuture();
    }
    void setConfig(const EchoConfig &config) override {
        calls << QStringLiteral("setConfig");
        configs << config;
    }
    QFuture<bool> playSample(const QByteArray &pcm, const PcmFormat &) override {
        calls << QStringLiteral("playSample %1").arg(pcm.size());
        return QtFuture::makeReadyFuture(sampleOk);
    }
    QFuture<std::optional<QByteArray>> processOffline(const QByteArray &, const PcmFormat &,
                                                      const EchoConfig &config) override {
        processCalled = true;
        configs << config;
        return QtFuture::makeReadyFuture(processed);
    }
    qint64 captureFrames() override { return 0; }
    int count(const QString &prefix) const {
        int n = 0;
        for (const QString &c : calls)
            n += c.startsWith(prefix);
        return n;
    }
};

QVariant configValue(const EchoConfig &config, const QString &key) {
    for (const auto &entry : config)
        if (entry.first == key)
            return entry.second;
    return {};
}

template <typename F> bool waitUntil(F done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class EchoStudioTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    RecordingStore store{&prefs, dir.filePath("recordings")};
    StudioChannel channel;
    LiveEcho echo{&channel};
    QWidget window;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        window.resize(420, 860);
        window.show();
    }

    EchoStudioSheet *open(std::optional<Recording> recording = std::nullopt) {
        EchoStudioSheet::Deps deps;
        deps.echo = &echo;
        deps.prefs = &prefs;
        deps.store = &store;
        deps.sample = [] { return QByteArray(9600, '\0'); };
        auto *sheet = new EchoStudioSheet(&window, false, std::move(recording), deps);
        sheet->exec();
        EXPECT_TRUE(waitUntil([sheet] { return sheet->loaded(); }));
        return sheet;
    }

    // A 48 kHz mono 16-bit take of 96,000 data bytes (one second).
    Recording take() {
        QDir().mkpath(dir.filePath("recordings"));
        const QString path = dir.filePath("recordings/rec_1.wav");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(WavUtil::buildWav(1, QByteArray(96000, '\x01'), 48000));
        f.close();
        Recording r;
        r.id = "1";
        r.filePath = path;
        r.surahNumber = 112;
        r.surahName = QStringLiteral("الإخلاص");
        r.ayahNumber = 1;
        r.title = QStringLiteral("الإخلاص");
        r.durationMs = 1000;
        r.dedication = QStringLiteral("لوالدي");
        return r;
    }

    std::optional<EchoSettings> stored() {
        const auto text = prefs.getString(EchoSettings::kKey);
        if (!text)
            return std::nullopt;
        return EchoSettings::fromJson(QJsonDocument::fromJson(text->toUtf8()).object());
    }
};

} // namespace

TEST(EchoStudioRules, EnhancersToggleTheirValues) {
    struct Case {
        const char *key;
        EchoSettings before;
        std::function<void(const EchoSettings &)> check;
    };
    EchoSettings warm;
    warm.bass = 0;
    warm.eq0 = 200;
    EchoSettings muezzin;
    muezzin.delayMs = 120;
    muezzin.feedback = 0.25;
    muezzin.wet = 0.3;
    EchoSettings clear;
    clear.eq4 = 0;
    clear.eq2 = -100;
    const QList<Case> cases{
        {"warm", warm,
         [](const EchoSettings &s) {
             EXPECT_EQ(s.bass, 650);
             EXPECT_EQ(s.eq0, 0);
         }},
        {"clear", clear,
         [](const EchoSettings &s) {
             EXPECT_EQ(s.eq4, 500);
             EXPECT_EQ(s.eq2, 250);
             EXPECT_TRUE(EchoStudio::enhancerActive(s, "clear"));
         }},
        {"muezzin", muezzin,
         [](const EchoSettings &s) {
             EXPECT_EQ(s.delayMs, 300);
             EXPECT_DOUBLE_EQ(s.feedback, 0.4);
             EXPECT_DOUBLE_EQ(s.wet, 0.5);
             EXPECT_TRUE(EchoStudio::enhancerActive(s, "muezzin"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EchoSettings s = c.before;
        EchoStudio::applyEnhancer(s, c.key);
        c.check(s);
    }
    // Tapped again, the muezzin echo goes back to 120 ms and keeps the rest.
    EchoSettings s = muezzin;
    EchoStudio::applyEnhancer(s, "muezzin");
    EchoStudio::applyEnhancer(s, "muezzin");
    EXPECT_EQ(s.delayMs, 120);
    EXPECT_DOUBLE_EQ(s.feedback, 0.4);
    EXPECT_DOUBLE_EQ(s.wet, 0.5);
    EXPECT_FALSE(EchoStudio::enhancerActive(s, "muezzin"));
    // The two warmth values flip independently of each other.
    EchoSettings w = warm;
    EchoStudio::applyEnhancer(w, "warm");
    EchoStudio::applyEnhancer(w, "warm");
    EXPECT_EQ(w.bass, 0);
    EXPECT_EQ(w.eq0, 450);
    EchoSettings off;
    off.bass = 650;
    off.eq0 = 450;
    EchoStudio::applyEnhancer(off, "warm");
    EXPECT_EQ(off.bass, 0);
    EXPECT_EQ(off.eq0, 0);
    EXPECT_FALSE(EchoStudio::enhancerActive(off, "warm"));
}

TEST(EchoStudioRules, RowsRoundWholeNumbersClampAndFormat) {
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    struct Case {
        const char *key;
        double slider;
        double stored;
        const char *text;
    };
    const QList<Case> cases{
        {"delayMs", 120.6, 121, "121ms"},     {"delayMs", 999, 400, "400ms"},
        {"revRoom", -2000.4, -2000, "-2000"}, {"eq2", -0.5, -1, "-1"},
        {"limitCeiling", 10, 1000, "1000"},   {"wet", 0.456, 0.456, "46%"},
        {"compRatio", 2.04, 2.04, "2.0:1"},   {"masterGain", 1.26, 1.26, "1.3x"},
        {"inputGain", 0.1, 0.3, "30%"},       {"feedback", 0.95, 0.9, "90%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.slider));
        EchoSettings s;
        EchoStudio::setValue(s, c.key, c.slider);
        EXPECT_DOUBLE_EQ(EchoStudio::value(s, c.key), c.stored);
        EXPECT_EQ(EchoStudio::valueText(s, c.key), QString::fromUtf8(c.text));
    }
    // In Arabic a value and its unit are Arabic, digits and all.
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    const QList<Case> arabic{
        {"delayMs", 120, 120, "١٢٠ ملّي ث"},
        {"compRatio", 2.04, 2.04, "٢٫٠:١"},
        {"masterGain", 1.26, 1.26, "١٫٣×"},
    };
    for (const Case &c : arabic) {
        EchoSettings s;
        EchoStudio::setValue(s, c.key, c.slider);
        EXPECT_EQ(EchoStudio::valueText(s, c.key), QString::fromUtf8(c.text)) << c.key;
    }
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    // Every value of the settings has its slider row.
    for (const auto &entry : EchoSettings{}.toConfig())
        EXPECT_NE(EchoStudio::row(entry.first), nullptr) << entry.first.toStdString();
}

TEST(EchoStudioRules, BypassSilencesTheEffectsAndKeepsTheShape) {
    EchoSettings s;
    s.wet = 0.7;
    s.eq0 = 300;
    s.bass = 500;
    s.loud = 100;
    s.compThresh = 0.5;
    s.deEss = 0.3;
    s.delayMs = 200;
    s.feedback = 0.6;
    const EchoConfig bypass = EchoStudio::bypassConfig(s);
    EXPECT_EQ(bypass.size(), s.toConfig().size());
    for (const char *key : {"wet", "reverbSend", "compThresh", "deEss"}) {
        EXPECT_EQ(configValue(bypass, key).typeId(), QMetaType::Double) << key;
        EXPECT_EQ(configValue(bypass, key).toDouble(), 0.0) << key;
    }
    for (const char *key : {"bass", "eq0", "eq1", "eq2", "eq3", "eq4", "loud"}) {
        EXPECT_EQ(configValue(bypass, key).typeId(), QMetaType::Int) << key;
        EXPECT_EQ(configValue(bypass, key).toInt(), 0) << key;
    }
    EXPECT_EQ(configValue(bypass, "delayMs").toInt(), 200);
    EXPECT_DOUBLE_EQ(configValue(bypass, "feedback").toDouble(), 0.6);
    EXPECT_EQ(configValue(bypass, "revDecay").toInt(), s.revDecay);
    EXPECT_EQ(configValue(bypass, "limitCeiling").toInt(), 32767);
}

TEST_F(EchoStudioTest, SavesOnceAfterABurstAndAtOnceOnClose) {
    EchoStudioSheet *sheet = open();
    for (int i = 0; i < 5; ++i)
        sheet->moveSlider("delayMs", 200 + i);
    EXPECT_TRUE(sheet->saveTimerPending());
    EXPECT_FALSE(stored());
    ASSERT_TRUE(waitUntil([&] { return stored().has_value(); }));
    EXPECT_EQ(stored()->delayMs, 204);
    EXPECT_FALSE(sheet->saveTimerPending());

    // A move just before closing is not lost.
    sheet->moveSlider("wet", 0.2);
    ASSERT_TRUE(sheet->saveTimerPending());
    sheet->dismiss();
    EXPECT_DOUBLE_EQ(stored()->wet, 0.2);
}

TEST_F(EchoStudioTest, PresetKeepsEditedToneAndStaysChosenAfterEdits) {
    EchoStudioSheet *sheet = open();
    sheet->moveSlider("eq1", 700);
    sheet->_applyPreset(2);
    EXPECT_EQ(sheet->settings().eq1, 700);
    EXPECT_EQ(sheet->settings().delayMs, 90);
    sheet->moveSlider("wet", 0.1);
    EXPECT_EQ(sheet->settings().preset, 2);
    sheet->_reset();
    EXPECT_EQ(sheet->settings(), EchoSettings{});
    sheet->dismiss();
    EXPECT_EQ(stored()->preset, 3);
}

TEST_F(EchoStudioTest, RecordingPreviewRestartsAfterABurstButTheSampleDoesNot) {
    for (bool withRecording : {true, false}) {
        SCOPED_TRACE(withRecording ? "recording" : "sample");
        channel.calls.clear();
        EchoStudioSheet *sheet = withRecording ? open(take()) : open();
        QCoro::waitFor(sheet->_toggleSample());
        ASSERT_TRUE(sheet->previewing());
        EXPECT_EQ(channel.count("playSample"), 1);
        for (int i = 0; i < 3; ++i)
            sheet->moveSlider("revDecay", 2000 + i * 100);
        QElapsedTimer t;
        t.start();
        // A restart is waited for; the sample's absence of one, a while.
        const bool restarted =
            waitUntil([&] { return channel.count("playSample") == 2; }, withRecording ? 20000 : 2000);
        EXPECT_EQ(restarted, withRecording);
        if (withRecording) {
            EXPECT_GE(t.elapsed(), 300);
            EXPECT_TRUE(channel.calls.contains("playSample 96000"));
        }
        // The sample receives the new configuration without a restart.
        EXPECT_GE(channel.count("setConfig"), 3);
        sheet->dismiss();
        EXPECT_EQ(channel.calls.last(), "stop");
        EXPECT_FALSE(echo.isRunning());
    }
}

TEST_F(EchoStudioTest, LiveEchoAtOpeningIsKeptUnlessAPreviewReplacesIt) {
    // Opened while the reader's echo runs: the stored settings reach it, and closing leaves it running.
    {
        auto started = echo.start(0.45);
        waitUntil([&] { return started.isFinished(); });
    }
    EchoSettings mine;
    mine.delayMs = 333;
    mine.save(&prefs);
    EchoStudioSheet *sheet = open();
    EXPECT_TRUE(sheet->voiceOn());
    ASSERT_FALSE(channel.configs.isEmpty());
    EXPECT_EQ(configValue(channel.configs.last(), "delayMs").toInt(), 333);
    QCoro::waitFor(sheet->_toggleTest());
    EXPECT_FALSE(sheet->voiceOn());
    EXPECT_EQ(channel.count("stop"), 0);
    sheet->dismiss();
    EXPECT_TRUE(echo.isRunning());
    EXPECT_EQ(channel.count("stop"), 0);

    // A preview replaces it: the engine is stopped when the studio closes.
    sheet = open();
    QCoro::waitFor(sheet->_toggleSample());
    EXPECT_FALSE(sheet->voiceOn());
    EXPECT_TRUE(sheet->previewing());
    sheet->dismiss();
    EXPECT_FALSE(echo.isRunning());
    EXPECT_EQ(channel.calls.last(), "stop");
}

TEST_F(EchoStudioTest, VoiceTestStartsWithTheEchoStrengthAndStopsOnClose) {
    EchoStudioSheet *sheet = open();
    sheet->moveSlider("wet", 0.6);
    channel.startOk = false; // a refused start is not reported
    QCoro::waitFor(sheet->_toggleTest());
    EXPECT_TRUE(channel.calls.contains("start 0.6"));
    EXPECT_TRUE(sheet->voiceOn());
    EXPECT_TRUE(sheet->abButton()->isEnabled());
    QCoro::waitFor(sheet->_toggleTest());
    EXPECT_FALSE(sheet->voiceOn());

    channel.startOk = true;
    QCoro::waitFor(sheet->_toggleTest());
    EXPECT_TRUE(echo.isRunning());
    sheet->dismiss();
    EXPECT_FALSE(echo.isRunning());
}

TEST_F(EchoStudioTest, BeforeModeSendsTheBypassAndTheCopyUsesFullSettings) {
    EchoStudioSheet *sheet = open(take());
    EXPECT_FALSE(sheet->abButton()->isEnabled());
    sheet->toggleBypass();
    EXPECT_FALSE(sheet->bypass());
    QCoro::waitFor(sheet->_toggleSample());
    ASSERT_TRUE(sheet->abButton()->isEnabled());
    sheet->abButton()->click();
    EXPECT_TRUE(sheet->bypass());
    sheet->moveSlider("wet", 0.8);
    EXPECT_EQ(configValue(channel.configs.last(), "wet").toDouble(), 0.0);

    channel.processed = QByteArray(96000, '\x02');
    QCoro::waitFor(sheet->_saveProcessed());
    EXPECT_DOUBLE_EQ(configValue(channel.configs.last(), "wet").toDouble(), 0.8);
    EXPECT_FALSE(sheet->previewing());
    EXPECT_FALSE(sheet->saving());
    ASSERT_EQ(store.items().size(), 1);
    const Recording copy = store.items().first();
    EXPECT_EQ(copy.durationMs, 1000);
    EXPECT_EQ(copy.title, QStringLiteral("الإخلاص 🎚️"));
    EXPECT_EQ(copy.dedication, QStringLiteral("لوالدي"));
    EXPECT_EQ(copy.surahNumber, 112);
    EXPECT_FALSE(copy.favorite);
    EXPECT_EQ(QFileInfo(copy.filePath).absolutePath(), QFileInfo(take().filePath).absolutePath());
    EXPECT_TRUE(QFileInfo(copy.filePath).fileName().startsWith("rec_"));
    QFile f(copy.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto header = WavUtil::readHeader(f.readAll());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dataLength, 96000);
    sheet->dismiss();
}

TEST_F(EchoStudioTest, FailedProcessingAddsNothingAndAMissingFileFallsBackToTheSample) {
    EchoStudioSheet *sheet = open(take());
    QStringList snacks;
    QObject::connect(sheet, &EchoStudioSheet::snack, [&](const QString &t) { snacks << t; });
    channel.processed.reset();
    QCoro::waitFor(sheet->_saveProcessed());
    EXPECT_EQ(snacks, QStringList{"Processing failed."});
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(sheet->saving());
    sheet->dismiss();

    Recording missing = take();
    missing.filePath = dir.filePath("gone.wav");
    sheet = open(missing);
    EXPECT_FALSE(sheet->hasPcm());
    channel.calls.clear();
    QCoro::waitFor(sheet->_toggleSample());
    EXPECT_TRUE(channel.calls.contains("playSample 9600"));
    channel.processCalled = false;
    QCoro::waitFor(sheet->_saveProcessed());
    EXPECT_FALSE(channel.processCalled);

    // A refused preview is reported and leaves the flag off.
    QCoro::waitFor(sheet->_toggleSample());
    channel.sampleOk = false;
    QObject::connect(sheet, &EchoStudioSheet::snack, [&](const QString &t) { snacks << t; });
    QCoro::waitFor(sheet->_toggleSample());
    EXPECT_FALSE(sheet->previewing());
    EXPECT_EQ(snacks.last(), "Preview failed.");
    sheet->dismiss();
}

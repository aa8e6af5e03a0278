#include "core/settings/app_settings.h"
#include "preference_store.h"

#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { reopen(); }
    void reopen() {
        settings.reset();
        store.reset();
        store = std::make_unique<PreferenceStore>(dir.filePath("prefs.sqlite"));
        ASSERT_TRUE(store->isOpen());
        settings = std::make_unique<AppSettings>(store.get());
        QObject::connect(store.get(), &PreferenceStore::valueChanged,
                         [this](const QString &key) { writes << key; });
        QObject::connect(settings.get(), &AppSettings::changed, [this] { ++notifications; });
    }
    void resetCounters() {
        writes.clear();
        notifications = 0;
    }

    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> store;
    std::unique_ptr<AppSettings> settings;
    QStringList writes;
    int notifications = 0;
};

struct DoubleCase {
    const char *name;
    bool (AppSettings::*set)(double);
    double (AppSettings::*get)() const;
    const char *key;
    double input;
    double expected;
};

TEST_F(SettingsTest, DoubleSettersClampRoundAndStore) {
    const DoubleCase cases[] = {
        {"speed rounds", &AppSettings::setAudioSpeed, &AppSettings::audioSpeed, "audio_speed", 1.234, 1.23},
        {"speed above", &AppSettings::setAudioSpeed, &AppSettings::audioSpeed, "audio_speed", 5, 2.0},
        {"speed below", &AppSettings::setAudioSpeed, &AppSettings::audioSpeed, "audio_speed", 0.1, 0.5},
        {"speed rounds up", &AppSettings::setAudioSpeed, &AppSettings::audioSpeed, "audio_speed", 1.255,
         1.25},
        {"quran scale above", &AppSettings::setQuranScale, &AppSettings::quranScale, "quran_scale", 7, 3.0},
        {"quran scale below", &AppSettings::setQuranScale, &AppSettings::quranScale, "quran_scale", 0.2, 1.0},
        {"quran scale not rounded", &AppSettings::setQuranScale, &AppSettings::quranScale, "quran_scale",
         1.2345, 1.2345},
        {"font scale above", &AppSettings::setDesignFontScale, &AppSettings::designFontScale,
         "design_font_scale", 1.9, 1.3},
        {"font scale below", &AppSettings::setDesignFontScale, &AppSettings::designFontScale,
         "design_font_scale", 0.5, 0.85},
        {"font scale rounds", &AppSettings::setDesignFontScale, &AppSettings::designFontScale,
         "design_font_scale", 1.116, 1.12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE((settings.get()->*c.set)(c.input));
        EXPECT_DOUBLE_EQ((settings.get()->*c.get)(), c.expected);
        EXPECT_DOUBLE_EQ(store->getDouble(c.key).value_or(-1), c.expected);
        // The same value again (before or after rounding) is skipped.
        resetCounters();
        ASSERT_TRUE((settings.get()->*c.set)(c.expected));
        EXPECT_TRUE(writes.isEmpty());
        EXPECT_EQ(notifications, 0);
    }
}

TEST_F(SettingsTest, NonFiniteDoublesAreRefused) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        resetCounters();
        EXPECT_FALSE(settings->setAudioSpeed(v));
        EXPECT_FALSE(settings->setQuranScale(v));
        EXPECT_FALSE(settings->setDesignFontScale(v));
        EXPECT_TRUE(writes.isEmpty());
        EXPECT_EQ(notifications, 0);
        EXPECT_DOUBLE_EQ(settings->audioSpeed(), 1.0);
        EXPECT_DOUBLE_EQ(settings->quranScale(), 1.0);
        EXPECT_DOUBLE_EQ(settings->designFontScale(), 1.0);
    }
}

TEST_F(SettingsTest, SkippingSettersNeitherNotifyNorWriteWhenUnchanged) {
    // Each runs against the defaults of a fresh object, so the call changes nothing.
    const std::vector<std::pair<const char *, std::function<bool(AppSettings &)>>> unchanged = {
        {"tajweed", [](AppSettings &s) { return s.setQuranTajweed(false); }},
        {"ayah colour", [](AppSettings &s) { return s.setAyahHighlightColor(0xFF5B2E9D); }},
        {"word colour", [](AppSettings &s) { return s.setWordHighlightColor(0xFFCDAD80); }},
        {"repeat", [](AppSettings &s) { return s.setRepeatAyah(false); }},
        {"khatma name blank", [](AppSettings &s) { return s.setKhatmaName(QStringLiteral("   ")); }},
        {"share khatma name", [](AppSettings &s) { return s.setShareKhatmaName(true); }},
        {"design primary", [](AppSettings &s) { return s.setDesignPrimary(std::nullopt); }},
        {"design accent", [](AppSettings &s) { return s.setDesignAccent(std::nullopt); }},
        {"speed", [](AppSettings &s) { return s.setAudioSpeed(1.001); }},
    };
    for (const auto &[name, call] : unchanged) {
        SCOPED_TRACE(name);
        resetCounters();
        EXPECT_TRUE(call(*settings));
        EXPECT_TRUE(writes.isEmpty());
        EXPECT_EQ(notifications, 0);
    }
}

// Without a stored reading background the mushaf takes the theme's paper,
// so a first choice is kept even when it equals the default; after that an
// unchanged choice is skipped.
TEST_F(SettingsTest, AReadingBackgroundChoiceIsKeptOnceMade) {
    EXPECT_FALSE(settings->quranBgChosen());
    resetCounters();
    EXPECT_TRUE(settings->setQuranBg(-4)); // clamped to cream, the default
    EXPECT_EQ(writes, QStringList{"quran_bg"});
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(settings->quranBgChosen());
    resetCounters();
    EXPECT_TRUE(settings->setQuranBg(0));
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(notifications, 0);

    // A reload (a sync pull) takes the choice from the store, or its absence.
    store->remove("quran_bg");
    settings->load();
    EXPECT_FALSE(settings->quranBgChosen());
    store->setInt("quran_bg", 3);
    settings->load();
    EXPECT_TRUE(settings->quranBgChosen());
    EXPECT_EQ(settings->quranBg(), 3);
}

TEST_F(SettingsTest, NonSkippingSettersAlwaysWrite) {
    const std::vector<std::tuple<const char *, std::function<bool(AppSettings &)>, QStringList>> cases = {
        {"theme", [](AppSettings &s) { return s.setThemeMode(ThemeMode::System); }, {"theme_mode"}},
        {"time format", [](AppSettings &s) { return s.setTimeFormat(0); }, {"prayer_time_format"}},
        {"mic", [](AppSettings &s) { return s.setConcurrentMic(-1); }, {"concurrent_mic_state"}},
        {"fatiha",
         [](AppSettings &s) { return s.markOfflineFatihaRequested(); },
         {"offline_fatiha_requested"}},
        {"dua name",
         [](AppSettings &s) { return s.setShareDuaName(true); },
         {"share_dua_name", "dua_share_asked"}},
        {"last read", [](AppSettings &s) { return s.saveLastRead(1, 1); }, {"last_surah", "last_ayah"}},
        {"locale",
         [](AppSettings &s) { return s.setAppLocale("en"); },
         {"app_locale", "app_language_chosen"}},
    };
    for (const auto &[name, call, keys] : cases) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 2; ++round) {
            resetCounters();
            EXPECT_TRUE(call(*settings));
            EXPECT_EQ(writes, keys);
            EXPECT_EQ(notifications, 1);
        }
    }
}

TEST_F(SettingsTest, StringAndFlagRules) {
    // Any code but "en" becomes Arabic, and the language counts as chosen.
    struct {
        const char *in;
        const char *stored;
    } locales[] = {{"fr", "ar"}, {"en", "en"}, {"ar", "ar"}, {"", "ar"}, {"EN", "ar"}};
    for (const auto &c : locales) {
        SCOPED_TRACE(c.in);
        settings->setAppLocale(c.in);
        EXPECT_EQ(store->getString("app_locale"), QString(c.stored));
        EXPECT_EQ(store->getBool("app_language_chosen"), true);
        EXPECT_EQ(settings->appLocale()->name().left(2), QString(c.stored));
    }

    settings->setKhatmaName(QStringLiteral("  Ahmad "));
    EXPECT_EQ(store->getString("khatma_name"), QString("Ahmad"));
    settings->setKhatmaName(QStringLiteral("   "));
    EXPECT_FALSE(store->contains("khatma_name"));
    EXPECT_FALSE(settings->khatmaName().has_value());

    resetCounters();
    settings->markOnboardingDone();
    settings->markOnboardingDone();
    EXPECT_EQ(writes, QStringList{"onboarding_done"});
    EXPECT_EQ(notifications, 1);

    settings->setDesignPrimary(0xFF112233);
    settings->setDesignAccent(0xFF445566);
    settings->setDesignFontScale(1.2);
    resetCounters();
    settings->resetDesign();
    EXPECT_EQ(writes, (QStringList{"design_primary", "design_accent", "design_font_scale"}));
    EXPECT_FALSE(settings->designPrimary().has_value());
    EXPECT_FALSE(settings->designAccent().has_value());
    EXPECT_DOUBLE_EQ(settings->designFontScale(), 1.0);
}

TEST_F(SettingsTest, JanazahCountryGoesThroughTheCanonicalForm) {
    struct {
        std::optional<QString> in;
        std::optional<QString> out;
    } cases[] = {{QStringLiteral(" الكل "), std::nullopt},
                 {QStringLiteral("ALL"), std::nullopt},
                 {QStringLiteral("  "), std::nullopt},
                 {std::nullopt, std::nullopt},
                 {QStringLiteral(" مصر "), QStringLiteral("مصر")},
                 {QStringLiteral("eg"), QStringLiteral("مصر")},
                 {QStringLiteral("Atlantis"), QStringLiteral("Atlantis")}};
    for (const auto &c : cases) {
        settings->setJanazahCountry(c.in);
        EXPECT_EQ(settings->janazahCountry(), c.out);
        EXPECT_EQ(store->getString("janazah_country"), c.out);
    }
    // A country stored by another device in English is read as the Arabic name.
    store->setString("janazah_country", "Egypt");
    settings->load();
    EXPECT_EQ(settings->janazahCountry(), QStringLiteral("مصر"));
}

TEST_F(SettingsTest, WordHighlightColourReachesTheDisplayPackageBeforeNotifying) {
    const auto saved = AppSettings::wordHighlightColorSink;
    QList<quint32> pushed;
    int notifiedBeforePush = -1;
    AppSettings::wordHighlightColorSink = [&](quint32 c) {
        pushed << c;
        notifiedBeforePush = notifications;
    };
    settings->setWordHighlightColor(0xFF00FF00);
    EXPECT_EQ(notifiedBeforePush, 0);
    store->setInt("word_highlight_color", 0xFF0000FF);
    settings->load();
    settings->setWordHighlightColor(0xFF0000FF); // unchanged: not pushed again
    EXPECT_EQ(pushed, (QList<quint32>{0xFF00FF00, 0xFF0000FF}));
    AppSettings::wordHighlightColorSink = saved;
}

TEST_F(SettingsTest, LoadAppliesRulesAndWrongTypesFallBackPerKey) {
    store->setInt("theme_mode", 7);
    store->setDouble("quran_scale", 9.5);
    store->setInt("quran_bg", -3);
    store->setDouble("audio_speed", 0.1);
    store->setDouble("design_font_scale", 2.0);
    store->setString("last_surah", "eighteen"); // wrong type: default, the rest still loads
    store->setInt("last_ayah", 42);
    store->setInt("onboarding_done", 1); // wrong type
    store->setBool("quran_tajweed", true);
    store->setInt("ayah_highlight_color", -16777216); // signed form of 0xFF000000
    store->setString("app_locale", "en");
    store->setDouble("design_primary", 3.0); // wrong type
    store->setInt("design_accent", 0xFF123456);
    resetCounters();
    settings->load();
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(settings->themeMode(), ThemeMode::System);
    EXPECT_DOUBLE_EQ(settings->quranScale(), 3.0);
    EXPECT_EQ(settings->quranBg(), 0);
    EXPECT_DOUBLE_EQ(settings->audioSpeed(), 0.5);
    EXPECT_DOUBLE_EQ(settings->designFontScale(), 1.3);
    EXPECT_EQ(settings->lastSurah(), 1);
    EXPECT_EQ(settings->lastAyah(), 42);
    EXPECT_FALSE(settings->onboardingDone());
    EXPECT_TRUE(settings->quranTajweed());
    EXPECT_EQ(settings->ayahHighlightColor(), 0xFF000000u);
    EXPECT_EQ(settings->localeCode(), QString("en"));
    EXPECT_FALSE(settings->designPrimary().has_value());
    EXPECT_EQ(settings->designAccentValue(), 0xFF123456u);
}

TEST_F(SettingsTest, ReloadResetsAbsentKeysAndSurvivesReopening) {
    settings->setThemeMode(ThemeMode::Dark);
    settings->setAudioSpeed(1.5);
    settings->setDesignPrimary(0xFF010203);
    settings->setAppLocale("en");
    settings->saveLastRead(18, 10);

    reopen(); // a fresh object holds the defaults until load
    EXPECT_EQ(settings->themeMode(), ThemeMode::System);
    settings->load();
    EXPECT_EQ(settings->themeMode(), ThemeMode::Dark);
    EXPECT_DOUBLE_EQ(settings->audioSpeed(), 1.5);
    EXPECT_EQ(settings->designPrimaryValue(), 0xFF010203u);
    EXPECT_TRUE(settings->appLanguageChosen());
    EXPECT_EQ(settings->lastSurah(), 18);
    EXPECT_EQ(settings->lastAyah(), 10);

    // A sync that removed keys: a second load goes back to the defaults.
    store->clear();
    settings->load();
    EXPECT_EQ(settings->themeMode(), ThemeMode::System);
    EXPECT_DOUBLE_EQ(settings->audioSpeed(), 1.0);
    EXPECT_FALSE(settings->designPrimary().has_value());
    EXPECT_FALSE(settings->appLanguageChosen());
    EXPECT_FALSE(settings->appLocale().has_value());
    EXPECT_EQ(settings->lastSurah(), 1);
}

TEST_F(SettingsTest, DefaultsOfAFreshObject) {
    EXPECT_EQ(settings->themeMode(), ThemeMode::System);
    EXPECT_EQ(settings->concurrentMic(), -1);
    EXPECT_EQ(settings->ayahHighlightColor(), 0xFF5B2E9Du);
    EXPECT_EQ(settings->wordHighlightColor(), 0xFFCDAD80u);
    EXPECT_TRUE(settings->shareKhatmaName());
    EXPECT_TRUE(settings->shareDuaName());
    EXPECT_FALSE(settings->appLocale().has_value());
    EXPECT_TRUE(settings->smartRecitation() == settings->smartRecitationEnabled());
}
} // namespace

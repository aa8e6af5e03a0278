#include "core/echo/echo_settings.h"
#include "preference_store.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QJsonObject parse(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

TEST(EchoSettingsTest, DefaultsAreMosquePreset) {
    EchoSettings fromPreset;
    fromPreset.wet = fromPreset.feedback = 0;
    fromPreset.revRoom = 0;
    fromPreset.applyPreset(3);
    EXPECT_EQ(fromPreset, EchoSettings{});
}

TEST(EchoSettingsTest, ReadingTruncatesClampsAndKeepsStoredValues) {
    // The preset number is only stored: its values are not applied.
    auto s = EchoSettings::fromJson(parse(R"({"preset": 9, "wet": 2})"));
    ASSERT_TRUE(s);
    EchoSettings expected;
    expected.preset = 6;
    expected.wet = 1.0;
    EXPECT_EQ(*s, expected);

    s = EchoSettings::fromJson(parse(R"({"delayMs": 120.9, "compRatio": 3, "gate": -5, "revLevel": 99999,
                                       "limitCeiling": 10, "inputGain": 0.1, "wet": null})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->delayMs, 120);
    EXPECT_DOUBLE_EQ(s->compRatio, 3.0);
    EXPECT_EQ(s->gate, 0);
    EXPECT_EQ(s->revLevel, 2000);
    EXPECT_EQ(s->limitCeiling, 1000);
    EXPECT_DOUBLE_EQ(s->inputGain, 0.3);
    EXPECT_DOUBLE_EQ(s->wet, 0.45);

    EXPECT_FALSE(EchoSettings::fromJson(parse(R"({"wet": "0.5"})")));
    EXPECT_FALSE(EchoSettings::fromJson(parse(R"({"eq2": true})")));
}

TEST(EchoSettingsTest, PresetsSetTheirNineValues) {
    struct Row {
        int preset;
        double wet, feedback;
        int delayMs;
        double send;
        int decay, room, level, decayHf, reflDelay;
    };
    const Row rows[] = {{1, 0.25, 0.15, 60, 0.3, 700, -2600, -1200, 400, 8},
                        {2, 0.35, 0.2, 90, 0.45, 1300, -2200, -1000, 500, 15},
                        {4, 0.55, 0.3, 150, 0.62, 2900, -1800, -600, 700, 30},
                        {5, 0.6, 0.35, 180, 0.72, 4500, -1500, -400, 800, 45},
                        {6, 0.55, 0.5, 260, 0.5, 2200, -2400, -700, 300, 25}};
    for (const Row &r : rows) {
        EchoSettings s;
        s.eq2 = 300;
        s.applyPreset(r.preset);
        EXPECT_EQ(s.preset, r.preset);
        EXPECT_DOUBLE_EQ(s.wet, r.wet) << r.preset;
        EXPECT_DOUBLE_EQ(s.feedback, r.feedback) << r.preset;
        EXPECT_EQ(s.delayMs, r.delayMs) << r.preset;
        EXPECT_DOUBLE_EQ(s.reverbSend, r.send) << r.preset;
        EXPECT_EQ(s.revDecay, r.decay) << r.preset;
        EXPECT_EQ(s.revRoom, r.room) << r.preset;
        EXPECT_EQ(s.revLevel, r.level) << r.preset;
        EXPECT_EQ(s.revDecayHF, r.decayHf) << r.preset;
        EXPECT_EQ(s.revReflDelay, r.reflDelay) << r.preset;
        EXPECT_EQ(s.eq2, 300) << "other values stay";
    }

    // Dry after the Grand Haram keeps the room, level and HF decay.
    EchoSettings s;
    s.applyPreset(5);
    s.applyPreset(0);
    EXPECT_EQ(s.revRoom, -1500);
    EXPECT_EQ(s.revLevel, -400);
    EXPECT_EQ(s.revDecayHF, 800);
    EXPECT_EQ(s.wet, 0);
    EXPECT_EQ(s.delayMs, 0);
    EXPECT_EQ(s.revDecay, 100);

    EchoSettings seven;
    seven.applyPreset(7);
    EchoSettings expected;
    expected.preset = 7;
    EXPECT_EQ(seven, expected);
}

TEST(EchoSettingsTest, StoredUnderItsKeyAndReadBack) {
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("p.sqlite"));
    EXPECT_EQ(EchoSettings::load(&prefs), EchoSettings{});

    EchoSettings s;
    s.applyPreset(6);
    s.eq4 = -1200;
    s.compThresh = 0.4;
    s.masterGain = 1.7;
    s.applyPreset(7); // stored as 7, read back clamped to 6
    s.save(&prefs);
    const QString text = *prefs.getString("echo_studio_settings_v2");
    EXPECT_TRUE(text.startsWith(R"({"preset":7,"wet":0.55,"feedback":0.5,"delayMs":260,)"))
        << text.toStdString();
    EchoSettings back = EchoSettings::load(&prefs);
    EXPECT_EQ(back.preset, 6);
    back.preset = 7;
    EXPECT_EQ(back, s);

    prefs.setString("echo_studio_settings_v2", R"({"wet": "loud"})");
    EXPECT_EQ(EchoSettings::load(&prefs), EchoSettings{});
    prefs.setString("echo_studio_settings_v2", "[1,2]");
    EXPECT_EQ(EchoSettings::load(&prefs), EchoSettings{});
}

TEST(EchoSettingsTest, ConfigMapHasTheValuesInOrderWithTheirTypes) {
    const EchoConfig config = EchoSettings{}.toConfig();
    ASSERT_EQ(config.size(), 31);
    EXPECT_EQ(config.first().first, "wet");
    EXPECT_EQ(config.last().first, "limitCeiling");
    EXPECT_EQ(config[2].first, "delayMs");
    EXPECT_EQ(config[2].second.typeId(), QMetaType::Int);
    EXPECT_EQ(config[24].first, "compRatio");
    EXPECT_EQ(config[24].second.typeId(), QMetaType::Double);

    EchoSettings s;
    s.applyPreset(1);
    s.preset = 3; // not part of the map
    EchoSettings back = EchoSettings::fromConfig(s.toConfig());
    EXPECT_EQ(back, s);
}
} // namespace

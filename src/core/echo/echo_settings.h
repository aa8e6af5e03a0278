#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class PreferenceStore;

// The engine's configuration: the 31 effect values in their fixed order,
// reals as double and whole numbers as int.
using EchoConfig = QList<QPair<QString, QVariant>>;

// The user's studio: 31 effect values and the last chosen preset. Units of
// the values the description leaves open: `gate` is a 16-bit sample
// amplitude, `eq0`..`eq4`, `bass` and `loud` are hundredths of a decibel,
// and a `compThresh` of 0 switches the compressor off.
struct EchoSettings {
    static constexpr const char *kKey = "echo_studio_settings_v2";
    static constexpr int kPresetCount = 7;

    int preset = 3;
    double wet = 0.45;
    double feedback = 0.25;
    int delayMs = 120;
    double inputGain = 1.0;
    int gate = 0;
    double reverbSend = 0.55;
    int revDecay = 1900;
    int revDensity = 1000;
    int revDiffusion = 1000;
    int revRoom = -2000;
    int revLevel = -800;
    int revDecayHF = 600;
    int revRoomHF = -800;
    int revReflLevel = -2000;
    int revReflDelay = 20;
    int revReverbDelay = 10;
    int eq0 = 0;
    int eq1 = 0;
    int eq2 = 0;
    int eq3 = 0;
    int eq4 = 0;
    int bass = 0;
    int loud = 0;
    double compThresh = 0.0;
    double compRatio = 2.0;
    int compAttack = 10;
    int compRelease = 150;
    double compMakeup = 1.0;
    double deEss = 0.0;
    double masterGain = 1.0;
    int limitCeiling = 32767;

    // Sets `preset` and the values of that preset; a number outside 0..6
    // changes only `preset`.
    void applyPreset(int number);

    // Every value read, truncated for whole-number fields and clamped;
    // nullopt when any value has a type other than a number or null.
    static std::optional<EchoSettings> fromJson(const QJsonObject &json);
    // "preset" first, then the 31 values in order.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
    EchoConfig toConfig() const;
    // The values of a configuration map, clamped; keys it lacks keep the
    // defaults. Used by the engine.
    static EchoSettings fromConfig(const EchoConfig &config);

    // The stored settings, or the defaults when none are stored or the text
    // is unreadable. Never fails.
    static EchoSettings load(PreferenceStore *prefs = nullptr);
    // Failures are ignored.
    void save(PreferenceStore *prefs = nullptr) const;

    bool operator==(const EchoSettings &) const = default;
};

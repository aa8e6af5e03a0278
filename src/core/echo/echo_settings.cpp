#include "core/echo/echo_settings.h"

#include "core/memorization/ordered_json.h"
#include "preference_store.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace {
// One row per value: its key, where it lives and the range it is read in.
struct Field {
    const char *key;
    int EchoSettings::*i;
    double EchoSettings::*d;
    double lo, hi;
};

#define INT_FIELD(name, lo, hi)                                                                              \
    Field {                                                                                                  \
#name, &EchoSettings::name, nullptr, lo, hi                                                          \
    }
#define REAL_FIELD(name, lo, hi)                                                                             \
    Field {                                                                                                  \
#name, nullptr, &EchoSettings::name, lo, hi                                                          \
    }

const Field kFields[] = {
    REAL_FIELD(wet, 0, 1),
    REAL_FIELD(feedback, 0, 0.9),
    INT_FIELD(delayMs, 0, 400),
    REAL_FIELD(inputGain, 0.3, 4.0),
    INT_FIELD(gate, 0, 4000),
    REAL_FIELD(reverbSend, 0, 1),
    INT_FIELD(revDecay, 100, 12000),
    INT_FIELD(revDensity, 0, 1000),
    INT_FIELD(revDiffusion, 0, 1000),
    INT_FIELD(revRoom, -9000, 0),
    INT_FIELD(revLevel, -9000, 2000),
    INT_FIELD(revDecayHF, 100, 2000),
    INT_FIELD(revRoomHF, -9000, 0),
    INT_FIELD(revReflLevel, -9000, 1000),
    INT_FIELD(revReflDelay, 0, 300),
    INT_FIELD(revReverbDelay, 0, 100),
    INT_FIELD(eq0, -1500, 1500),
    INT_FIELD(eq1, -1500, 1500),
    INT_FIELD(eq2, -1500, 1500),
    INT_FIELD(eq3, -1500, 1500),
    INT_FIELD(eq4, -1500, 1500),
    INT_FIELD(bass, 0, 1000),
    INT_FIELD(loud, 0, 2000),
    REAL_FIELD(compThresh, 0, 1),
    REAL_FIELD(compRatio, 1, 20),
    INT_FIELD(compAttack, 1, 200),
    INT_FIELD(compRelease, 10, 1000),
    REAL_FIELD(compMakeup, 1, 4),
    REAL_FIELD(deEss, 0, 1),
    REAL_FIELD(masterGain, 0, 2),
    INT_FIELD(limitCeiling, 1000, 32767),
};
static_assert(std::size(kFields) == 31);

#undef INT_FIELD
#undef REAL_FIELD

struct Preset {
    double wet, feedback;
    int delayMs;
    double reverbSend;
    int revDecay;
    std::optional<int> revRoom, revLevel, revDecayHF;
    int revReflDelay;
};

const Preset kPresets[EchoSettings::kPresetCount] = {
    {0, 0, 0, 0, 100, std::nullopt, std::nullopt, std::nullopt, 0},
    {0.25, 0.15, 60, 0.3, 700, -2600, -1200, 400, 8},
    {0.35, 0.2, 90, 0.45, 1300, -2200, -1000, 500, 15},
    {0.45, 0.25, 120, 0.55, 1900, -2000, -800, 600, 20},
    {0.55, 0.3, 150, 0.62, 2900, -1800, -600, 700, 30},
    {0.6, 0.35, 180, 0.72, 4500, -1500, -400, 800, 45},
    {0.55, 0.5, 260, 0.5, 2200, -2400, -700, 300, 25},
};

void setClamped(EchoSettings &s, const Field &f, double value) {
    if (f.i) {
        // Integer part first, then the range (120.9 reads as 120).
        const double whole = std::trunc(value);
        s.*f.i = int(std::clamp(whole, f.lo, f.hi));
    } else {
        s.*f.d = std::clamp(value, f.lo, f.hi);
    }
}

PreferenceStore &store(PreferenceStore *prefs) {
    return prefs ? *prefs : PreferenceStore::instance();
}
} // namespace

void EchoSettings::applyPreset(int number) {
    preset = number;
    if (number < 0 || number >= kPresetCount)
        return;
    const Preset &p = kPresets[number];
    wet = p.wet;
    feedback = p.feedback;
    delayMs = p.delayMs;
    reverbSend = p.reverbSend;
    revDecay = p.revDecay;
    revRoom = p.revRoom.value_or(revRoom);
    revLevel = p.revLevel.value_or(revLevel);
    revDecayHF = p.revDecayHF.value_or(revDecayHF);
    revReflDelay = p.revReflDelay;
}

std::optional<EchoSettings> EchoSettings::fromJson(const QJsonObject &json) {
    EchoSettings s;
    auto read = [&json](const char *key) -> std::optional<std::optional<double>> {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::optional<double>();
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return std::nullopt;
        return std::optional<double>(v.toDouble());
    };
    const auto presetValue = read("preset");
    if (!presetValue)
        return std::nullopt;
    if (*presetValue)
        s.preset = int(std::clamp(std::trunc(**presetValue), 0.0, double(kPresetCount - 1)));
    for (const Field &f : kFields) {
        const auto v = read(f.key);
        if (!v)
            return std::nullopt;
        if (*v)
            setClamped(s, f, **v);
    }
    return s;
}

EchoConfig EchoSettings::toConfig() const {
    EchoConfig config;
    config.reserve(std::size(kFields));
    for (const Field &f : kFields)
        config.append({QString::fromLatin1(f.key), f.i ? QVariant(this->*f.i) : QVariant(this->*f.d)});
    return config;
}

QByteArray EchoSettings::toJsonText() const {
    OrderedJson::Members members{{"preset", preset}};
    for (const Field &f : kFields)
        members.append({QString::fromLatin1(f.key), f.i ? QJsonValue(this->*f.i) : QJsonValue(this->*f.d)});
    return OrderedJson::writeObject(members);
}

QJsonObject EchoSettings::toJson() const {
    return QJsonDocument::fromJson(toJsonText()).object();
}

EchoSettings EchoSettings::fromConfig(const EchoConfig &config) {
    EchoSettings s;
    for (const auto &[key, value] : config) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            continue;
        for (const Field &f : kFields) {
            if (key == QLatin1String(f.key))
                setClamped(s, f, v);
        }
    }
    return s;
}

EchoSettings EchoSettings::load(PreferenceStore *prefs) {
    const auto text = store(prefs).getString(QString::fromLatin1(kKey));
    if (!text)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return fromJson(doc.object()).value_or(EchoSettings{});
}

void EchoSettings::save(PreferenceStore *prefs) const {
    store(prefs).setString(QString::fromLatin1(kKey), QString::fromUtf8(toJsonText()));
}

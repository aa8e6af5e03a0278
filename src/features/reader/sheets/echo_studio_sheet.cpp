#include "features/reader/sheets/echo_studio_sheet.h"

#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "core/echo/echo_sample.h"
#include "core/echo/live_echo.h"
#include "core/l10n/l10n.h"
#include "core/recording/recording_store.h"
#include "whole_file_writer.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace {
constexpr int kSteps = 10000;

using Text = EchoStudioRow::Text;

struct Member {
    int EchoSettings::*i = nullptr;
    double EchoSettings::*d = nullptr;
};

const QHash<QString, Member> &members() {
    static const QHash<QString, Member> map{
        {"wet", {nullptr, &EchoSettings::wet}},
        {"feedback", {nullptr, &EchoSettings::feedback}},
        {"delayMs", {&EchoSettings::delayMs, nullptr}},
        {"inputGain", {nullptr, &EchoSettings::inputGain}},
        {"gate", {&EchoSettings::gate, nullptr}},
        {"reverbSend", {nullptr, &EchoSettings::reverbSend}},
        {"revDecay", {&EchoSettings::revDecay, nullptr}},
        {"revDensity", {&EchoSettings::revDensity, nullptr}},
        {"revDiffusion", {&EchoSettings::revDiffusion, nullptr}},
        {"revRoom", {&EchoSettings::revRoom, nullptr}},
        {"revLevel", {&EchoSettings::revLevel, nullptr}},
        {"revDecayHF", {&EchoSettings::revDecayHF, nullptr}},
        {"revRoomHF", {&EchoSettings::revRoomHF, nullptr}},
        {"revReflLevel", {&EchoSettings::revReflLevel, nullptr}},
        {"revReflDelay", {&EchoSettings::revReflDelay, nullptr}},
        {"revReverbDelay", {&EchoSettings::revReverbDelay, nullptr}},
        {"eq0", {&EchoSettings::eq0, nullptr}},
        {"eq1", {&EchoSettings::eq1, nullptr}},
        {"eq2", {&EchoSettings::eq2, nullptr}},
        {"eq3", {&EchoSettings::eq3, nullptr}},
        {"eq4", {&EchoSettings::eq4, nullptr}},
        {"bass", {&EchoSettings::bass, nullptr}},
        {"loud", {&EchoSettings::loud, nullptr}},
        {"compThresh", {nullptr, &EchoSettings::compThresh}},
        {"compRatio", {nullptr, &EchoSettings::compRatio}},
        {"compAttack", {&EchoSettings::compAttack, nullptr}},
        {"compRelease", {&EchoSettings::compRelease, nullptr}},
        {"compMakeup", {nullptr, &EchoSettings::compMakeup}},
        {"deEss", {nullptr, &EchoSettings::deEss}},
        {"masterGain", {nullptr, &EchoSettings::masterGain}},
        {"limitCeiling", {&EchoSettings::limitCeiling, nullptr}},
    };
    return map;
}

QString previewFailed() {
    return l10n::tr("تعذّرت المعاينة.", "Preview failed.");
}

QString processingFailed() {
    return l10n::tr("تعذّرت المعالجة.", "Processing failed.");
}

struct PresetChip {
    const char *ar;
    const char *en;
    char16_t glyph;
};

const PresetChip kPresets[EchoSettings::kPresetCount] = {
    {"بلا صدى", "Dry", Fa::Microphone},
    {"غرفة", "Room", Fa::Home},
    {"قاعة", "Hall", Fa::University},
    {"مسجد", "Mosque", Fa::Building},
    {"جامع كبير", "Grand mosque", Fa::Building},
    {"الحرم", "Grand Haram", Fa::Sun},
    {"كهف", "Cave", Fa::AreaChart},
};

struct Enhancer {
    const char *key;
    const char *ar;
    const char *en;
};

const Enhancer kEnhancers[] = {
    {"warm", "تدفئة الصوت", "Warmth"},
    {"clear", "وضوح", "Clarity"},
    {"muezzin", "ترديد المؤذّن", "Muezzin echo"},
};
} // namespace

// ------------------------------------------------------------------ rules

namespace EchoStudio {

const QList<EchoStudioGroup> &groups() {
    static const QList<EchoStudioGroup> list{
        {"الأساسيات",
         "Basics",
         {{"wet", "قوة الصدى", "Echo", 0, 1, Text::percent},
          {"delayMs", "زمن الصدى (٠ = بلا تأخير)", "Echo delay (0 = none)", 0, 400, Text::ms},
          {"feedback", "التغذية", "Feedback", 0, 0.9, Text::percent},
          {"reverbSend", "مزيج الأجواء", "Ambience mix", 0, 1, Text::percent}}},
        {"الأجواء (المسجد)",
         "Ambience",
         {{"revDecay", "زمن التلاشي", "Decay", 100, 12000, Text::ms},
          {"revDensity", "الكثافة", "Density", 0, 1000, Text::number},
          {"revDiffusion", "الانتشار", "Diffusion", 0, 1000, Text::number},
          {"revRoom", "مستوى الغرفة", "Room level", -9000, 0, Text::number},
          {"revLevel", "مستوى الأجواء", "Reverb level", -9000, 2000, Text::number},
          {"revDecayHF", "تلاشي الترددات الحادّة", "HF decay", 100, 2000, Text::number},
          {"revRoomHF", "حدّة الغرفة", "Room HF", -9000, 0, Text::number},
          {"revReflLevel", "مستوى الانعكاسات", "Reflections", -9000, 1000, Text::number},
          {"revReflDelay", "ما قبل الصدى", "Pre-delay", 0, 300, Text::ms},
          {"revReverbDelay", "تأخير الأجواء", "Reverb delay", 0, 100, Text::ms}}},
        {"النغمة (معادل ٥ نطاقات)",
         "Tone (5-band EQ)",
         {{"eq0", "عميق", "Sub", -1500, 1500, Text::number},
          {"eq1", "جهير", "Bass", -1500, 1500, Text::number},
          {"eq2", "حضور", "Mid", -1500, 1500, Text::number},
          {"eq3", "سطوع", "Treble", -1500, 1500, Text::number},
          {"eq4", "لمعان", "Air", -1500, 1500, Text::number},
          {"bass", "تدفئة", "Warmth", 0, 1000, Text::number},
          {"loud", "رفع الصوت", "Loudness", 0, 2000, Text::number}}},
        {"التنعيم (ضاغط)",
         "Compressor",
         {{"compThresh", "العتبة", "Threshold", 0, 1, Text::percent},
          {"compRatio", "النسبة", "Ratio", 1, 20, Text::ratio},
          {"compAttack", "الهجوم", "Attack", 1, 200, Text::ms},
          {"compRelease", "الإطلاق", "Release", 10, 1000, Text::ms},
          {"compMakeup", "تعويض", "Makeup", 1, 4, Text::times}}},
        {"الإخراج",
         "Output",
         {{"deEss", "خفض الهسهسة", "De-ess", 0, 1, Text::percent},
          {"masterGain", "مستوى الإخراج", "Master volume", 0, 2, Text::times},
          {"limitCeiling", "الحدّ الأقصى", "Limiter ceiling", 1000, 32767, Text::number}}},
        {"التنظيف",
         "Cleanup",
         {{"gate", "بوابة الضوضاء", "Noise gate", 0, 4000, Text::number},
          {"inputGain", "كسب الدخل", "Input gain", 0.3, 4, Text::percent}}},
    };
    return list;
}

const EchoStudioRow *row(const QString &key) {
    for (const EchoStudioGroup &g : groups())
        for (const EchoStudioRow &r : g.rows)
            if (key == QLatin1String(r.key))
                return &r;
    return nullptr;
}

double value(const EchoSettings &s, const QString &key) {
    const auto it = members().constFind(key);
    if (it == members().cend())
        return 0;
    return it->i ? double(s.*(it->i)) : s.*(it->d);
}

void setValue(EchoSettings &s, const QString &key, double sliderValue) {
    const EchoStudioRow *r = row(key);
    const auto it = members().constFind(key);
    if (!r || it == members().cend() || !std::isfinite(sliderValue))
        return;
    const double v = std::clamp(sliderValue, r->min, r->max);
    if (it->i)
        s.*(it->i) = int(std::lround(v));
    else
        s.*(it->d) = v;
}

QString valueText(const EchoSettings &s, const QString &key) {
    const EchoStudioRow *r = row(key);
    if (!r)
        return {};
    const double v = value(s, key);
    switch (r->text) {
    case Text::percent:
        return l10n::percent(std::lround(v * 100));
    case Text::ratio:
        return l10n::number(v, 1) + QLatin1Char(':') + l10n::number(1);
    case Text::times:
        return l10n::number(v, 1) + l10n::tr("×", "x");
    case Text::ms:
        return l10n::number(std::lround(v)) + l10n::tr(" ملّي ث", "ms");
    case Text::number:
        break;
    }
    return l10n::number(std::lround(v));
}

void applyEnhancer(EchoSettings &s, const QString &key) {
    if (key == QLatin1String("warm")) {
        s.bass = s.bass <= 0 ? 650 : 0;
        s.eq0 = s.eq0 <= 0 ? 450 : 0;
    } else if (key == QLatin1String("clear")) {
        s.eq4 = s.eq4 <= 0 ? 500 : 0;
        s.eq2 = s.eq2 <= 0 ? 250 : 0;
    } else if (key == QLatin1String("muezzin")) {
        s.delayMs = s.delayMs < 280 ? 300 : 120;
        if (s.delayMs == 300)
            s.feedback = 0.4;
        if (s.wet < 0.4)
            s.wet = 0.5;
    }
}

bool enhancerActive(const EchoSettings &s, const QString &key) {
    if (key == QLatin1String("warm"))
        return s.bass >= 1 || s.eq0 > 0;
    if (key == QLatin1String("clear"))
        return s.eq4 > 0;
    if (key == QLatin1String("muezzin"))
        return s.delayMs >= 280;
    return false;
}

EchoConfig bypassConfig(const EchoSettings &s) {
    EchoConfig config = s.toConfig();
    static const QStringList reals{"wet", "reverbSend", "compThresh", "deEss"};
    static const QStringList wholes{"bass", "eq0", "eq1", "eq2", "eq3", "eq4", "loud"};
    for (auto &entry : config) {
        if (reals.contains(entry.first))
            entry.second = 0.0;
        else if (wholes.contains(entry.first))
            entry.second = 0;
    }
    return config;
}

QString presetName(int preset) {
    if (preset < 0 || preset >= EchoSettings::kPresetCount)
        return {};
    return l10n::isArabic() ? QString::fromUtf8(kPresets[preset].ar) : QString::fromUtf8(kPresets[preset].en);
}

} // namespace EchoStudio

// ------------------------------------------------------------------ sheet

EchoStudioSheet::EchoStudioSheet(QWidget *context, bool dark, std::optional<Recording> recording)
    : EchoStudioSheet(context, dark, std::move(recording), Deps{}) {}

EchoStudioSheet::EchoStudioSheet(QWidget *context, bool dark, std::optional<Recording> recording, Deps deps)
    : RecordingSheet(context, dark), m_recording(std::move(recording)), m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("echoStudioSheet"));
    _replayTimer.setSingleShot(true);
    _replayTimer.setInterval(450);
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(500);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { _settings.save(m_deps.prefs); });
    connect(&_replayTimer, &QTimer::timeout, this, [this] {
        if (isClosed() || !_previewing || !_pcm || !_wav)
            return;
        const PcmFormat format{int(_wav->sampleRate), int(_wav->channels),
                               _wav->bitsPerSample == 0 ? 16 : int(_wav->bitsPerSample)};
        echo().playSample(*_pcm, format);
        _push();
    });
    connect(this, &RecordingSheet::closed, this, [this] { _onClosed(); });

    _echoWasLive = echo().isRunning();
    _voiceOn = _echoWasLive;
    build();
    _load();
}

EchoStudioSheet::~EchoStudioSheet() {
    _onClosed();
}

LiveEcho &EchoStudioSheet::echo() const {
    return m_deps.echo ? *m_deps.echo : LiveEcho::instance();
}

QAbstractButton *EchoStudioSheet::saveCopyButton() const {
    return m_saveCopy;
}

QString EchoStudioSheet::rowText(const QString &key) const {
    const auto it = m_rows.constFind(key);
    return it == m_rows.cend() ? QString() : it->value->text();
}

QCoro::Task<> EchoStudioSheet::_load() {
    QPointer<EchoStudioSheet> self(this);
    EchoSettings loaded = EchoSettings::load(m_deps.prefs);
    std::optional<QByteArray> pcm;
    std::optional<WavInfo> wav;
    if (m_recording) {
        QFile file(m_recording->filePath);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (const std::optional<WavInfo> header = WavUtil::readHeader(bytes)) {
                if (const auto data = WavUtil::pcmOf(bytes, *header)) {
                    wav = header;
                    pcm = data->toByteArray();
                }
            }
        }
    }
    // Shown once the event loop has run, as after a real read.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || isClosed())
        co_return;
    _settings = loaded;
    _wav = wav;
    _pcm = pcm;
    _loaded = true;
    refresh();
    if (_voiceOn)
        _push();
}

void EchoStudioSheet::_changed() {
    refresh();
    _scheduleSave();
    _push();
    if (m_recording && _previewing)
        _replayTimer.start();
}

void EchoStudioSheet::_scheduleSave() {
    _saveTimer.start();
}

void EchoStudioSheet::_push() {
    if (!echo().isRunning())
        return;
    echo().setConfig(_bypass ? EchoStudio::bypassConfig(_settings) : _settings.toConfig());
}

void EchoStudioSheet::moveSlider(const QString &key, double sliderValue) {
    EchoStudio::setValue(_settings, key, sliderValue);
    _changed();
}

void EchoStudioSheet::_applyPreset(int preset) {
    _settings.applyPreset(preset);
    _changed();
}

void EchoStudioSheet::_enhancer(const QString &key) {
    EchoStudio::applyEnhancer(_settings, key);
    _changed();
}

void EchoStudioSheet::_reset() {
    EchoSettings fresh;
    fresh.applyPreset(3);
    _settings = fresh;
    _changed();
}

void EchoStudioSheet::toggleBypass() {
    if (!_previewing && !_voiceOn)
        return;
    _bypass = !_bypass;
    refresh();
    _push();
}

QCoro::Task<> EchoStudioSheet::_toggleSample() {
    QPointer<EchoStudioSheet> self(this);
    if (_previewing) {
        co_await echo().stop();
        if (!self)
            co_return;
        _previewing = false;
        refresh();
        co_return;
    }
    if (_voiceOn) {
        co_await echo().stop();
        if (!self)
            co_return;
        _voiceOn = false;
        refresh();
    }
    if (isClosed())
        co_return;
    QByteArray samples;
    PcmFormat format = EchoFormat::kEngine;
    if (m_recording && _pcm && _wav) {
        samples = *_pcm;
        format = PcmFormat{int(_wav->sampleRate), int(_wav->channels),
                           _wav->bitsPerSample == 0 ? 16 : int(_wav->bitsPerSample)};
    } else {
        samples = m_deps.sample ? m_deps.sample() : EchoSample::preview();
    }
    bool ok = false;
    if (!samples.isEmpty())
        ok = co_await echo().playSample(samples, format);
    if (!self || isClosed())
        co_return;
    if (ok) {
        _previewing = true;
        refresh();
        _push();
    } else {
        _message(previewFailed());
    }
}

QCoro::Task<> EchoStudioSheet::_toggleTest() {
    QPointer<EchoStudioSheet> self(this);
    if (_voiceOn) {
        // An echo that ran before the studio opened keeps running.
        if (!_echoWasLive)
            co_await echo().stop();
        if (!self)
            co_return;
        _voiceOn = false;
        refresh();
        co_return;
    }
    if (_previewing) {
        co_await echo().stop();
        if (!self)
            co_return;
        _previewing = false;
    }
    if (!echo().isRunning())
        co_await echo().start(_settings.wet);
    if (!self || isClosed())
        co_return;
    _voiceOn = true;
    refresh();
    _push();
}

QCoro::Task<> EchoStudioSheet::_saveProcessed() {
    if (!m_recording || !_pcm || !_wav || _saving)
        co_return;
    QPointer<EchoStudioSheet> self(this);
    _saving = true;
    refresh();
    if (_previewing) {
        co_await echo().stop();
        if (!self)
            co_return;
        if (!isClosed()) {
            _previewing = false;
            refresh();
        }
    }
    const Recording source = *m_recording;
    const WavInfo wav = *_wav;
    const int bits = wav.bitsPerSample == 0 ? 16 : wav.bitsPerSample;
    const std::optional<QByteArray> processed = co_await echo().processOffline(
        *_pcm, PcmFormat{int(wav.sampleRate), int(wav.channels), bits}, _settings.toConfig());
    if (!self)
        co_return;
    bool saved = false;
    if (processed) {
        // The engine answers in its own format, whatever the source's was.
        const PcmFormat out = EchoFormat::kEngine;
        const QByteArray file =
            WavUtil::buildWav(out.channels, *processed, out.sampleRate, out.bitsPerSample);
        const qint64 t = QDateTime::currentMSecsSinceEpoch();
        const QString path =
            QDir(QFileInfo(source.filePath).absolutePath()).filePath(QStringLiteral("rec_%1.wav").arg(t));
        if (!file.isEmpty() && WholeFileWriter::write(path, file)) {
            const qint64 byteRate = qint64(out.sampleRate) * out.channels * (out.bitsPerSample / 8);
            const qint64 duration = byteRate == 0
                                        ? source.durationMs
                                        : std::llround(double(processed->size()) * 1000.0 / byteRate);
            Recording copy = source;
            copy.id = QString::number(t);
            copy.filePath = path;
            copy.title = source.title + QStringLiteral(" 🎚️");
            copy.durationMs = duration;
            copy.createdAt = QDateTime::currentDateTime();
            copy.favorite = false;
            RecordingStore &store = m_deps.store ? *m_deps.store : RecordingStore::instance();
            saved = store.add(copy);
            if (!saved)
                QFile::remove(path);
        }
    }
    if (saved)
        _message(l10n::tr("حُفظت نسخة معالَجة في «تسجيلاتي».", "Saved a processed copy to \"My Recordings\"."));
    else
        _message(processingFailed());
    if (!isClosed()) {
        _saving = false;
        refresh();
    }
}

void EchoStudioSheet::_message(const QString &text) {
    if (isClosed())
        return;
    emit snack(text);
    showSnackBar(this, text);
}

void EchoStudioSheet::_onClosed() {
    if (m_finished)
        return;
    m_finished = true;
    _replayTimer.stop();
    if (_saveTimer.isActive()) {
        _saveTimer.stop();
        _settings.save(m_deps.prefs);
    }
    LiveEcho &e = echo();
    if (_previewing || (!_echoWasLive && (_voiceOn || e.isRunning())))
        e.stop();
}

// ------------------------------------------------------------------ look

void EchoStudioSheet::build() {
    addTitle(Fa::Sliders, l10n::tr("استوديو التلاوة", "Recitation Studio"));

    m_loading = BusyIndicator::toned(Kit::Role::BrandGold, 28);
    body()->addWidget(m_loading, 0, Qt::AlignHCenter);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("studioContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    body()->addWidget(m_content);

    // Headphones advice.
    auto *banner = new Card;
    banner->setObjectName(QStringLiteral("studioBanner"));
    banner->setTint(Kit::color(Kit::Role::BrandGold, panel()));
    banner->setRadius(12);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerRow->addWidget(new GlyphLabel(Fa::Headphones, Kit::Role::BrandGold, 18));
    auto *advice = new QLabel(l10n::tr("وصّل السمّاعة لأفضل نتيجة وتجنّب الصفير (التغذية الراجعة).",
                                       "Use headphones for the best result and to avoid feedback."));
    advice->setWordWrap(true);
    advice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Kit::setTextStyle(advice, Kit::TextStyle::Small);
    Kit::setTone(advice, Kit::Role::OnSurface);
    bannerRow->addWidget(advice, 1);
    column->addWidget(banner);

    auto section = [&](const QString &title) {
        auto *label = new QLabel(title);
        label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        Kit::setTextStyle(label, Kit::TextStyle::Subtitle);
        Kit::setTone(label, Kit::Role::OnSurface);
        column->addWidget(label);
    };

    section(l10n::tr("المكان (الأجواء)", "Space (ambience)"));
    auto *presetGrid = new QGridLayout;
    presetGrid->setSpacing(8);
    for (int n = 0; n < EchoSettings::kPresetCount; ++n) {
        auto *chip = new Chip(EchoStudio::presetName(n), kPresets[n].glyph);
        chip->setObjectName(QStringLiteral("preset%1").arg(n));
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, n] { _applyPreset(n); });
        chip->setMinimumWidth(0);
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        presetGrid->addWidget(chip, n / 3, n % 3);
        m_presets << chip;
    }
    column->addLayout(presetGrid);

    auto *enhancerRow = new QHBoxLayout;
    enhancerRow->setSpacing(6);
    for (const Enhancer &e : kEnhancers) {
        auto *chip = new Chip(l10n::tr(e.ar, e.en), 0);
        chip->setObjectName(QStringLiteral("enhancer_%1").arg(QLatin1String(e.key)));
        chip->setCheckable(true);
        const QString key = QString::fromLatin1(e.key);
        connect(chip, &QPushButton::clicked, this, [this, key] { _enhancer(key); });
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        enhancerRow->addWidget(chip, 1);
        m_enhancers.insert(key, chip);
    }
    column->addLayout(enhancerRow);

    for (const EchoStudioGroup &g : EchoStudio::groups()) {
        auto *box = new Card;
        box->setObjectName(QStringLiteral("studioGroup"));
        box->setTint(Kit::color(Kit::Role::Primary, panel()));
        box->setRadius(14);
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(14, 10, 14, 10);
        rows->setSpacing(4);
        auto *title = new QLabel(l10n::tr(g.ar, g.en));
        title->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        Kit::setTextStyle(title, Kit::TextStyle::BodyStrong);
        Kit::setTone(title, Kit::Role::OnSurface);
        rows->addWidget(title);
        for (const EchoStudioRow &r : g.rows) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            auto *label = new QLabel(l10n::tr(r.ar, r.en));
            label->setFixedWidth(104);
            label->setWordWrap(true);
            Kit::setTextStyle(label, Kit::TextStyle::Small);
            Kit::setTone(label, Kit::Role::OnSurface);
            auto *slider = new QSlider(Qt::Horizontal);
            slider->setObjectName(QStringLiteral("row_%1").arg(QLatin1String(r.key)));
            slider->setRange(0, kSteps);
            // The sheet reads right to left: the low end sits at the right.
            slider->setInvertedAppearance(false);
            auto *value = new QLabel;
            value->setMinimumWidth(58);
            value->setAlignment(Qt::AlignCenter);
            Kit::setTextStyle(value, Kit::TextStyle::BodyStrong);
            Kit::setTone(value, Kit::Role::OnSurface);
            const QString key = QString::fromLatin1(r.key);
            const double lo = r.min, hi = r.max;
            connect(slider, &QSlider::valueChanged, this, [this, key, lo, hi](int pos) {
                if (!m_refreshing)
                    moveSlider(key, lo + (hi - lo) * pos / kSteps);
            });
            line->addWidget(label);
            line->addWidget(slider, 1);
            line->addWidget(value);
            rows->addLayout(line);
            m_rows.insert(key, {slider, value});
        }
        column->addWidget(box);
    }

    auto *resetRow = new QHBoxLayout;
    resetRow->addStretch();
    auto *reset = new ActionButton(l10n::tr("إعادة الضبط", "Reset"), Fa::Repeat, ActionButton::Variant::Text);
    reset->setObjectName(QStringLiteral("studioReset"));
    reset->setCompact(true);
    connect(reset, &QPushButton::clicked, this, [this] { _reset(); });
    resetRow->addWidget(reset);
    column->addLayout(resetRow);

    // Footer: always in view.
    QVBoxLayout *foot = footer();
    m_preview = new SheetButton(QString(), Fa::Play);
    m_preview->setObjectName(QStringLiteral("studioPreview"));
    connect(m_preview, &QPushButton::clicked, this, [this] { _toggleSample(); });
    foot->addWidget(m_preview);
    if (m_recording) {
        m_saveCopy = new SheetButton(l10n::tr("احفظ نسخة بهذه الأجواء", "Save a copy with these effects"),
                                     Fa::FloppyOutline);
        m_saveCopy->setObjectName(QStringLiteral("studioSaveCopy"));
        connect(m_saveCopy, &QPushButton::clicked, this, [this] { _saveProcessed(); });
        foot->addWidget(m_saveCopy);
    }
    auto *pair = new QHBoxLayout;
    pair->setSpacing(8);
    auto *voice = new ActionButton(QString(), 0, ActionButton::Variant::Outlined);
    voice->setObjectName(QStringLiteral("studioVoice"));
    auto *ab = new ActionButton(QString(), 0, ActionButton::Variant::Outlined);
    ab->setObjectName(QStringLiteral("studioAB"));
    for (ActionButton *b : {voice, ab}) {
        b->setCompact(true);
        pair->addWidget(b, 1);
    }
    connect(voice, &QPushButton::clicked, this, [this] { _toggleTest(); });
    connect(ab, &QPushButton::clicked, this, [this] { toggleBypass(); });
    m_voice = voice;
    m_ab = ab;
    foot->addLayout(pair);
    auto *done = new ActionButton(l10n::tr("تم", "Done"), Fa::Check, ActionButton::Variant::Tonal);
    done->setObjectName(QStringLiteral("studioDone"));
    done->setCompact(true);
    connect(done, &QPushButton::clicked, this, [this] { dismiss(); });
    foot->addWidget(done);
    refresh();
}

void EchoStudioSheet::refresh() {
    m_refreshing = true;
    m_loading->setVisible(!_loaded);
    m_content->setVisible(_loaded);
    for (int n = 0; n < m_presets.size(); ++n)
        m_presets[n]->setChecked(_settings.preset == n);
    for (auto it = m_enhancers.begin(); it != m_enhancers.end(); ++it)
        it.value()->setChecked(EchoStudio::enhancerActive(_settings, it.key()));
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const EchoStudioRow *r = EchoStudio::row(it.key());
        const double v = std::clamp(EchoStudio::value(_settings, it.key()), r->min, r->max);
        it->slider->setValue(int(std::lround((v - r->min) / (r->max - r->min) * kSteps)));
        it->value->setText(EchoStudio::valueText(_settings, it.key()));
    }
    // The preview button: the error colour while it stops a preview.
    const QString previewText =
        _previewing ? l10n::tr("إيقاف", "Stop")
                    : (m_recording ? l10n::tr("استمع لتلاوتك بالأجواء", "Preview your recitation")
                                   : l10n::tr("استمع: بِسْمِ اللَّهِ الرَّحْمَنِ الرَّحِيم", "Preview: Bismillah"));
    m_preview->setContent(previewText, _previewing ? Fa::Stop : Fa::Play);
    m_preview->setTone(_previewing ? Kit::Role::Error : Kit::Role::Primary);
    if (m_saveCopy) {
        m_saveCopy->setBusy(_saving);
        m_saveCopy->setEnabled(!_saving);
    }
    static_cast<ActionButton *>(m_voice)->setContent(_voiceOn ? l10n::tr("إيقاف صوتي", "Stop voice")
                                                              : l10n::tr("جرّب صوتي", "My voice"),
                                                     _voiceOn ? Fa::Stop : Fa::Microphone);
    m_ab->setEnabled(_previewing || _voiceOn);
    static_cast<ActionButton *>(m_ab)->setContent(_bypass ? l10n::tr("قبل", "Before")
                                                          : l10n::tr("قبل/بعد", "A/B"),
                                                  _bypass ? Fa::VolumeOff : Fa::Exchange);
    m_refreshing = false;
}

QCoro::Task<> showEchoStudioSheet(QWidget *context, bool isDark, std::optional<Recording> recording) {
    auto *sheet = new EchoStudioSheet(context, isDark, std::move(recording));
    co_await sheet->exec();
}

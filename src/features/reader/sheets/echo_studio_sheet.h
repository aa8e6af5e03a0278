#pragma once

#include "core/echo/echo_settings.h"
#include "core/recording/recording.h"
#include "core/recording/wav_util.h"
#include "widgets/recording_sheet.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class LiveEcho;
class PreferenceStore;
class QAbstractButton;
class QLabel;
class QSlider;
class RecordingStore;

// One slider row of the studio.
struct EchoStudioRow {
    enum class Text { percent, ms, number, ratio, times };
    const char *key;
    const char *ar;
    const char *en;
    double min;
    double max;
    Text text;
    bool whole() const { return text == Text::ms || text == Text::number; }
};

struct EchoStudioGroup {
    const char *ar;
    const char *en;
    QList<EchoStudioRow> rows;
};

// The rules of the studio that do not need a sheet.
namespace EchoStudio {
const QList<EchoStudioGroup> &groups();
const EchoStudioRow *row(const QString &key);
double value(const EchoSettings &s, const QString &key);
// Stores a slider value: whole-number rows round it, every row clamps it.
void setValue(EchoSettings &s, const QString &key, double sliderValue);
QString valueText(const EchoSettings &s, const QString &key);
// The quick enhancers "warm", "clear" and "muezzin": each taps as a toggle.
void applyEnhancer(EchoSettings &s, const QString &key);
bool enhancerActive(const EchoSettings &s, const QString &key);
// The configuration heard in the A/B "Before" state: no echo, ambience,
// tone, compression or de-essing; the shape values stay.
EchoConfig bypassConfig(const EchoSettings &s);
QString presetName(int preset);
} // namespace EchoStudio

// The recitation studio: edits the stored echo settings, previews them on
// the built-in sample or a recording, tries them on the microphone and, with
// a recording, writes a processed copy as a new recording.
class EchoStudioSheet : public RecordingSheet {
    Q_OBJECT
  public:
    struct Deps {
        LiveEcho *echo = nullptr;          // the application's engine when unset
        PreferenceStore *prefs = nullptr;  // where the settings are stored
        RecordingStore *store = nullptr;   // where a processed copy goes
        std::function<QByteArray()> sample; // the preview sample (engine format)
    };

    EchoStudioSheet(QWidget *context, bool dark, std::optional<Recording> recording = std::nullopt);
    EchoStudioSheet(QWidget *context, bool dark, std::optional<Recording> recording, Deps deps);
    ~EchoStudioSheet() override;

    // ---- state, read by tests and the screen catalogue
    bool loaded() const { return _loaded; }
    const EchoSettings &settings() const { return _settings; }
    bool voiceOn() const { return _voiceOn; }
    bool previewing() const { return _previewing; }
    bool bypass() const { return _bypass; }
    bool saving() const { return _saving; }
    bool saveTimerPending() const { return _saveTimer.isActive(); }
    bool hasPcm() const { return _pcm.has_value(); }
    QAbstractButton *abButton() const { return m_ab; }
    QAbstractButton *saveCopyButton() const;
    QString rowText(const QString &key) const;

    // ---- what the controls do
    void moveSlider(const QString &key, double sliderValue);
    void _applyPreset(int preset);
    void _enhancer(const QString &key);
    void _reset();
    void toggleBypass();
    QCoro::Task<> _toggleSample();
    QCoro::Task<> _toggleTest();
    QCoro::Task<> _saveProcessed();

  signals:
    void snack(const QString &text);

  private:
    QCoro::Task<> _load();
    void _changed();
    void _scheduleSave();
    void _push();
    void _onClosed();
    void _message(const QString &text);
    LiveEcho &echo() const;
    void build();
    void refresh();

    std::optional<Recording> m_recording;
    Deps m_deps;
    EchoSettings _settings;
    bool _loaded = false;
    bool _echoWasLive = false;
    bool _voiceOn = false;
    bool _previewing = false;
    bool _bypass = false;
    bool _saving = false;
    bool m_finished = false;
    std::optional<QByteArray> _pcm;
    std::optional<WavInfo> _wav;
    QTimer _replayTimer;
    QTimer _saveTimer;

    QWidget *m_loading = nullptr;
    QWidget *m_content = nullptr;
    QList<QAbstractButton *> m_presets;
    QHash<QString, QAbstractButton *> m_enhancers;
    struct RowWidgets {
        QSlider *slider;
        QLabel *value;
    };
    QHash<QString, RowWidgets> m_rows;
    class SheetButton *m_preview = nullptr;
    class SheetButton *m_saveCopy = nullptr;
    QAbstractButton *m_voice = nullptr;
    QAbstractButton *m_ab = nullptr;
    bool m_refreshing = false;
};

// Opens the studio; completes when it has closed.
QCoro::Task<> showEchoStudioSheet(QWidget *context, bool isDark, std::optional<Recording> recording = std::nullopt);

#pragma once

#include "core/recording/pcm_source.h"
#include "core/voice/recitation_source.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

struct Clock;
class WhisperModelStore;

// What the creator of a WhisperRecitationSource may set.
struct WhisperSourceOptions {
    // 16 kHz PCM to listen to instead of the microphone.
    std::shared_ptr<PcmSource> externalPcm;
    std::function<void(int chunks, double level)> onDiag;
    bool pauseOnly = false;
    // Seams: time and timers, the model store, the microphone.
    const Clock *clock = nullptr;
    WhisperModelStore *modelStore = nullptr;
    std::function<std::unique_ptr<PcmSource>()> makeRecorder;
};

// Voice follow's source over the on-device speech model: captures 16 kHz
// mono PCM, cuts it into windows at pauses (and during long speech) and
// transcribes each window off the UI thread.
class WhisperRecitationSource : public QObject, public RecitationSource {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 450;
    static constexpr qint64 kSpeechSpan = 19'200;
    static constexpr qint64 kShortestWindow = 32'000;
    static constexpr qint64 kPauseOnlyInterim = 512'000;
    static constexpr qint64 kLongestWindow = 576'000;
    static constexpr qint64 kIdleLimit = 960'000;
    static constexpr qint64 kOverlap = 4'800;

    using Options = WhisperSourceOptions;

    explicit WhisperRecitationSource(Options options = {}, QObject *parent = nullptr);
    ~WhisperRecitationSource() override;

    QFuture<bool> initialize(ErrorHandler onError) override;
    bool isAvailable() const override;
    bool isListening() const override { return m_capturing; }
    QFuture<void> listenOnce(const QString &localeId, ErrorHandler onError, HypothesisHandler onHypothesis,
                             SessionEndHandler onSessionEnd) override;
    QFuture<void> stop() override;
    QFuture<void> cancel() override;
    QFuture<void> reset() override;

    bool transcribing() const { return m_transcribing; }
    qint64 bufferLength() const { return m_buffer.size(); }

    static int audioCtxFor(qint64 windowBytes);
    static QByteArray _wrapWav(const QByteArray &pcm);

  private:
    void stopCapture();
    void _onAudio(QByteArrayView chunk);
    void _tick();
    bool _isSpeech(QByteArrayView bytes);
    void _transcribeWindow(bool isFinal);
    qint64 now() const;

    Options m_opt;
    const Clock *m_clock;
    std::unique_ptr<PcmSource> m_recorder;
    std::optional<QString> m_modelPath;
    bool m_available = false;
    bool m_capturing = false;
    bool m_transcribing = false;
    PcmSource *m_stream = nullptr;
    int m_timer = 0;
    QByteArray m_buffer;
    int m_chunkCount = 0;
    double m_peakLevel = 0;
    QList<QByteArray> m_recentChunks;
    qint64 m_recentBytes = 0;
    bool m_inSpeech = false;
    std::optional<qint64> m_silenceStartMs;
    qint64 m_lastWindowMs = 0;
    bool m_speechSinceWindow = false;
    int m_speechMsSinceWindow = 0;
    bool m_afterInterim = false;
    HypothesisHandler m_hypothesisCallback;
    // Bumped at every capture start and stop: a window of an earlier capture
    // neither emits into a later one nor trims its buffer.
    quint64 m_generation = 0;
    std::unique_ptr<QTemporaryDir> m_tempDir;
};

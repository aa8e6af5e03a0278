#pragma once

#include "core/echo/audio_device.h"
#include "core/echo/echo_chain.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

// Hands immutable snapshots of the settings from the control thread to the
// audio thread without locks: the newest one waits in one atomic slot, and
// the ones the audio thread has finished with come back through a small
// single-producer ring to be freed on the control thread.
class SnapshotExchange {
  public:
    SnapshotExchange() = default;
    ~SnapshotExchange();
    SnapshotExchange(const SnapshotExchange &) = delete;
    SnapshotExchange &operator=(const SnapshotExchange &) = delete;

    // Control thread.
    void publish(std::unique_ptr<EchoSnapshot> snapshot);
    void collect();
    // Audio thread: the newest published snapshot (never null after the
    // first publish).
    const EchoSnapshot *acquire() noexcept;

  private:
    static constexpr unsigned kRetired = 16;
    std::atomic<EchoSnapshot *> m_pending{nullptr};
    EchoSnapshot *m_current = nullptr; // owned by the audio thread
    std::array<EchoSnapshot *, kRetired> m_retired{};
    std::atomic<unsigned> m_head{0}, m_tail{0}; // audio writes head, control tail
};

// The in-process echo engine: live microphone echo, playing samples through
// the chain, and offline processing. Methods are called from one control
// thread (the UI thread); only process() runs on the audio thread.
class EchoEngine : public QObject, private AudioDevice::Callback {
    Q_OBJECT
  public:
    explicit EchoEngine(std::unique_ptr<AudioDevice> device, QObject *parent = nullptr);
    ~EchoEngine() override;

    // Starts the duplex stream; until a configuration arrives the echo
    // strength is `strength`. Silent: capture only, nothing is played.
    bool start(double strength, bool silent);
    void stop();
    // Applies new values; the last configuration is kept across a stop.
    void setConfig(const EchoConfig &config);
    // Plays the samples through the chain once, then reports sampleFinished.
    bool playSample(QByteArrayView pcm, const PcmFormat &format);
    qint64 captureFrames() const { return m_captureFrames.load(std::memory_order_relaxed); }
    bool isRunning() const { return m_mode.load() != Idle; }
    AudioDevice &device() { return *m_device; }

    // From a fresh chain, so equal input gives equal output. The result is
    // in the engine format (48 kHz mono 16-bit) and as long as the input.
    static std::optional<QByteArray> processOffline(QByteArrayView pcm, const PcmFormat &format,
                                                    const EchoConfig &config);

  signals:
    // Captured samples in the engine format, delivered on the control thread.
    void pcm(const QByteArray &samples);
    void sampleFinished();

  private:
    enum Mode { Idle, Live, Sample };
    void process(const int16_t *in, int16_t *out, int frames) noexcept override;
    bool startDevice(Mode mode, bool capture);
    void poll();

    std::unique_ptr<AudioDevice> m_device;
    std::unique_ptr<EchoChain> m_chain;
    SnapshotExchange m_snapshots;
    bool m_hasConfig = false;
    std::atomic<int> m_mode{Idle};
    std::atomic<bool> m_silent{false};
    std::atomic<qint64> m_captureFrames{0};
    QByteArray m_sample;
    qsizetype m_samplePos = 0; // audio thread while playing
    std::atomic<bool> m_sampleDone{false};
    // Captured samples on their way to the control thread.
    std::vector<int16_t> m_ring;
    std::atomic<size_t> m_ringHead{0}, m_ringTail{0};
    QTimer m_poll;
};

#pragma once

#include "core/echo/echo_chain.h"
#include "core/echo/echo_settings.h"

#include <QFuture>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>

class EchoEngine;

// What LiveEcho asks of the engine. On Windows the description's engine sat
// behind platform channels; here the engine runs in process and this
// interface stands where the channels were (tests put a scripted one here).
class EchoChannel : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual QFuture<bool> start(double strength, bool silent) = 0;
    virtual QFuture<void> stop() = 0;
    virtual void setConfig(const EchoConfig &config) = 0;
    virtual QFuture<bool> playSample(const QByteArray &pcm, const PcmFormat &format) = 0;
    virtual QFuture<std::optional<QByteArray>> processOffline(const QByteArray &pcm, const PcmFormat &format,
                                                              const EchoConfig &config) = 0;
    virtual qint64 captureFrames() = 0;

  signals:
    void pcm(const QByteArray &samples);
    void sampleFinished();
};

// The channel over the in-process engine and the system's sound device.
class EngineChannel : public EchoChannel {
    Q_OBJECT
  public:
    explicit EngineChannel(EchoEngine *engine, QObject *parent = nullptr);
    QFuture<bool> start(double strength, bool silent) override;
    QFuture<void> stop() override;
    void setConfig(const EchoConfig &config) override;
    QFuture<bool> playSample(const QByteArray &pcm, const PcmFormat &format) override;
    QFuture<std::optional<QByteArray>> processOffline(const QByteArray &pcm, const PcmFormat &format,
                                                      const EchoConfig &config) override;
    qint64 captureFrames() override;

  private:
    EchoEngine *m_engine;
};

// Live echo as the reader and the studio use it. start, stop,
// pauseForPlayback and resumeAfterPlayback run strictly one after another
// (each after the previous one has finished); setConfig, playSample,
// processOffline and captureFrames go to the engine at once. No operation
// throws: a refusal is false, a failed processing nullopt.
class LiveEcho : public QObject {
    Q_OBJECT
  public:
    enum class Mode { idle, live, sample };

    explicit LiveEcho(EchoChannel *channel, QObject *parent = nullptr);
    // Created on first use over the engine and the default sound device.
    static LiveEcho &instance();
    static void setInstance(LiveEcho *echo);

    QFuture<bool> start(double strength, bool silent = false);
    QFuture<void> stop();
    QFuture<void> pauseForPlayback();
    QFuture<void> resumeAfterPlayback();

    void setConfig(const EchoConfig &config);
    // Samples in the given format; converted to the engine's.
    QFuture<bool> playSample(const QByteArray &pcm, const PcmFormat &format = EchoFormat::kEngine);
    // The processed samples in the engine format (48 kHz mono 16-bit).
    QFuture<std::optional<QByteArray>> processOffline(const QByteArray &pcm, const PcmFormat &format,
                                                      const EchoConfig &config);
    qint64 captureFrames();

    bool isRunning() const { return m_running; }
    double strength() const { return m_strength; }
    bool silent() const { return m_silent; }
    Mode mode() const { return m_mode; }
    bool pausedForPlayback() const { return _pausedForPlayback; }

  signals:
    // Captured samples (the stream a speech source could read).
    void pcm(const QByteArray &samples);
    void runningChanged(bool running);

  private:
    using Step = std::function<QFuture<void>()>;
    void enqueue(Step step);
    void next();
    QFuture<bool> _startNow(double strength, bool silent);
    void setRunning(bool running);

    EchoChannel *m_channel;
    bool m_running = false;
    double m_strength = 0.5;
    bool m_silent = false;
    bool _pausedForPlayback = false;
    Mode m_mode = Mode::idle;
    std::deque<Step> m_queue;
    bool m_busy = false;
};

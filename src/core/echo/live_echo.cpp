#include "core/echo/live_echo.h"

#include "core/app/replaceable.h"
#include "core/echo/echo_engine.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent>

namespace {
// Runs `done` on the context's thread once the future has finished (always
// from the event loop, never inside the call).
template <typename T, typename F> void whenDone(const QFuture<T> &future, QObject *context, F done) {
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done]() mutable {
        done(watcher->future());
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}

template <typename T> QFuture<T> ready(T value) {
    return QtFuture::makeReadyFuture(std::move(value));
}
QFuture<void> readyVoid() {
    return QtFuture::makeReadyFuture();
}

// A failed or cancelled future of a boolean answer counts as false.
bool answer(const QFuture<bool> &f) {
    return f.resultCount() > 0 && f.result();
}
} // namespace

EngineChannel::EngineChannel(EchoEngine *engine, QObject *parent) : EchoChannel(parent), m_engine(engine) {
    connect(engine, &EchoEngine::pcm, this, &EchoChannel::pcm);
    connect(engine, &EchoEngine::sampleFinished, this, &EchoChannel::sampleFinished);
}

QFuture<bool> EngineChannel::start(double strength, bool silent) {
    return ready(m_engine->start(strength, silent));
}

QFuture<void> EngineChannel::stop() {
    m_engine->stop();
    return readyVoid();
}

void EngineChannel::setConfig(const EchoConfig &config) {
    m_engine->setConfig(config);
}

QFuture<bool> EngineChannel::playSample(const QByteArray &pcm, const PcmFormat &format) {
    return ready(m_engine->playSample(pcm, format));
}

QFuture<std::optional<QByteArray>>
EngineChannel::processOffline(const QByteArray &pcm, const PcmFormat &format, const EchoConfig &config) {
    // A long take is baked away from the UI thread.
    return QtConcurrent::run(
        [pcm, format, config] { return EchoEngine::processOffline(pcm, format, config); });
}

qint64 EngineChannel::captureFrames() {
    return m_engine->captureFrames();
}

LiveEcho::LiveEcho(EchoChannel *channel, QObject *parent) : QObject(parent), m_channel(channel) {
    connect(channel, &EchoChannel::pcm, this, &LiveEcho::pcm);
    connect(channel, &EchoChannel::sampleFinished, this, [this] {
        if (m_mode == Mode::sample) {
            m_mode = Mode::idle;
            setRunning(false);
        }
    });
}

LiveEcho &LiveEcho::instance() {
    return Replaceable<LiveEcho, Lifetime::UntilReplaced>::get([] {
        auto *engine = new EchoEngine(makePortAudioDevice());
        auto *echo = new LiveEcho(new EngineChannel(engine, engine));
        // The sound thread must not outlive the application's objects.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, engine,
                             [engine] { engine->stop(); });
        return echo;
    });
}

void LiveEcho::setInstance(LiveEcho *echo) {
    Replaceable<LiveEcho, Lifetime::UntilReplaced>::replace(echo);
}

void LiveEcho::setRunning(bool running) {
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

void LiveEcho::enqueue(Step step) {
    m_queue.push_back(std::move(step));
    if (!m_busy)
        next();
}

void LiveEcho::next() {
    if (m_queue.empty()) {
        m_busy = false;
        return;
    }
    m_busy = true;
    Step step = std::move(m_queue.front());
    m_queue.pop_front();
    whenDone(step(), this, [this](const QFuture<void> &) { next(); });
}

QFuture<bool> LiveEcho::_startNow(double strength, bool silent) {
    m_strength = strength;
    m_silent = silent;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    whenDone(m_channel->start(strength, silent), this, [this, promise](const QFuture<bool> &f) {
        const bool ok = answer(f);
        setRunning(ok);
        m_mode = ok ? Mode::live : Mode::idle;
        promise->addResult(ok);
        promise->finish();
    });
    return promise->future();
}

QFuture<bool> LiveEcho::start(double strength, bool silent) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    enqueue([this, strength, silent, promise]() -> QFuture<void> {
        QFuture<bool> started = _startNow(strength, silent);
        return started.then([promise](bool ok) {
            promise->addResult(ok);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> LiveEcho::stop() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    enqueue([this, promise]() -> QFuture<void> {
        _pausedForPlayback = false;
        m_mode = Mode::idle;
        return m_channel->stop().then(this, [this, promise] {
            setRunning(false);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> LiveEcho::pauseForPlayback() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    enqueue([this, promise]() -> QFuture<void> {
        if (m_mode != Mode::live || !m_running || _pausedForPlayback) {
            promise->finish();
            return readyVoid();
        }
        _pausedForPlayback = true;
        return m_channel->stop().then(this, [this, promise] {
            setRunning(false);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> LiveEcho::resumeAfterPlayback() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    enqueue([this, promise]() -> QFuture<void> {
        if (!_pausedForPlayback) {
            promise->finish();
            return readyVoid();
        }
        return _startNow(m_strength, m_silent).then(this, [this, promise](bool) {
            _pausedForPlayback = false;
            promise->finish();
        });
    });
    return promise->future();
}

void LiveEcho::setConfig(const EchoConfig &config) {
    if (m_running)
        m_channel->setConfig(config);
}

QFuture<bool> LiveEcho::playSample(const QByteArray &pcm, const PcmFormat &format) {
    _pausedForPlayback = false;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    whenDone(m_channel->playSample(pcm, format), this, [this, promise](const QFuture<bool> &f) {
        const bool ok = answer(f);
        setRunning(ok);
        m_mode = ok ? Mode::sample : Mode::idle;
        promise->addResult(ok);
        promise->finish();
    });
    return promise->future();
}

QFuture<std::optional<QByteArray>> LiveEcho::processOffline(const QByteArray &pcm, const PcmFormat &format,
                                                            const EchoConfig &config) {
    // A failed bake is no bake. Watched, not continued: the bake's worker
    // finishes its future, and Qt 6.4 now and then ran such a continuation twice.
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    whenDone(m_channel->processOffline(pcm, format, config), this,
             [promise](const QFuture<std::optional<QByteArray>> &f) {
                 std::optional<QByteArray> baked;
                 try {
                     if (f.resultCount() > 0)
                         baked = f.result();
                 } catch (...) {
                 }
                 promise->addResult(baked);
                 promise->finish();
             });
    return promise->future();
}

qint64 LiveEcho::captureFrames() {
    return m_channel->captureFrames();
}

#include "core/echo/echo_engine.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcEcho, "nuravo.echo")

SnapshotExchange::~SnapshotExchange() {
    collect();
    delete m_pending.exchange(nullptr);
    delete m_current;
}

void SnapshotExchange::publish(std::unique_ptr<EchoSnapshot> snapshot) {
    collect();
    // A snapshot still waiting was never seen by the audio thread.
    delete m_pending.exchange(snapshot.release(), std::memory_order_acq_rel);
}

void SnapshotExchange::collect() {
    unsigned tail = m_tail.load(std::memory_order_relaxed);
    const unsigned head = m_head.load(std::memory_order_acquire);
    while (tail != head) {
        delete m_retired[tail % kRetired];
        ++tail;
    }
    m_tail.store(tail, std::memory_order_release);
}

const EchoSnapshot *SnapshotExchange::acquire() noexcept {
    if (m_pending.load(std::memory_order_relaxed)) {
        const unsigned head = m_head.load(std::memory_order_relaxed);
        // Only swap when the old snapshot can be handed back.
        if (!m_current || head - m_tail.load(std::memory_order_acquire) < kRetired) {
            EchoSnapshot *next = m_pending.exchange(nullptr, std::memory_order_acq_rel);
            if (next) {
                if (m_current) {
                    m_retired[head % kRetired] = m_current;
                    m_head.store(head + 1, std::memory_order_release);
                }
                m_current = next;
            }
        }
    }
    return m_current;
}

EchoEngine::EchoEngine(std::unique_ptr<AudioDevice> device, QObject *parent)
    : QObject(parent), m_device(std::move(device)), m_chain(std::make_unique<EchoChain>()),
      m_ring(size_t(EchoFormat::kSampleRate)) {
    m_snapshots.publish(std::make_unique<EchoSnapshot>(EchoSnapshot::make(EchoSettings{})));
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &EchoEngine::poll);
}

EchoEngine::~EchoEngine() {
    m_device->stop();
}

bool EchoEngine::startDevice(Mode mode, bool capture) {
    m_device->stop();
    m_poll.stop();
    // No callback runs now, so the chain can be reset here.
    m_chain->reset();
    m_sampleDone = false;
    m_ringHead = m_ringTail = 0;
    m_mode = mode;
    if (!m_device->start(capture, EchoFormat::kBlockFrames, this)) {
        m_mode = Idle;
        return false;
    }
    m_poll.start();
    return true;
}

bool EchoEngine::start(double strength, bool silent) {
    if (!m_hasConfig) {
        EchoSettings s;
        s.wet = std::clamp(strength, 0.0, 1.0);
        m_snapshots.publish(std::make_unique<EchoSnapshot>(EchoSnapshot::make(s)));
    }
    m_silent = silent;
    m_captureFrames = 0;
    const bool ok = startDevice(Live, true);
    if (!ok)
        qCWarning(lcEcho) << "[echo] live echo could not start";
    return ok;
}

void EchoEngine::stop() {
    m_device->stop();
    m_poll.stop();
    m_mode = Idle;
    poll();
}

void EchoEngine::setConfig(const EchoConfig &config) {
    m_hasConfig = true;
    m_snapshots.publish(std::make_unique<EchoSnapshot>(EchoSnapshot::make(EchoSettings::fromConfig(config))));
}

bool EchoEngine::playSample(QByteArrayView pcm, const PcmFormat &format) {
    auto samples = EchoFormat::toEngine(pcm, format);
    if (!samples || samples->isEmpty())
        return false;
    m_device->stop();
    m_sample = std::move(*samples);
    m_samplePos = 0;
    return startDevice(Sample, false);
}

void EchoEngine::process(const int16_t *in, int16_t *out, int frames) noexcept {
    const EchoSnapshot *s = m_snapshots.acquire();
    switch (m_mode.load(std::memory_order_relaxed)) {
    case Live: {
        m_captureFrames.fetch_add(in ? frames : 0, std::memory_order_relaxed);
        if (in) {
            // Hand the capture on; when the control thread lags, drop.
            size_t head = m_ringHead.load(std::memory_order_relaxed);
            const size_t tail = m_ringTail.load(std::memory_order_acquire);
            for (int i = 0; i < frames && head - tail < m_ring.size(); ++i, ++head)
                m_ring[head % m_ring.size()] = in[i];
            m_ringHead.store(head, std::memory_order_release);
        }
        if (m_silent.load(std::memory_order_relaxed))
            std::fill(out, out + frames, int16_t(0));
        else
            m_chain->process(*s, in, out, frames);
        break;
    }
    case Sample: {
        const auto *data = reinterpret_cast<const int16_t *>(m_sample.constData());
        const qsizetype total = m_sample.size() / 2;
        const int n = int(std::min<qsizetype>(frames, total - m_samplePos));
        if (n > 0)
            m_chain->process(*s, data + m_samplePos, out, n);
        std::fill(out + std::max(n, 0), out + frames, int16_t(0));
        m_samplePos += std::max(n, 0);
        if (m_samplePos >= total)
            m_sampleDone.store(true, std::memory_order_release);
        break;
    }
    default:
        std::fill(out, out + frames, int16_t(0));
    }
}

void EchoEngine::poll() {
    m_snapshots.collect();
    size_t tail = m_ringTail.load(std::memory_order_relaxed);
    const size_t head = m_ringHead.load(std::memory_order_acquire);
    if (head != tail) {
        QByteArray bytes(qsizetype(head - tail) * 2, Qt::Uninitialized);
        auto *o = reinterpret_cast<int16_t *>(bytes.data());
        for (; tail != head; ++tail)
            *o++ = m_ring[tail % m_ring.size()];
        m_ringTail.store(tail, std::memory_order_release);
        emit pcm(bytes);
    }
    if (m_mode == Sample && m_sampleDone.load(std::memory_order_acquire)) {
        m_device->stop();
        m_poll.stop();
        m_mode = Idle;
        emit sampleFinished();
    }
}

std::optional<QByteArray> EchoEngine::processOffline(QByteArrayView pcm, const PcmFormat &format,
                                                     const EchoConfig &config) {
    auto samples = EchoFormat::toEngine(pcm, format);
    if (!samples)
        return std::nullopt;
    auto chain = std::make_unique<EchoChain>();
    const EchoSnapshot snapshot = EchoSnapshot::make(EchoSettings::fromConfig(config));
    auto *data = reinterpret_cast<int16_t *>(samples->data());
    chain->process(snapshot, data, data, int(samples->size() / 2));
    return samples;
}

#include "core/recording/qt_audio_pcm_source.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>

bool QtAudioPcmSource::start(Sink sink) {
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(m_sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!input.isFormatSupported(format))
        return false;
    m_sink = std::move(sink);
    m_source = std::make_unique<QAudioSource>(input, format);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        m_source.reset();
        return false;
    }
    QObject::connect(m_device, &QIODevice::readyRead, m_device, [this] { drain(); });
    return true;
}

void QtAudioPcmSource::drain() {
    if (!m_device)
        return;
    const QByteArray bytes = m_device->readAll();
    if (!bytes.isEmpty() && m_sink)
        m_sink(bytes);
}

void QtAudioPcmSource::stop() {
    if (!m_source)
        return;
    drain();
    m_source->stop();
    m_source.reset();
    m_sink = nullptr;
}

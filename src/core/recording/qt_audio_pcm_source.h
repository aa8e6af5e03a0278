#pragma once

#include "core/recording/pcm_source.h"

#include <QAudioSource>
#include <QIODevice>
#include <QPointer>
#include <memory>

// The default audio input through Qt Multimedia: 16-bit mono at the given
// rate, the platform's own processing left as it comes.
class QtAudioPcmSource : public PcmSource {
  public:
    explicit QtAudioPcmSource(int sampleRate = 48000) : m_sampleRate(sampleRate) {}
    bool hasPermission() const override { return true; }
    bool start(Sink sink) override;
    void stop() override;

  private:
    void drain();

    int m_sampleRate;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_device;
    Sink m_sink;
};

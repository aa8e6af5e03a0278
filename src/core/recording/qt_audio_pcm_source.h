#pragma once

#include "pcm_source.h"

#include <QAudioSource>
#include <QIODevice>
#include <QPointer>
#include <memory>

// The default audio input through Qt Multimedia.
class QtAudioPcmSource : public PcmSource {
  public:
    bool hasPermission() const override { return true; }
    bool start(Sink sink) override;
    void stop() override;

  private:
    void drain();

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_device;
    Sink m_sink;
};

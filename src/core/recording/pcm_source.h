#pragma once

#include <QByteArrayView>
#include <functional>

// A microphone delivering 16-bit PCM, one channel, 48 kHz.
class PcmSource {
  public:
    using Sink = std::function<void(QByteArrayView samples)>;
    virtual ~PcmSource() = default;
    // The platform's microphone permission; the desktop has none to ask.
    virtual bool hasPermission() const = 0;
    // Starts delivering samples to the sink; false when the device failed.
    virtual bool start(Sink sink) = 0;
    // Stops and hands over what was still buffered before returning.
    virtual void stop() = 0;
};

#pragma once

#include <cstdint>
#include <memory>

// A duplex or output-only stream of 48 kHz mono 16-bit samples. The engine
// talks to the sound system only through this, so tests drive it with a
// fake device.
class AudioDevice {
  public:
    class Callback {
      public:
        // Runs on the device's own thread once per block; `in` is null
        // without capture or when the device had no input for the block.
        virtual void process(const int16_t *in, int16_t *out, int frames) noexcept = 0;

      protected:
        ~Callback() = default;
    };

    virtual ~AudioDevice() = default;
    // Opens and starts a stream in blocks of `frames`, capturing when asked.
    virtual bool start(bool capture, int frames, Callback *callback) = 0;
    // Returns after the last callback has returned; harmless when stopped.
    virtual void stop() = 0;
    // Input plus output latency as the sound system reports it, ms (0 when
    // unknown or not running).
    virtual double latencyMs() const { return 0; }
};

// The system's default input and output through PortAudio.
std::unique_ptr<AudioDevice> makePortAudioDevice();

#include "audio_device.h"

#include <QLoggingCategory>
#include <portaudio.h>

Q_LOGGING_CATEGORY(lcPortAudio, "nuravo.echo.portaudio")

namespace {
class PortAudioDevice final : public AudioDevice {
  public:
    PortAudioDevice() {
        m_ready = Pa_Initialize() == paNoError;
        if (!m_ready)
            qCWarning(lcPortAudio) << "[echo] PortAudio could not start";
    }
    ~PortAudioDevice() override {
        stop();
        if (m_ready)
            Pa_Terminate();
    }

    bool start(bool capture, int frames, Callback *callback) override {
        stop();
        if (!m_ready)
            return false;
        m_callback = callback;
        // The devices' own low latency: the smallest buffer they run
        // without dropouts, for the shortest round trip.
        const PaDeviceIndex inDevice = Pa_GetDefaultInputDevice(), outDevice = Pa_GetDefaultOutputDevice();
        if (outDevice == paNoDevice || (capture && inDevice == paNoDevice)) {
            qCWarning(lcPortAudio) << "[echo] no sound device";
            return false;
        }
        PaStreamParameters out{outDevice, 1, paInt16, Pa_GetDeviceInfo(outDevice)->defaultLowOutputLatency,
                               nullptr};
        PaStreamParameters in{inDevice, 1, paInt16, 0, nullptr};
        if (capture)
            in.suggestedLatency = Pa_GetDeviceInfo(inDevice)->defaultLowInputLatency;
        const PaError err = Pa_OpenStream(&m_stream, capture ? &in : nullptr, &out, 48000, unsigned(frames),
                                          paNoFlag, &PortAudioDevice::onBlock, this);
        if (err != paNoError) {
            qCWarning(lcPortAudio) << "[echo] could not open the stream:" << Pa_GetErrorText(err);
            m_stream = nullptr;
            return false;
        }
        if (const PaError e = Pa_StartStream(m_stream); e != paNoError) {
            qCWarning(lcPortAudio) << "[echo] could not start the stream:" << Pa_GetErrorText(e);
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            return false;
        }
        return true;
    }

    void stop() override {
        if (!m_stream)
            return;
        Pa_StopStream(m_stream);
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }

    double latencyMs() const override {
        if (!m_stream)
            return 0;
        const PaStreamInfo *info = Pa_GetStreamInfo(m_stream);
        return info ? (info->inputLatency + info->outputLatency) * 1000.0 : 0;
    }

  private:
    static int onBlock(const void *in, void *out, unsigned long frames, const PaStreamCallbackTimeInfo *,
                       PaStreamCallbackFlags, void *self) {
        auto *d = static_cast<PortAudioDevice *>(self);
        d->m_callback->process(static_cast<const int16_t *>(in), static_cast<int16_t *>(out), int(frames));
        return paContinue;
    }

    bool m_ready = false;
    PaStream *m_stream = nullptr;
    Callback *m_callback = nullptr;
};
} // namespace

std::unique_ptr<AudioDevice> makePortAudioDevice() {
    return std::make_unique<PortAudioDevice>();
}

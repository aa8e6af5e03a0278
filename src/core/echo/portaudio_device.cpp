#include "core/echo/audio_device.h"

#include "late_library.h"

#include <QLoggingCategory>
#include <portaudio.h>

#include <mutex>

Q_LOGGING_CATEGORY(lcPortAudio, "nuravo.echo.portaudio")

namespace {
// PortAudio brings the sound servers' client libraries with it; it is opened
// when the echo first plays, not with the program.
#define NURAVO_PORTAUDIO_FUNCTIONS(X)                                                                        \
    X(Pa_Initialize)                                                                                         \
    X(Pa_Terminate)                                                                                          \
    X(Pa_GetDefaultInputDevice)                                                                              \
    X(Pa_GetDefaultOutputDevice)                                                                             \
    X(Pa_GetDeviceInfo)                                                                                      \
    X(Pa_OpenStream)                                                                                         \
    X(Pa_StartStream)                                                                                        \
    X(Pa_StopStream)                                                                                         \
    X(Pa_CloseStream)                                                                                        \
    X(Pa_GetStreamInfo)                                                                                      \
    X(Pa_GetErrorText)

struct PortAudioApi {
#define NURAVO_PORTAUDIO_MEMBER(fn) decltype(&::fn) fn = nullptr;
    NURAVO_PORTAUDIO_FUNCTIONS(NURAVO_PORTAUDIO_MEMBER)
#undef NURAVO_PORTAUDIO_MEMBER
};

// The functions, or null when PortAudio is missing.
const PortAudioApi *portAudioApi() {
    // libportaudio.so.2 is PortAudio v19's ABI, the one the header describes.
    static LateLibrary library("portaudio", 2);
    static PortAudioApi api;
    static const PortAudioApi *loaded = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        bool ok = true;
#define NURAVO_PORTAUDIO_RESOLVE(fn) ok = ok && LATE_RESOLVE(library, api, fn);
        NURAVO_PORTAUDIO_FUNCTIONS(NURAVO_PORTAUDIO_RESOLVE)
#undef NURAVO_PORTAUDIO_RESOLVE
        if (ok)
            loaded = &api;
        else
            qCWarning(lcPortAudio) << "[echo] PortAudio could not be opened:" << library.errorString();
    });
    return loaded;
}

class PortAudioDevice final : public AudioDevice {
  public:
    PortAudioDevice() : m_pa(portAudioApi()) {
        m_ready = m_pa && m_pa->Pa_Initialize() == paNoError;
        if (!m_ready)
            qCWarning(lcPortAudio) << "[echo] PortAudio could not start";
    }
    ~PortAudioDevice() override {
        stop();
        if (m_ready)
            m_pa->Pa_Terminate();
    }

    bool start(bool capture, int frames, Callback *callback) override {
        stop();
        if (!m_ready)
            return false;
        m_callback = callback;
        // The devices' own low latency: the smallest buffer they run
        // without dropouts, for the shortest round trip.
        const PaDeviceIndex inDevice = m_pa->Pa_GetDefaultInputDevice(),
                            outDevice = m_pa->Pa_GetDefaultOutputDevice();
        if (outDevice == paNoDevice || (capture && inDevice == paNoDevice)) {
            qCWarning(lcPortAudio) << "[echo] no sound device";
            return false;
        }
        PaStreamParameters out{outDevice, 1, paInt16,
                               m_pa->Pa_GetDeviceInfo(outDevice)->defaultLowOutputLatency, nullptr};
        PaStreamParameters in{inDevice, 1, paInt16, 0, nullptr};
        if (capture)
            in.suggestedLatency = m_pa->Pa_GetDeviceInfo(inDevice)->defaultLowInputLatency;
        const PaError err = m_pa->Pa_OpenStream(&m_stream, capture ? &in : nullptr, &out, 48000,
                                                unsigned(frames), paNoFlag, &PortAudioDevice::onBlock, this);
        if (err != paNoError) {
            qCWarning(lcPortAudio) << "[echo] could not open the stream:" << m_pa->Pa_GetErrorText(err);
            m_stream = nullptr;
            return false;
        }
        if (const PaError e = m_pa->Pa_StartStream(m_stream); e != paNoError) {
            qCWarning(lcPortAudio) << "[echo] could not start the stream:" << m_pa->Pa_GetErrorText(e);
            m_pa->Pa_CloseStream(m_stream);
            m_stream = nullptr;
            return false;
        }
        return true;
    }

    void stop() override {
        if (!m_stream)
            return;
        m_pa->Pa_StopStream(m_stream);
        m_pa->Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }

    double latencyMs() const override {
        if (!m_stream)
            return 0;
        const PaStreamInfo *info = m_pa->Pa_GetStreamInfo(m_stream);
        return info ? (info->inputLatency + info->outputLatency) * 1000.0 : 0;
    }

  private:
    static int onBlock(const void *in, void *out, unsigned long frames, const PaStreamCallbackTimeInfo *,
                       PaStreamCallbackFlags, void *self) {
        auto *d = static_cast<PortAudioDevice *>(self);
        d->m_callback->process(static_cast<const int16_t *>(in), static_cast<int16_t *>(out), int(frames));
        return paContinue;
    }

    const PortAudioApi *m_pa;
    bool m_ready = false;
    PaStream *m_stream = nullptr;
    Callback *m_callback = nullptr;
};
} // namespace

std::unique_ptr<AudioDevice> makePortAudioDevice() {
    return std::make_unique<PortAudioDevice>();
}

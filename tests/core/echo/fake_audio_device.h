#pragma once

#include "core/echo/audio_device.h"

#include <vector>

// A sound device the test drives block by block on its own thread.
class FakeAudioDevice : public AudioDevice {
  public:
    struct State {
        bool running = false;
        bool capture = false;
        int frames = 0;
        int starts = 0;
        bool refuse = false;
        Callback *callback = nullptr;
    };
    explicit FakeAudioDevice(State &state) : m_state(state) {}

    bool start(bool capture, int frames, Callback *callback) override {
        ++m_state.starts;
        if (m_state.refuse)
            return false;
        m_state = {true, capture, frames, m_state.starts, false, callback};
        return true;
    }
    void stop() override { m_state.running = false; }

  private:
    State &m_state;
};

// One block through a running fake device.
inline std::vector<int16_t> pump(FakeAudioDevice::State &state, const std::vector<int16_t> &in) {
    std::vector<int16_t> out(in.size());
    state.callback->process(state.capture ? in.data() : nullptr, out.data(), int(in.size()));
    return out;
}

#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// When a surah position is worth writing: at most once per 3 s while the
// position moves on normally, at once after a jump of 5 s or more.
class SurahPositionSaver {
  public:
    using Clock = std::function<qint64()>; // milliseconds

    explicit SurahPositionSaver(Clock clock) : m_clock(std::move(clock)) {}

    // True when the position (whole seconds) is to be written now; the
    // save is then remembered.
    bool offer(int seconds) {
        const qint64 now = m_clock();
        if (m_lastSaveMs && m_lastSaved && (now - *m_lastSaveMs) / 1000 < 3 &&
            qAbs(seconds - *m_lastSaved) < 5)
            return false;
        m_lastSaveMs = now;
        m_lastSaved = seconds;
        return true;
    }
    void reset() {
        m_lastSaveMs.reset();
        m_lastSaved.reset();
    }

  private:
    Clock m_clock;
    std::optional<qint64> m_lastSaveMs;
    std::optional<int> m_lastSaved;
};

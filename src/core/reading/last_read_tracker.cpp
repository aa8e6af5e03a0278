#include "core/reading/last_read_tracker.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLastRead, "nuravo.last_read")

LastReadTracker::LastReadTracker(LastReadSource *source, OnChanged onChanged, QObject *parent)
    : QObject(parent), m_source(source), m_onChanged(std::move(onChanged)) {
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &LastReadTracker::capture);
    _timer.start();
}

LastReadTracker::~LastReadTracker() {
    _timer.stop();
}

void LastReadTracker::capture() {
    if (!m_source || m_deactivated)
        return;
    // A tick that fails ends quietly; the next one tries again.
    try {
        std::optional<TrackedAyah> captured;
        if (m_source->isPlaying()) {
            captured = m_source->currentAyah();
        } else {
            const QList<TrackedAyah> ayahs = m_source->ayahsByPage(m_source->lastPage());
            if (ayahs.isEmpty())
                return;
            captured = ayahs.first();
            const QList<int> selected = m_source->selectedAyahs();
            if (!selected.isEmpty()) {
                for (const TrackedAyah &a : ayahs) {
                    if (a.uq == selected.last())
                        captured = a;
                }
            }
        }
        if (!captured || (captured->surah == _lastSurah && captured->number == _lastAyah))
            return;
        _lastSurah = captured->surah;
        _lastAyah = captured->number;
        if (m_onChanged)
            m_onChanged(_lastSurah, _lastAyah);
    } catch (const std::exception &e) {
        qCDebug(lcLastRead) << "[last-read] capture failed:" << e.what();
    }
}

void LastReadTracker::deactivate() {
    if (m_deactivated)
        return;
    m_deactivated = true;
    _timer.stop();
    if (_lastSurah > 0 && _lastAyah > 0 && m_onChanged)
        m_onChanged(_lastSurah, _lastAyah);
}

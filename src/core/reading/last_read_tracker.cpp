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
    if (!m_source || m_deactivated || !m_source->isReading())
        return;
    // A tick that fails ends quietly; the next one tries again.
    try {
        std::optional<TrackedAyah> captured;
        if (m_source->isPlaying()) {
            captured = m_source->currentAyah();
        } else {
            const int page = m_source->lastPage();
            const QList<TrackedAyah> ayahs = m_source->ayahsByPage(page);
            if (ayahs.isEmpty())
                return;
            captured = m_source->openedAyah(page).value_or(ayahs.first());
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
    // What changed since the last tick is not lost; an unchanged pair is not
    // written again over what another device or reader stored meanwhile.
    capture();
    m_deactivated = true;
    _timer.stop();
}

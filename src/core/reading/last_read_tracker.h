#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// An ayah as the tracker sees it.
struct TrackedAyah {
    int uq = 0; // running number
    int surah = 0;
    int number = 0; // within the surah
};

// What the open mushaf shows and plays, as the tracker reads it.
class LastReadSource {
  public:
    virtual ~LastReadSource() = default;
    virtual int lastPage() const = 0;
    virtual QList<TrackedAyah> ayahsByPage(int page) const = 0;
    virtual bool isPlaying() const = 0;
    virtual std::optional<TrackedAyah> currentAyah() const = 0;
    // Running numbers, in the order they were selected.
    virtual QList<int> selectedAyahs() const = 0;
    // Whether the reader is on screen at its place: nothing is captured otherwise.
    virtual bool isReading() const { return true; }
    // The ayah the reader was opened at, when it lies on this page: it is
    // kept rather than the page's first ayah.
    virtual std::optional<TrackedAyah> openedAyah(int /*page*/) const { return std::nullopt; }
};

// The one writer of the last read position while the reader is open: once
// a second (and when the reader asks, as on a page change) it looks at the
// playing, selected, opened or first ayah of the page and reports the pair
// only when it changed.
class LastReadTracker : public QObject {
    Q_OBJECT
  public:
    using OnChanged = std::function<void(int surah, int ayah)>;

    LastReadTracker(LastReadSource *source, OnChanged onChanged, QObject *parent = nullptr);
    ~LastReadTracker() override;

    // One tick; runs every second.
    void capture();
    // The reader is closing: one last capture, then the tracker is quiet.
    void deactivate();

    int lastSurah() const { return _lastSurah; }
    int lastAyah() const { return _lastAyah; }

  private:
    LastReadSource *m_source;
    OnChanged m_onChanged;
    QTimer _timer;
    int _lastSurah = 0;
    int _lastAyah = 0;
    bool m_deactivated = false;
};

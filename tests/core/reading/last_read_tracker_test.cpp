#include "core/reading/last_read_tracker.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {
class FakeMushaf : public LastReadSource {
  public:
    int page = 1;
    bool playing = false;
    std::optional<TrackedAyah> playingAyah;
    QList<int> selected;
    QHash<int, QList<TrackedAyah>> pages{{1, {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}}}, {2, {{8, 2, 1}, {9, 2, 2}}}};

    bool reading = true;
    std::optional<TrackedAyah> opened; // on page 1

    int lastPage() const override { return page; }
    QList<TrackedAyah> ayahsByPage(int p) const override { return pages.value(p); }
    bool isPlaying() const override { return playing; }
    std::optional<TrackedAyah> currentAyah() const override { return playingAyah; }
    QList<int> selectedAyahs() const override { return selected; }
    bool isReading() const override { return reading; }
    std::optional<TrackedAyah> openedAyah(int p) const override { return p == 1 ? opened : std::nullopt; }
};

using Pair = std::pair<int, int>;

TEST(LastReadTracker, ReportsPlayingThenSelectedThenFirstAyahOnlyOnChange) {
    FakeMushaf mushaf;
    QList<Pair> reports;
    LastReadTracker tracker(&mushaf, [&](int s, int a) { reports.append({s, a}); });

    tracker.capture();
    tracker.capture(); // unchanged: reported once
    mushaf.selected = {1, 3};
    tracker.capture(); // the last selected one
    mushaf.selected = {9};
    tracker.capture(); // not on this page: the page's first ayah
    mushaf.playing = true;
    mushaf.playingAyah = TrackedAyah{9, 2, 2};
    tracker.capture(); // the player wins, also on another page
    mushaf.playingAyah = TrackedAyah{10, 2, 3};
    tracker.capture();
    mushaf.playing = false;
    mushaf.page = 3; // a page without ayahs ends the tick
    tracker.capture();
    EXPECT_EQ(reports, QList<Pair>({{1, 1}, {1, 3}, {1, 1}, {2, 2}, {2, 3}}));

    // Closing with nothing new writes nothing again; then the tracker is quiet.
    tracker.deactivate();
    tracker.deactivate();
    mushaf.page = 2;
    tracker.capture();
    EXPECT_EQ(reports.size(), 5);
}

TEST(LastReadTracker, KeepsTheOpenedAyahAndCapturesOnlyWhileReading) {
    FakeMushaf mushaf;
    mushaf.reading = false; // not yet at its place, or covered
    mushaf.opened = TrackedAyah{2, 1, 2};
    QList<Pair> reports;
    LastReadTracker tracker(&mushaf, [&](int s, int a) { reports.append({s, a}); });
    tracker.capture();
    EXPECT_TRUE(reports.isEmpty());

    mushaf.reading = true;
    tracker.capture(); // the opened ayah, not the page's first
    mushaf.selected = {3};
    tracker.capture(); // a selection wins over it
    mushaf.selected.clear();
    mushaf.page = 2;
    tracker.capture(); // another page: its first ayah
    EXPECT_EQ(reports, QList<Pair>({{1, 2}, {1, 3}, {2, 1}}));

    // What changed since the last tick is taken when the reader closes.
    mushaf.selected = {9};
    tracker.deactivate();
    EXPECT_EQ(reports.last(), Pair(2, 2));
    EXPECT_EQ(reports.size(), 4);
}

TEST(LastReadTracker, ClosingBeforeAnyReportWritesNothing) {
    FakeMushaf mushaf;
    mushaf.page = 7;
    QList<Pair> reports;
    LastReadTracker tracker(&mushaf, [&](int s, int a) { reports.append({s, a}); });
    tracker.capture();
    tracker.deactivate();
    EXPECT_TRUE(reports.isEmpty());
}
} // namespace

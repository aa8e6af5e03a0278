#pragma once

#include "preference_store.h"
#include "quran/presentation/controllers/auto_scroll_ctrl.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/widgets/mushaf_port.h"
#include "quran/presentation/widgets/tap_long_press_recognizer.h"

#include <QMap>
#include <QTemporaryDir>
#include <QVector>
#include <functional>
#include <memory>

namespace surafolio::testing {

// Timers that fire only when the test advances the clock.
struct ManualClock {
    struct Pending {
        qint64 due;
        std::function<void()> fire;
        bool active = true;
    };
    qint64 now = 0;
    QVector<std::shared_ptr<Pending>> pending;

    void advance(qint64 ms) {
        const qint64 until = now + ms;
        for (;;) {
            std::shared_ptr<Pending> next;
            for (auto &p : pending)
                if (p->active && p->due <= until && (!next || p->due < next->due))
                    next = p;
            if (!next)
                break;
            now = next->due;
            next->active = false;
            next->fire();
        }
        now = until;
    }

    PressTimerFactory factory() {
        return [this] {
            struct T : PressTimer {
                ManualClock *clock;
                std::shared_ptr<Pending> cur;
                explicit T(ManualClock *c) : clock(c) {}
                void start(int ms, std::function<void()> fire) override {
                    cancel();
                    cur = std::make_shared<Pending>(Pending{clock->now + ms, std::move(fire)});
                    clock->pending.push_back(cur);
                }
                void cancel() override {
                    if (cur)
                        cur->active = false;
                }
            };
            return std::make_unique<T>(this);
        };
    }
};

struct FakeHost : AutoScrollHost {
    QMap<int, int> highestQuarter; // page -> quarter
    QMap<int, int> quarterStart;   // quarter -> page
    std::function<int(int)> juzOf = [](int page) {
        return std::min(30, (page - 2) / 20 + 1 + (page < 2 ? 0 : 0));
    };
    std::function<int(int)> juzStart = [](int juz) { return juz == 1 ? 1 : (juz - 1) * 20 + 2; };
    bool showControl = true;
    int notifications = 0;
    int current = 0, jumpedIndex = -1;
    qreal scale = 1.0;

    std::optional<int> highestHizbQuarterOnPage(int page) const override {
        if (!highestQuarter.contains(page))
            return std::nullopt;
        return highestQuarter.value(page);
    }
    int hizbStartPage(int quarter) const override { return quarterStart.value(quarter, 0); }
    int juzOfPage(int page) const override { return juzOf(page); }
    int juzStartPage(int juz) const override { return juzStart(juz); }
    void setShowControl(bool show, bool notify) override {
        showControl = show;
        notifications += notify;
    }
    void setCurrentPageNumber(int page) override { current = page; }
    void jumpToPage(int index) override { jumpedIndex = index; }
    qreal scaleFactor() const override { return scale; }
    void setScaleFactor(qreal s) override { scale = s; }
};

// A list of equally tall pages starting at a page.
struct FakeSurface : ScrollSurface {
    int startPage = 1, pages = 604;
    qreal pageHeight = 1000, viewport = 800, pos = 0;
    bool attached = true;
    bool isAttached() const override { return attached; }
    qreal offset() const override { return pos; }
    qreal maxExtent() const override { return pages * pageHeight - viewport; }
    qreal viewportHeight() const override { return viewport; }
    void jumpTo(qreal o) override { pos = o; }
    std::optional<int> pageAtCenter() const override {
        return startPage + int((pos + viewport / 2) / pageHeight);
    }
};

struct FakeTicker : FrameTicker {
    bool running = false;
    std::function<void(qreal)> frame;
    void start(std::function<void(qreal)> f) override {
        frame = std::move(f);
        running = true;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
};

// The reading state as the application has it: the controllers over a box
// of their own, and the views' port over them.
struct ReadingState {
    QTemporaryDir dir;
    PreferenceStore box{dir.filePath(QStringLiteral("box.sqlite"))};
    QuranCtrl quran{QuranTextSource::makeDefault(), &box};
    BookmarksCtrl bookmarks{&box};
    MushafState port{&quran, &bookmarks};

    // The port's notifications and the box's writes, by name, since the last reset.
    QStringList channels, writes;

    ReadingState() {
        QObject::connect(&port, &MushafState::updated, &port, [this](const QString &ch) { channels << ch; });
        QObject::connect(&box, &PreferenceStore::valueChanged, &box,
                         [this](const QString &k) { writes << k; });
    }
    void resetCounts() {
        channels.clear();
        writes.clear();
    }
};

} // namespace surafolio::testing

#pragma once

#include "service/cache_budgets.h"

#include <functional>

// After a while without the reader's input, the caches go down to what the
// page on screen needs and the heap they freed goes back to the system.
// Reading turns pages within seconds; a pause longer than this is a reader
// who stepped away, and the next turn pays for one page drawn again.
namespace surafolio::IdleRelease {
// Watches the application's input from now on (from the application's
// thread); the first wait starts now. Again: a new idle time.
void watch(int idleMs = CacheBudgets::kIdleReleaseMs);
// Stops watching (tests).
void stop();
// The reader is active without input (a page painted while it scrolls on
// its own): the wait starts again. A no-op until watched.
void active();
// A cache's way down to its floor, run on the application's thread at each release.
void addFloor(std::function<void()> floor);
// Runs the floors and hands the freed heap back now.
void releaseNow();
// How many releases have run (for tests).
int releases();
} // namespace surafolio::IdleRelease

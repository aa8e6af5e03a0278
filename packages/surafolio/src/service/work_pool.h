#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QImage;
class QSize;
class QThreadPool;

namespace surafolio {
// The pool for the package's long background work: data files, fonts and
// their glyph images, indexes, tafsir files. Qt's painter splits large
// fills and image scaling over the global pool and waits for the pieces on
// the UI thread, so a global pool kept busy by loads holds every frame.
QThreadPool *workPool();
// One thread for work nobody waits for: writes to the disk cache (a write
// waits for the disk, its copy synced, and would hold a worker the pages
// need meanwhile) and the spare canvas.
QThreadPool *diskPool();
// Starts work on the disk pool at the lowest priority there is, once no
// view waits for a page (see awaitedWorkStarted).
void startOnDiskPool(std::function<void()> work, int priority = 0);
// A view waits for a page from the first call to the second (its load and
// its arrival); disk work waits meanwhile and a moment after.
void awaitedWorkStarted();
void awaitedWorkEnded();
// Work that can wait (a neighbouring page's load) starts once no view waits
// for a page and `after` has passed since the last one was in, so the page
// is painted first; it runs the awaited work itself meanwhile if no worker
// has begun it. Bounded, and not once the application is closing.
void waitForAwaitedPage(std::chrono::milliseconds after);

// Priorities of work on the pool: the page a view waits for first, then
// the cleared canvases pages ahead paint into, then everything else.
constexpr int kAwaitedPagePriority = 2;
constexpr int kCanvasPriority = 1;

// The work a view waits for, as the pool will run it: a worker busy with
// work that can wait runs it at its next step instead (yieldToAwaited), so
// it starts at once though every worker is busy. `run` must do its work
// only once, whoever calls it first; it is held only while the pool holds
// it. A newer one takes the place of the last.
void setAwaited(const std::shared_ptr<std::function<void()>> &run);
// Called between the steps of long work that can wait.
void yieldToAwaited();

// Maps fresh memory in with one call where the system can, rather than a
// fault every few kilobytes as it is first written.
void populateMemory(void *data, long long bytes);
// A transparent premultiplied image for a page to paint into, every page of
// its memory written once already: the first write to fresh memory costs a
// fault, and on some virtual machines a second one in the host, several
// milliseconds for a page's canvas. Called on a worker. The last size asked
// for has a spare made ahead on the disk pool after each is taken; a null
// image when there is no memory for one.
QImage clearedCanvas(QSize pixels);
// The spare, if one for these pixels is ready (the next is then made
// ahead); a null image otherwise. It waits for nothing: for the
// application's thread, which then needs no worker to hand it a canvas.
QImage takeSpareCanvas(QSize pixels);
// Whether a spare is ready (tests).
bool spareCanvasReady();
// Lets the spare go (the caches down to their floor).
void dropSpareCanvas();
} // namespace surafolio

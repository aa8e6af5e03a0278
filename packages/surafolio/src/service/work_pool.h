#pragma once

class QThreadPool;

namespace surafolio {
// The pool for the package's long background work: data files, fonts and
// their glyph images, indexes, tafsir files. Qt's painter splits large
// fills and image scaling over the global pool and waits for the pieces on
// the UI thread, so a global pool kept busy by loads holds every frame.
QThreadPool *workPool();

// Priorities of work on the pool: the page a view waits for first, then
// the cleared canvases pages ahead paint into, then everything else.
constexpr int kAwaitedPagePriority = 2;
constexpr int kCanvasPriority = 1;
} // namespace surafolio

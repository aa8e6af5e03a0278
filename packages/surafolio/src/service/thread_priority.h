#pragma once

namespace surafolio {
// Puts the calling thread below the application's UI thread (once per
// thread): background loads and drawing then take what the UI thread leaves
// of a busy core instead of sharing it with the frame being drawn.
void lowerThisThread();
// Puts the calling thread at the lowest priority the system gives (work
// nobody waits for); it stays there.
void putThisThreadLast();
// The calling thread's niceness as the system schedules it (0 where the
// platform has no per-thread niceness).
int threadNiceness();
} // namespace surafolio

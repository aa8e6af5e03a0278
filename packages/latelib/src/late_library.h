#pragma once

#include <QFuture>
#include <QLibrary>
#include <QString>

#include <atomic>
#include <mutex>

class QThread;

// A shared library opened the first time one of its functions is needed,
// not when the program starts. The callers compile against the library's
// headers (for its types and the function signatures) but do not link it.
class LateLibrary {
  public:
    // name: as the linker would take it ("mpv" for libmpv.so); major: the
    // ABI version the headers were written for (libmpv.so.2), tried first.
    LateLibrary(const char *name, int major);
    ~LateLibrary();
    LateLibrary(const LateLibrary &) = delete;
    LateLibrary &operator=(const LateLibrary &) = delete;

    // Opens the library once, from any thread; later calls answer at once.
    bool load();
    bool isLoaded() const { return m_loaded; }
    // Opens the library on a thread of its own, started by the first call:
    // what load() answers, once it has. Later calls share that answer.
    QFuture<bool> loadInBackground();
    // Whether loadInBackground() was called (or load() ran).
    bool isRequested() const;
    // Waits for a background load still opening the library: a program must
    // not end under a thread that is inside the dynamic loader.
    void waitForBackgroundLoad();
    // Why load() or a resolve failed.
    QString errorString() const { return m_error; }

    // Sets `fn` to the function named `symbol`; false (and fn null) when the
    // library is not loaded or lacks it.
    template <class F> bool resolve(F &fn, const char *symbol) {
        fn = reinterpret_cast<F>(resolveRaw(symbol));
        return fn != nullptr;
    }

  private:
    QFunctionPointer resolveRaw(const char *symbol);

    QLibrary m_library;
    mutable std::mutex m_threadLock;
    QThread *m_thread = nullptr;
    QFuture<bool> m_background;
    bool m_backgroundStarted = false;
    QString m_name;
    int m_major;
    std::once_flag m_once;
    std::atomic_bool m_loaded{false};
    QString m_error;
};

// Resolves a function of a LateLibrary into the member of the same name of a
// table of pointers: LATE_RESOLVE(lib, api, mpv_create) sets api.mpv_create.
#define LATE_RESOLVE(lib, table, symbol) (lib).resolve((table).symbol, #symbol)

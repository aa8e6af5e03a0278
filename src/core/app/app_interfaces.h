#pragma once

#include <QString>

// Where uncaught errors go. The crash reporter implements it; start-up's
// guarded zone and the framework error hooks call it. Must never throw.
class CrashSink {
public:
    virtual ~CrashSink() = default;
    // kind: "async" (zone and platform errors), "qt" (UI framework errors,
    // context names the failing library), "manual" (explicit reports).
    virtual void reportError(const QString &error, const QString &stack, const QString &kind,
                             const QString &context = {}) = 0;
};

// What the application lifecycle needs of the sync service. Calls start the
// work and return at once; the service itself never throws.
class SyncLifecycle {
public:
    virtual ~SyncLifecycle() = default;
    virtual void startSync(bool pushFirst = true) = 0; // full run (push first by default)
    virtual void startPush() = 0;                      // push changed buckets only
    virtual bool lastRunFailed() const = 0;            // the previous run ended with an error
};

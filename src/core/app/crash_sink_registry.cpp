#include "core/app/crash_sink_registry.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCrash, "nuravo.crash")

namespace {
CrashSink *g_sink = nullptr;
}

void setCrashSink(CrashSink *sink) {
    g_sink = sink;
}
CrashSink *crashSink() {
    return g_sink;
}

void reportCrash(const QString &error, const QString &stack, const QString &kind, const QString &context) {
    qCWarning(lcCrash).noquote() << "[crash]" << kind << context << error;
    if (!g_sink)
        return;
    try {
        g_sink->reportError(error, stack, kind, context);
    } catch (...) {
        // A failing reporter must not take the application down with it.
    }
}

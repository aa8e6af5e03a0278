#pragma once

#include "core/app/app_interfaces.h"

// The process-wide crash sink. Start-up sets it once the crash reporter is
// built; until then (and in tests without one) reports are only logged.
void setCrashSink(CrashSink *sink);
CrashSink *crashSink();
// Hands an error to the current sink; never throws.
void reportCrash(const QString &error, const QString &stack, const QString &kind,
                 const QString &context = {});

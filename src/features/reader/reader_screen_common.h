#pragma once

// Shared by the reader screen's own source files; nothing else includes it.

#include "features/reader/quran_reader_screen.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcReader)

namespace reader_screen {
constexpr int kPages = 604;

// A callback into the reader that does nothing once the reader is gone.
template <typename R, typename... Args>
auto whileAlive(QuranReaderScreen *reader, R (QuranReaderScreen::*method)(Args...)) {
    return [self = QPointer<QuranReaderScreen>(reader), method](Args... args) {
        if (self)
            (self.data()->*method)(args...);
    };
}
} // namespace reader_screen

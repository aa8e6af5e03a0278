#pragma once

#include "features/reader/quran_reader_screen.h"

#include <functional>

class QWidget;

namespace ReaderNavigation {
// Pushes a new reader page at the target on the context's navigator.
// Tests replace it to see where a screen would open the reader.
extern std::function<void(QWidget *context, const ReaderTarget &target)> openReader;

// Wires the search, the surah list and the juz index into the feature catalogue.
void install();
} // namespace ReaderNavigation

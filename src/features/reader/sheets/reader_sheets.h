#pragma once

// Hooks the reader's sheets into the screens that open them from outside
// the reader (the recordings screen's studio entry). Called once at start-up.
namespace ReaderSheets {
void install();
} // namespace ReaderSheets

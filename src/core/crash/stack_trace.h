#pragma once

#include <QString>

// The calling thread's stack as text, one frame a line ("#n symbol (module)").
// Symbol names of the executable itself need it linked with exported symbols.
namespace StackTrace {
QString capture(int skipFrames = 0);
}

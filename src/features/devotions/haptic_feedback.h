#pragma once

#include <functional>

// The platform's haptic feedback for a counted tap; desktops have none, so
// it does nothing unless set (tests listen here).
namespace HapticFeedback {
extern std::function<void(bool heavy)> run;
} // namespace HapticFeedback

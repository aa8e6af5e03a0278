#include "features/devotions/haptic_feedback.h"

namespace HapticFeedback {
std::function<void(bool heavy)> run = [](bool) {};
} // namespace HapticFeedback

#include "app_clock.h"

namespace {
Clock &appClock() {
    static Clock clock;
    return clock;
}
} // namespace

const Clock &Clock::app() {
    return appClock();
}

void Clock::setApp(const Clock &clock) {
    appClock() = clock;
}

void Clock::resetApp() {
    appClock() = Clock{};
}

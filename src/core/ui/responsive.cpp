#include "core/ui/responsive.h"

#include <algorithm>
#include <cmath>

ScreenClass screenClass(double width) {
    if (std::isnan(width) || width >= 1100)
        return ScreenClass::Desktop;
    return width >= 720 ? ScreenClass::Tablet : ScreenClass::Phone;
}

bool isWide(double width) {
    return screenClass(width) == ScreenClass::Desktop;
}

int gridColumnsFor(double width, double cellWidth, int maxColumns) {
    const int hi = std::max(2, maxColumns);
    if (!(cellWidth > 0) || std::isnan(width))
        return 2;
    const double fit = std::floor(width / cellWidth);
    if (fit >= hi)
        return hi;
    return std::max(2, static_cast<int>(fit));
}

/*
 * Keeps one shared set of scale factors, replaced as a whole when a usable window size arrives,
 * and converts digits.
 */
#include "core/theme/screen_scale.h"

#include <algorithm>

namespace surafolio {

namespace {
// Built on first use with the 375 x 812 default, so the factors are 1 until a size is set.
ScreenScale &layer() {
    static ScreenScale s;
    return s;
}
} // namespace

// A 1500 x 812 window gives a width ratio of 4, held to 2, while height and font stay at 1.
ScreenScale::ScreenScale(QSizeF window) : _window(window) {
    const auto bound = [](qreal v) { return std::clamp(v, kMinFactor, kMaxFactor); };
    _w = bound(window.width() / kDesignWidth);
    _h = bound(window.height() / kDesignHeight);
    _f = std::min(_w, _h);
}

const ScreenScale &ScreenScale::current() { return layer(); }

void ScreenScale::setWindowSize(QSizeF window) {
    if (window.isValid() && !window.isEmpty())
        layer() = ScreenScale(window);
}

QString toArabicDigits(const QString &latin) {
    QString out = latin;
    for (auto &c : out)
        if (c >= u'0' && c <= u'9')
            c = QChar(0x0660 + (c.unicode() - u'0'));
    return out;
}

} // namespace surafolio

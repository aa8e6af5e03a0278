#include "core/theme/app_theme.h"

#include <algorithm>
#include <cmath>

namespace {
// sRGB <-> CIE L*a*b* (D65), enough to build tonal palettes: a tone is a
// colour of the seed's hue at a given L*, with the chroma reduced until it
// fits in sRGB.
struct Lab {
    double L, a, b;
};

double toLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
double f(double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}
double finv(double t) {
    return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) / (24389.0 / 27);
}
constexpr double Xn = 0.95047, Yn = 1.0, Zn = 1.08883;

Lab toLab(const QColor &c) {
    const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = f(x / Xn), fy = f(y / Yn), fz = f(z / Zn);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

bool fromLab(const Lab &lab, QColor &out) {
    const double fy = (lab.L + 16) / 116, fx = fy + lab.a / 500, fz = fy - lab.b / 200;
    const double x = Xn * finv(fx), y = Yn * finv(fy), z = Zn * finv(fz);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    const double eps = 1e-4;
    if (r < -eps || g < -eps || b < -eps || r > 1 + eps || g > 1 + eps || b > 1 + eps)
        return false;
    out = QColor::fromRgbF(fromLinear(std::clamp(r, 0.0, 1.0)), fromLinear(std::clamp(g, 0.0, 1.0)),
                           fromLinear(std::clamp(b, 0.0, 1.0)));
    return true;
}

class TonalPalette {
  public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    QColor tone(double t) const {
        if (t >= 100)
            return QColor(255, 255, 255);
        if (t <= 0)
            return QColor(0, 0, 0);
        QColor out;
        for (double c = m_chroma; c >= 0; c -= 1) {
            if (fromLab({t, c * std::cos(m_hue), c * std::sin(m_hue)}, out))
                return out;
        }
        fromLab({t, 0, 0}, out);
        return out;
    }

  private:
    double m_hue, m_chroma;
};
} // namespace

ColorScheme ColorScheme::fromSeed(const QColor &seed, bool dark) {
    const Lab lab = toLab(seed);
    const double hue = std::atan2(lab.b, lab.a);
    const double chroma = std::hypot(lab.a, lab.b);
    const TonalPalette p(hue, std::max(chroma, 48.0));
    const TonalPalette s(hue, chroma / 3);
    const TonalPalette n(hue, std::min(chroma / 12, 4.0));
    const TonalPalette nv(hue, std::min(chroma / 6, 8.0));
    const TonalPalette e(0.5, 60);

    ColorScheme c;
    c.dark = dark;
    auto pick = [dark](const TonalPalette &pal, double lightTone, double darkTone) {
        return pal.tone(dark ? darkTone : lightTone);
    };
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.surface = pick(n, 98, 6);
    c.onSurface = pick(n, 10, 90);
    c.surfaceVariant = pick(nv, 90, 30);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.surfaceContainer = pick(n, 94, 12);
    c.surfaceContainerHigh = pick(n, 92, 17);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    const Lab g = toLab(QColor(0x1B, 0x6B, 0x52)); // the green of "done" across the screens
    const TonalPalette green(std::atan2(g.b, g.a), 40);
    c.success = pick(green, 40, 80);
    c.onSuccess = pick(green, 100, 20);
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    c.scrim = QColor(0, 0, 0);
    c.shadow = QColor(0, 0, 0);
    c.brandViolet = QColor::fromRgba(dark ? 0xFFB99AE6 : AppTheme::kBrandViolet);
    c.brandGold = QColor::fromRgba(AppTheme::kBrandGold);
    // Sheets: white on the light scheme, a deep tint of the seed on the dark one.
    c.sheet = dark ? TonalPalette(hue, 16).tone(7) : QColor(Qt::white);
    return c;
}

QPalette ThemeData::palette() const {
    const ColorScheme &c = scheme;
    QPalette pal;
    pal.setColor(QPalette::Window, c.surface);
    pal.setColor(QPalette::WindowText, c.onSurface);
    pal.setColor(QPalette::Base, c.surfaceContainer);
    pal.setColor(QPalette::AlternateBase, c.surfaceContainerHigh);
    pal.setColor(QPalette::Text, c.onSurface);
    pal.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    pal.setColor(QPalette::Button, c.surfaceContainerHigh);
    pal.setColor(QPalette::ButtonText, c.primary);
    pal.setColor(QPalette::BrightText, c.error);
    pal.setColor(QPalette::Highlight, c.primary);
    pal.setColor(QPalette::HighlightedText, c.onPrimary);
    pal.setColor(QPalette::Link, c.primary);
    pal.setColor(QPalette::ToolTipBase, c.inverseSurface);
    pal.setColor(QPalette::ToolTipText, c.onInverseSurface);
    pal.setColor(QPalette::Light, c.surfaceContainerHigh.lighter(110));
    pal.setColor(QPalette::Midlight, c.surfaceContainerHigh);
    pal.setColor(QPalette::Mid, c.outlineVariant);
    pal.setColor(QPalette::Dark, c.outline);
    pal.setColor(QPalette::Shadow, c.shadow);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, c.onSurfaceVariant);
    pal.setColor(QPalette::Disabled, QPalette::Text, c.onSurfaceVariant);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, c.onSurfaceVariant);
    return pal;
}

namespace {
ThemeData build(bool dark, std::optional<QColor> accent, std::optional<QColor> primary) {
    ThemeData t;
    t.scheme = ColorScheme::fromSeed(primary.value_or(QColor::fromRgba(AppTheme::kDefaultSeed)), dark);
    t.scheme.secondary = accent.value_or(QColor::fromRgba(AppTheme::kDefaultAccent));
    t.seed = primary.value_or(QColor::fromRgba(AppTheme::kDefaultSeed));
    t.accent = t.scheme.secondary;
    return t;
}
} // namespace

ThemeData ThemeData::inverted() const {
    return build(!scheme.dark, accent.isValid() ? std::optional(accent) : std::nullopt,
                 seed.isValid() ? std::optional(seed) : std::nullopt);
}

ThemeData AppTheme::light(std::optional<QColor> accent, std::optional<QColor> primary) {
    return build(false, accent, primary);
}
ThemeData AppTheme::dark(std::optional<QColor> accent, std::optional<QColor> primary) {
    return build(true, accent, primary);
}

namespace AppPalette {
namespace {
QColor withOpacity(quint32 argb, double opacity) {
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0));
    return c;
}
} // namespace
QColor ribbonViolet(double opacity) {
    return withOpacity(AppTheme::kBrandViolet, opacity);
}
QColor ribbonGold(double opacity) {
    return withOpacity(AppTheme::kBrandGold, opacity);
}
} // namespace AppPalette

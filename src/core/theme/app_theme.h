#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

// The roles of a colour scheme the screens use.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer, surfaceContainerHigh;
    QColor outline, outlineVariant;
    QColor error, onError;
    // Done, saved, correct: a green of the scheme's brightness.
    QColor success, onSuccess;
    QColor inverseSurface, onInverseSurface, scrim, shadow;
    // The brand's violet and gold, the same in both schemes (the violet
    // lightened on the dark scheme where it is text or an icon).
    QColor brandViolet, brandGold;
    // The panel of sheets and dialogs above the screens.
    QColor sheet;

    // A scheme from one seed colour: tonal palettes on the seed's hue in
    // perceptual lightness (CIE L*), the usual tones for light and dark.
    static ColorScheme fromSeed(const QColor &seed, bool dark);
};

// A complete theme: the scheme and the palette it gives the widgets (the
// kit, src/widgets/kit_style.h, builds the rest of the look from it).
struct ThemeData {
    ColorScheme scheme;
    // The colours it was built from (the design primary and accent).
    QColor seed, accent; // invalid: the defaults
    // The same design colours in the other brightness.
    ThemeData inverted() const;
    QPalette palette() const;
};

// The application's themes, the one owner of the interface's colours.
// Seeded with the primary colour (default the brand violet); the secondary
// role is the accent (default the brand gold).
class AppTheme {
  public:
    // The brand colours: the default primary and accent, the brand mark,
    // the flowing background art.
    static constexpr quint32 kBrandViolet = 0xFF5B2E9D;
    static constexpr quint32 kBrandGold = 0xFFCDAD80;
    // Their deep and light companions (gradients, the brand's cream).
    static constexpr quint32 kBrandVioletDeep = 0xFF3C1E66;
    static constexpr quint32 kBrandGoldLight = 0xFFE6D3B3;
    static constexpr quint32 kDefaultSeed = kBrandViolet;
    static constexpr quint32 kDefaultAccent = kBrandGold;

    // The four reading backgrounds of the mushaf and their text colours,
    // by index: cream, sepia, white, night.
    static constexpr quint32 kReadingBackground[4] = {0xFFF5F0E6, 0xFFF4ECD8, 0xFFFFFFFF, 0xFF121212};
    static constexpr quint32 kReadingForeground[4] = {0xFF1A1A1A, 0xFF4B3826, 0xFF1A1A1A, 0xFFEDEDED};

    static ThemeData light(std::optional<QColor> accent = std::nullopt,
                           std::optional<QColor> primary = std::nullopt);
    static ThemeData dark(std::optional<QColor> accent = std::nullopt,
                          std::optional<QColor> primary = std::nullopt);
};

// The brand colours at an opacity clamped to 0..1.
namespace AppPalette {
QColor ribbonViolet(double opacity);
QColor ribbonGold(double opacity);
} // namespace AppPalette

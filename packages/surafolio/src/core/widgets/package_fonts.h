#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace surafolio {

// The display package's font families ("naskh", "kufi", "surahName"...)
// resolved to what is registered: the pack's own Quran faces, the system's
// Noto faces for naskh, cairo (Noto Sans Arabic) and kufi, and system
// fallbacks while a packaged family is missing. One place, so every view
// draws the same way.
class PackageFonts {
  public:
    static inline const QString kNaskh = QStringLiteral("naskh");
    static inline const QString kCairo = QStringLiteral("cairo");
    static inline const QString kKufi = QStringLiteral("kufi");
    static inline const QString kHafs = QStringLiteral("hafs");
    static inline const QString kSurahName = QStringLiteral("surahName");
    static inline const QString kSurahNameV4 = QStringLiteral("surah-name-v4");
    static inline const QString kBismillah = QStringLiteral("bismillah");
    static inline const QString kAyahNumber = QStringLiteral("ayahNumber");

    // Whether the packaged family is registered (as "name" or "packages/surafolio/name").
    static bool has(const QString &family);
    static QString resolve(const QString &family);
    static QFont font(const QString &family, qreal px, int weight = 400);
    // Maps the logical names to real families so styled spans can name them.
    static void installSubstitutions();
    // Registers the packaged font files of the data pack; returns how many loaded.
    static int registerPackagedFonts();

    static QFont surahNameFont(qreal px);
    static QString surahNameText(int surah, const QString &arabicName);
    // The frame's surah glyph (" surah002 ") or its plain fallback.
    static QFont surahNameV4Font(qreal px);
    static QString surahNameV4Text(int surah, const QString &arabicName);
    static QFont basmalaFont(qreal px);
    static QString basmalaText(int surah);

    // The name fonts' line box (1.16 em above the baseline, 0.40 em below)
    // is far taller than their ink, which sits low in it. Set by that box,
    // as a label or a text rectangle sets it, the ink stands off centre, and
    // a box lower than the line (a 70 px download row) clips the strokes
    // under the baseline. These place the ink itself.
    // Whether the font is one of the two surah-name glyph fonts.
    static bool isNameFont(const QFont &font);
    // The ink of the text, relative to its baseline origin.
    static QRectF inkRect(const QFont &font, const QString &text);
    // Draws the text in the painter's font with its ink centred in the box
    // vertically and placed by the horizontal alignment (absolute); the ink
    // is never clipped to the box.
    static void drawInk(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &text);
};

} // namespace surafolio

#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// The faces of the interface, named here only. All come from Debian font
// packages (scripts/deps.txt): fonts-noto-core, fonts-hosny-amiri,
// fonts-noto-color-emoji.
namespace KitFonts {
// The Latin interface face and the Arabic one, then the fall-backs, the
// colour emoji last so texts with emoji (tips, results) never show boxes.
inline const QString kLatinUi = QStringLiteral("Noto Sans");
inline const QString kArabicUi = QStringLiteral("Noto Sans Arabic");
inline const QString kQuran = QStringLiteral("Amiri"); // Quran and hadith text outside the mushaf
inline const QString kEmoji = QStringLiteral("Noto Color Emoji");

// The families of every interface text, in fall-back order.
QStringList uiFamilies();
// Quran text outside the mushaf (verse of the day, share cards, the splash),
// at a size in logical pixels scaled by the text scale.
QFont quran(double px, int weight = 400, const QWidget *widget = nullptr);
} // namespace KitFonts

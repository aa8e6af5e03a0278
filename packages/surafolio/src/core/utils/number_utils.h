#pragma once

#include <QString>
#include <Qt>

namespace ConvertNumberExtension {
// Latin digits rewritten for "ar", "bn" or "ur"; "en" and any other code
// leave the text unchanged.
QString convertNumbersAccordingToLang(const QString &text, const QString &languageCode = QString());
} // namespace ConvertNumberExtension

namespace ConvertArabicToEnglishNumbersExtension {
// 0-9 -> U+0660-U+0669 and back; Extended Arabic-Indic digits stay.
QString convertEnglishNumbersToArabic(const QString &text);
QString convertArabicNumbersToEnglish(const QString &text);
} // namespace ConvertArabicToEnglishNumbersExtension

namespace StringExtension {
// Right-to-left when the text holds "(UR)" or a Hebrew or Arabic character.
bool isRtlLanguage(const QString &text);
} // namespace StringExtension

namespace ContextExtensions {
Qt::LayoutDirection alignmentLayoutWPassLang(const QString &text);
} // namespace ContextExtensions

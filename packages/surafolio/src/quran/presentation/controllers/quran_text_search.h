#pragma once

#include <QString>

// Text helpers of the search: letter folding, Quranic mark removal and the
// Latin / Arabic-Indic digit forms.
namespace QuranTextSearch {
// ة→ه, أ/إ/آ→ا, ى/ئ→ي, ؤ→و; white-space runs become one space.
QString normalizeText(const QString &text);
// Alef forms → ا, ة → ه; harakat, tatweel and the Quranic annotation signs removed.
QString removeDiacriticsQuran(const QString &text);
QString arabicDigitsToLatin(const QString &text);
} // namespace QuranTextSearch

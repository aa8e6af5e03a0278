#pragma once

#include <QString>

// Text helpers of the search: letter folding and Quranic mark removal.
namespace QuranTextSearch {
// ة→ه, أ/إ/آ→ا, ى/ئ→ي, ؤ→و; white-space runs become one space.
QString normalizeText(const QString &text);
// Alef forms → ا, ة → ه; harakat, tatweel and the Quranic annotation signs removed.
QString removeDiacriticsQuran(const QString &text);
} // namespace QuranTextSearch

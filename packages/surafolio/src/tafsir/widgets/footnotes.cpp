/*
 * Joins an entry's numbered footnotes and its unreferenced texts into one list, giving the latter
 * the number 0.
 */
#include "tafsir/widgets/footnotes.h"

namespace surafolio {

QList<ShownFootnote> footnotesToShow(const TranslationModel &entry) {
    QList<ShownFootnote> out;
    for (const auto &n : entry.orderedFootnotesWithNumbers())
        out.append({n.first, n.second.second});
    for (const QString &text : entry.unreferencedFootnotes())
        out.append({0, text});
    return out;
}

} // namespace surafolio

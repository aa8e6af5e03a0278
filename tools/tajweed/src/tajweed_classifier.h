#pragma once

#include "tools/tajweed/src/tajweed_classes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace nuravo::tajweed {

// One class id per code point of a word.
using WordClasses = QList<quint8>;

// Finds the tajweed rule of every letter of the Uthmani text (the encoding of
// the quran-json package: U+06E1 is a pronounced sukun, U+0652 marks a letter
// never pronounced, a bare noon or meem is hidden or merged, the open tanween
// marks U+0657/U+065E/U+0656 and the small meem of iqlab are as printed).
class TajweedClassifier {
  public:
    // words: one ayah's words (or a run of them) in reading order. endsAyah:
    // the last word is read before a stop, as the colouring of the mushaf
    // assumes at every ayah end; otherwise reading continues past it.
    static QList<WordClasses> classifyWords(const QStringList &words, bool endsAyah = true);

    // A whole ayah, split into words at spaces (U+0020).
    static QList<WordClasses> classifyAyah(const QString &text);
};

} // namespace nuravo::tajweed

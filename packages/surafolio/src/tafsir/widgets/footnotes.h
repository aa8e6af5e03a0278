#pragma once

#include "tafsir/tafsir_formats.h"

#include <QList>
#include <QString>

namespace surafolio {

// One footnote as the tafsir views show it under an entry's text.
struct ShownFootnote {
    // Its number among the text's references; 0 for a note the source gives
    // as one text, which carries its own numbers.
    int number = 0;
    QString text;
};

// Every footnote of an entry, none left out (the source's terms forbid
// dropping any): those its text refers to, in their order, then the notes
// nothing refers to (the content host gives an ayah's notes as one text).
QList<ShownFootnote> footnotesToShow(const TranslationModel &entry);

} // namespace surafolio

#pragma once

#include "tools/tajweed/src/tajweed_classifier.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace nuravo::tajweed {

struct SourceAyah {
    int surah = 0;
    int ayah = 0;
    QString text;
};

// Reads the ayahs of the quran-json package's dist/quran.json (a list of
// surahs, each with "id" and "verses" of {"id", "text"}). Returns false with a
// message on a missing file or an unexpected shape.
bool loadSourceAyahs(const QString &path, QList<SourceAyah> &ayahs, QString &error);

struct ClassifiedAyah {
    int surah = 0;
    int ayah = 0;
    QList<WordClasses> words;
};

// The class file read by the data pack builder: the class table first,
// "classes": [{"id", "key", "name", "colour": "#RRGGBB"}], then in mushaf order
// "s:a": [[class id per code point of word 1], [... word 2], ...].
QByteArray classFileJson(const QList<ClassifiedAyah> &ayahs);

// Letters (a base letter with its marks) that each class coloured, by class id;
// a letter counts once for every class found among its code points.
using Coverage = std::array<qint64, 16>;
void addCoverage(const QStringList &words, const QList<WordClasses> &classes, Coverage &coverage);

} // namespace nuravo::tajweed

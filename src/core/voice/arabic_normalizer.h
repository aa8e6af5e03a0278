#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// One ayah handed to voice follow: its words as ArabicNormalizer::words
// gives them, in reading order.
struct PageAyah {
    int ayahId = 0; // running number 1..6236
    int surah = 0;
    int ayah = 0;
    QStringList words;
};

using AliasTable = QHash<QString, QSet<QString>>;

// Brings Arabic text into a comparable form and scores two words for
// likeness. Pure, except that similarity and isAlias read the alias table.
class ArabicNormalizer {
  public:
    static QString normalize(const QString &text);
    static QStringList words(const QString &text);
    // Vowel and Quranic marks removed, white space collapsed; letters untouched.
    static QString stripDiacritics(const QString &text);
    static QString phoneticKey(const QString &word);
    // 0..1 for two normalised words: heard first, expected second.
    static double similarity(const QString &heard, const QString &expected, bool allowAlias = true);
    // The same score for callers that already hold both phonetic keys.
    static double similarityKeyed(const QString &heard, const QString &heardKey, const QString &expected,
                                  const QString &expectedKey, bool allowAlias = true);
    static bool isAlias(const QString &heard, const QString &expected);
    static double wordWeight(const QString &word);

    static QStringList stripBasmala(const QStringList &words);
    static QStringList stripTaawwudh(const QStringList &words);
    static QStringList stripSadaqallah(const QStringList &words);

    // Expected word -> heard variants, both normalised.
    static AliasTable &aliasVariants();
    static void setAliasVariants(AliasTable table);

    // Bounded Levenshtein distance; bound + 1 once it is certain to exceed it.
    static int editDistance(const QString &a, const QString &b, int bound);
    // Unbounded Levenshtein distance; bit-parallel when one side is short.
    static int levenshtein(const QString &a, const QString &b);
};

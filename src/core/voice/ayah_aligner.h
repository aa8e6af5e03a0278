#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class WordScorer;

struct AlignResult {
    int matchedIndex = 0; // one past the furthest matched expected word
    double confidence = 0.0;
    int matchedWords = 0;
    int endRun = 0;
    double weightSum = 0.0;
    bool firstWordOfAyahHit = false;
};

// Aligns heard words against a window of the page's words with a weighted
// dynamic programme and reports how far the reciter has got. Stateless; a
// caller that aligns often against the same page may lend it a scorer that
// remembers word pairs.
class AyahAligner {
  public:
    double threshold = 0.55;
    double strictThreshold = 0.72;
    int lookahead = 14;
    double gapPenalty = 0.7;
    double missFactor = 1.1;
    double ayahStartPenalty = 1.4;
    double distancePenalty = 0.16;

    AlignResult advance(int cursor, int matched, const QStringList &expected, const QList<int> &expectedAyah,
                        const QList<double> &expectedWeight, const QStringList &heard, bool strict,
                        bool freeLeadingExpected = false, std::optional<int> lookaheadOverride = std::nullopt,
                        WordScorer *scorer = nullptr) const;
};

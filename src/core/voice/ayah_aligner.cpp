#include "ayah_aligner.h"

#include "arabic_normalizer.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace {
enum Move : unsigned char { Diagonal, SkipExpected, SkipHeard };
} // namespace

AlignResult AyahAligner::advance(int cursor, int matched, const QStringList &expected,
                                 const QList<int> &expectedAyah, const QList<double> &expectedWeight,
                                 const QStringList &heard, bool strict, bool freeLeadingExpected,
                                 std::optional<int> lookaheadOverride) const {
    AlignResult none;
    none.matchedIndex = matched;
    const int E = int(expected.size());
    const int H = int(heard.size());
    if (H == 0 || E == 0)
        return none;
    const int start = std::clamp(cursor, 0, E);
    const int L = lookaheadOverride.value_or(lookahead);
    const int W = std::clamp(start + H + L, 0, E) - start;
    if (W <= 0)
        return none;
    const double t = strict ? strictThreshold : threshold;
    const bool allowAlias = !strict;

    auto ayahStartPenaltyAt = [&](int j) {
        const int idx = start + j - 1;
        return idx > 0 && expectedAyah.at(idx) != expectedAyah.at(idx - 1) ? ayahStartPenalty : 0.0;
    };
    auto factor = [&](int j) { return 0.4 + 0.6 * expectedWeight.at(start + j - 1); };

    const int cols = W + 1;
    std::vector<double> S(size_t(H + 1) * cols);
    std::vector<Move> M(size_t(H + 1) * cols);
    auto at = [cols](int i, int j) { return size_t(i) * cols + j; };

    S[0] = 0;
    for (int j = 1; j <= W; ++j) {
        S[at(0, j)] = freeLeadingExpected ? 0.0 : S[at(0, j - 1)] - gapPenalty - ayahStartPenaltyAt(j);
        M[at(0, j)] = SkipExpected;
    }
    for (int i = 1; i <= H; ++i) {
        S[at(i, 0)] = -gapPenalty * i;
        M[at(i, 0)] = SkipHeard;
    }
    for (int i = 1; i <= H; ++i) {
        const QString &h = heard.at(i - 1);
        for (int j = 1; j <= W; ++j) {
            const double s = ArabicNormalizer::similarity(h, expected.at(start + j - 1), allowAlias);
            const double diag =
                s >= t ? S[at(i - 1, j - 1)] + s * factor(j) : S[at(i - 1, j - 1)] - missFactor * factor(j);
            const double skipE = S[at(i, j - 1)] - gapPenalty - ayahStartPenaltyAt(j);
            const double skipH = S[at(i - 1, j)] - gapPenalty;
            double best = diag;
            Move move = Diagonal;
            if (skipE > best) {
                best = skipE;
                move = SkipExpected;
            }
            if (skipH > best) {
                best = skipH;
                move = SkipHeard;
            }
            S[at(i, j)] = best;
            M[at(i, j)] = move;
        }
    }

    int endCol = 0;
    double endScore = S[at(H, 0)];
    for (int j = 1; j <= W; ++j) {
        const int beyond = start + j - matched;
        const double D = freeLeadingExpected || beyond < 1 ? 0.0 : distancePenalty * beyond;
        const double v = S[at(H, j)] - D;
        if (v > endScore) {
            endScore = v;
            endCol = j;
        }
    }

    int furthest = -1, counted = 0, run = 0;
    bool inRun = true;
    double weightSum = 0, simSum = 0;
    QSet<int> ayahsWithFirstWord;
    int i = H, j = endCol;
    while (i > 0 || j > 0) {
        const Move move = M[at(i, j)];
        if (move == Diagonal && i > 0 && j > 0) {
            const int p = start + j;
            const double s = ArabicNormalizer::similarity(heard.at(i - 1), expected.at(p - 1), allowAlias);
            if (s >= t) {
                furthest = std::max(furthest, p);
                if (p > matched) {
                    ++counted;
                    if (inRun)
                        ++run;
                    weightSum += expectedWeight.at(p - 1);
                    simSum += s;
                    if (p - 1 == 0 || expectedAyah.at(p - 1) != expectedAyah.at(p - 2))
                        ayahsWithFirstWord.insert(expectedAyah.at(p - 1));
                } else {
                    inRun = false;
                }
            } else {
                inRun = false;
            }
            --i;
            --j;
        } else if (move == SkipExpected && j > 0) {
            --j;
            inRun = false;
        } else if (i > 0) {
            --i;
        } else {
            --j;
        }
    }

    if (furthest <= matched)
        return none;
    AlignResult r;
    r.matchedIndex = furthest;
    r.confidence = counted > 0 ? simSum / counted : 0.0;
    r.matchedWords = counted;
    r.endRun = run;
    r.weightSum = weightSum;
    r.firstWordOfAyahHit = furthest >= 1 && ayahsWithFirstWord.contains(expectedAyah.at(furthest - 1));
    return r;
}

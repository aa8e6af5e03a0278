#include "core/voice/ayah_aligner.h"

#include "core/voice/arabic_normalizer.h"
#include "core/voice/word_scorer.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {
enum Move : unsigned char { Diagonal, SkipExpected, SkipHeard };

// Each distinct (heard, expected) pair of the table is scored once, from
// keys computed once per word; a shared scorer also remembers the scores
// across calls.
class PairScores {
  public:
    PairScores(const QStringList &heard, const QStringList &expected, int start, int width,
               WordScorer &scorer, bool remember) {
        std::vector<int> heardIds, expectedIds;
        heardIds.reserve(heard.size());
        for (const QString &w : heard)
            heardIds.push_back(scorer.intern(w));
        expectedIds.reserve(width);
        for (int j = 0; j < width; ++j)
            expectedIds.push_back(scorer.intern(expected.at(start + j)));
        // Scorer ids to rows and columns of distinct words.
        std::vector<int> heardWords, expectedWords, slot(size_t(scorer.size()), -1);
        auto distinct = [&slot](const std::vector<int> &ids, std::vector<int> &words, std::vector<int> &out) {
            out.reserve(ids.size());
            for (int id : ids) {
                if (slot[size_t(id)] < 0) {
                    slot[size_t(id)] = int(words.size());
                    words.push_back(id);
                }
                out.push_back(slot[size_t(id)]);
            }
            for (int id : words)
                slot[size_t(id)] = -1;
        };
        distinct(heardIds, heardWords, m_heard);
        distinct(expectedIds, expectedWords, m_expected);
        m_cols = expectedWords.size();
        m_scores.resize(heardWords.size() * m_cols);
        for (size_t h = 0; h < heardWords.size(); ++h)
            for (size_t e = 0; e < m_cols; ++e)
                m_scores[h * m_cols + e] = remember ? scorer.score(heardWords[h], expectedWords[e])
                                                    : scorer.compute(heardWords[h], expectedWords[e]);
    }
    // Heard word i (0-based) against window word j (0-based).
    double at(int i, int j) const { return m_scores[size_t(m_heard[i]) * m_cols + m_expected[j]]; }

  private:
    std::vector<int> m_heard, m_expected;
    std::vector<double> m_scores;
    size_t m_cols = 0;
};
} // namespace

AlignResult AyahAligner::advance(int cursor, int matched, const QStringList &expected,
                                 const QList<int> &expectedAyah, const QList<double> &expectedWeight,
                                 const QStringList &heard, bool strict, bool freeLeadingExpected,
                                 std::optional<int> lookaheadOverride, WordScorer *scorer) const {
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
    WordScorer local(!strict);
    const bool shared = scorer && scorer->allowAlias() == !strict;
    const PairScores sim(heard, expected, start, W, shared ? *scorer : local, shared);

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
        for (int j = 1; j <= W; ++j) {
            const double s = sim.at(i - 1, j - 1);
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
            const double s = sim.at(i - 1, j - 1);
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

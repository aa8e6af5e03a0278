#include "core/voice/arabic_normalizer.h"
#include "core/voice/ayah_aligner.h"
#include "core/voice/word_scorer.h"

#include <gtest/gtest.h>

namespace {

QStringList w(const char *text) {
    return QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts);
}

// The opening surah flattened: 17 words in five ayahs.
struct Page {
    QStringList words;
    QList<int> ayah;
    QList<double> weight;
    Page() {
        const char *ayahs[] = {"بسم الله الرحمن الرحيم", "الحمد لله رب العالمين", "الرحمن الرحيم",
                               "مالك يوم الدين", "اياك نعبد واياك نستعين"};
        for (int a = 0; a < 5; ++a) {
            for (const QString &word : w(ayahs[a])) {
                words << word;
                ayah << a;
                weight << ArabicNormalizer::wordWeight(word);
            }
        }
    }
};

struct Case {
    const char *name;
    int cursor, matched;
    const char *heard;
    bool freeLeading;
    std::optional<int> lookahead;
    AlignResult expected;
};

} // namespace

TEST(AyahAligner, OpeningSurahExamples) {
    ArabicNormalizer::setAliasVariants({});
    const Page page;
    ASSERT_EQ(page.words.size(), 17);
    const Case cases[] = {
        {"basmala", 0, 0, "بسم الله الرحمن الرحيم", false, {}, {4, 1.0, 4, 4, 3.7, true}},
        {"second ayah start", 4, 4, "الحمد لله", false, {}, {6, 1.0, 2, 2, 1.7, true}},
        {"too far ahead", 4, 4, "مالك يوم الدين", false, {}, {4, 0.0, 0, 0, 0.0, false}},
        {"only beyond matched", 4, 6, "الحمد لله رب العالمين", false, {}, {8, 1.0, 2, 2, 1.3, false}},
        {"nothing heard", 0, 0, "", false, {}, {0, 0.0, 0, 0, 0.0, false}},
        {"cursor at the end", 17, 17, "الحمد", false, {}, {17, 0.0, 0, 0, 0.0, false}},
        {"free leading word", 0, 0, "مالك يوم الدين", true, 17, {13, 1.0, 3, 3, 2.7, true}},
    };
    const AyahAligner aligner;
    WordScorer shared; // remembers pairs across the cases, as voice follow does
    for (int pass = 0; pass < 2; ++pass)
        for (const Case &c : cases) {
            const AlignResult r =
                aligner.advance(c.cursor, c.matched, page.words, page.ayah, page.weight, w(c.heard), false,
                                c.freeLeading, c.lookahead, pass ? &shared : nullptr);
            EXPECT_EQ(r.matchedIndex, c.expected.matchedIndex) << c.name;
            EXPECT_NEAR(r.confidence, c.expected.confidence, 1e-9) << c.name;
            EXPECT_EQ(r.matchedWords, c.expected.matchedWords) << c.name;
            EXPECT_EQ(r.endRun, c.expected.endRun) << c.name;
            EXPECT_NEAR(r.weightSum, c.expected.weightSum, 1e-9) << c.name;
            EXPECT_EQ(r.firstWordOfAyahHit, c.expected.firstWordOfAyahHit) << c.name;
        }
}

TEST(AyahAligner, NoisyHearingAndStrictMode) {
    const Page page;
    const AyahAligner aligner;
    // A misheard word breaks the run at the end but the match still counts.
    AlignResult r =
        aligner.advance(4, 4, page.words, page.ayah, page.weight, w("الحمد لله رب العلمين قرش"), false);
    EXPECT_EQ(r.matchedIndex, 8);
    EXPECT_EQ(r.matchedWords, 4);
    EXPECT_NEAR(r.confidence, (3 + 0.875) / 4, 1e-9);

    // An alias counts in normal mode only.
    ArabicNormalizer::setAliasVariants({{QStringLiteral("الحمد"), {QStringLiteral("الهند")}}});
    r = aligner.advance(4, 4, page.words, page.ayah, page.weight, w("الهند"), false);
    EXPECT_EQ(r.matchedIndex, 5);
    EXPECT_NEAR(r.confidence, 0.97, 1e-9);
    r = aligner.advance(4, 4, page.words, page.ayah, page.weight, w("الهند"), true);
    EXPECT_EQ(r.matchedIndex, 4);
    WordScorer lenient(true); // a scorer that allows aliases is not used for a strict alignment
    r = aligner.advance(4, 4, page.words, page.ayah, page.weight, w("الهند"), true, false, {}, &lenient);
    EXPECT_EQ(r.matchedIndex, 4);
    ArabicNormalizer::setAliasVariants({});
}

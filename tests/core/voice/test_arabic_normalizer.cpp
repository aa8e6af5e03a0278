#include "core/voice/arabic_normalizer.h"

#include <gtest/gtest.h>
#include <random>

using N = ArabicNormalizer;

namespace {
QStringList w(const char *text) {
    return QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts);
}
QString u(const char *text) {
    return QString::fromUtf8(text);
}
} // namespace

TEST(ArabicNormalizer, Normalize) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"ٱلرَّحْمَٰنِ", "الرحمن"},
        {"إِيَّاكَ", "اياك"},
        {"ٱلصَّلَوٰةَ", "الصلوه"},
        {"مُوسَىٰ", "موسي"},
        {"يَـٰٓأَيُّهَا", "يايها"},
        {"hello 123 ١٢٣ قُلْ", "١٢٣ قل"},
        {"کتاب ی ۀ ؤ ئ", "كتاب ي ه و ي"}, // unified letters survive the blanking
        {"  ذَٰلِكَ\t\nٱلْكِتَٰبُ ۝١ ", "ذلك الكتب ١"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(N::normalize(u(c.in)), u(c.out)) << c.in;
}

TEST(ArabicNormalizer, WordsAndStripDiacritics) {
    EXPECT_TRUE(N::words("").isEmpty());
    EXPECT_TRUE(N::words("12345").isEmpty());
    EXPECT_EQ(N::words(u("بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ")), w("بسم الله الرحمن الرحيم"));
    EXPECT_EQ(N::stripDiacritics(u("ٱلْحَمْدُ")), u("ٱلحمد"));
    EXPECT_EQ(N::stripDiacritics(u("  قُلْ،   هُوَ\tٱللَّهُ ")), u("قل، هو ٱلله"));
}

TEST(ArabicNormalizer, PhoneticKey) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"الصراط", "السرات"}, {"الله", "اله"}, // doubled letters collapse
        {"ثصس", "س"},                          // different letters sharing a key collapse too
        {"ا ا", "ا"},                          // across a skipped space
        {"ظالم", "زالم"},     {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(N::phoneticKey(u(c.in)), u(c.out)) << c.in;
}

TEST(ArabicNormalizer, Similarity) {
    const struct {
        const char *heard, *expected;
        double score;
    } cases[] = {
        {"", "", 1.0},
        {"قل", "", 0.0},
        {"", "قل", 0.0},
        {"الصراط", "السراط", 0.94},
        {"يوم", "يوميذ", 0.82},
        {"يوميذ", "يوم", 0.82},
        {"العالمين", "العلمين", 1 - 1.0 / 8},
        {"مالك", "ملك", 0.75},
        {"الرحمن", "الرحيم", 2.0 / 3},
        {"هو", "هوا", 2.0 / 3}, // too short for containment: the edit score alone
    };
    for (const auto &c : cases)
        EXPECT_NEAR(N::similarity(u(c.heard), u(c.expected)), c.score, 1e-9)
            << c.heard << " / " << c.expected;
}

TEST(ArabicNormalizer, AliasesScoreOnlyWhenAllowed) {
    N::setAliasVariants({{u("الرحمن"), {u("الرهمان")}}});
    EXPECT_TRUE(N::isAlias(u("الرهمان"), u("الرحمن")));
    EXPECT_FALSE(N::isAlias(u("الرحمن"), u("الرهمان"))); // keyed by the expected word
    EXPECT_DOUBLE_EQ(N::similarity(u("الرهمان"), u("الرحمن")), 0.97);
    EXPECT_LT(N::similarity(u("الرهمان"), u("الرحمن"), false), 0.9);
    EXPECT_FALSE(N::isAlias("", u("الرحمن")));
    N::setAliasVariants({});
    EXPECT_FALSE(N::isAlias(u("الرهمان"), u("الرحمن")));
}

TEST(ArabicNormalizer, WordWeight) {
    const struct {
        const char *word;
        double weight;
    } cases[] = {{"من", 0.15}, {"رب", 0.3},     {"قال", 0.7}, {"الحمد", 1.0},
                 {"", 0.0},    {"الذين", 0.15}, {"حتي", 0.15}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(N::wordWeight(u(c.word)), c.weight) << c.word;
}

TEST(ArabicNormalizer, StripFormulas) {
    struct Case {
        QStringList (*fn)(const QStringList &);
        const char *in, *out;
    };
    const Case cases[] = {
        {N::stripBasmala, "بسم الله الرحمن الرحيم الحمد لله", "الحمد لله"},
        {N::stripBasmala, "بسم الرحيم", ""}, // two words: the shortest strip
        {N::stripBasmala, "بسم الله الرحمن العظيم الرحيم قل",
         "بسم الله الرحمن العظيم الرحيم قل"}, // fifth word
        {N::stripBasmala, "بسم", "بسم"},
        {N::stripBasmala, "قل هو الله الرحيم", "قل هو الله الرحيم"},
        {N::stripTaawwudh, "اعوذ بالله من الشيطان الرجيم بسم", "بسم"},
        {N::stripTaawwudh, "اعوذ الرجيم", ""},
        {N::stripTaawwudh, "اعوذ ب ب ب ب ب الرجيم قل", "قل"},                           // seventh word
        {N::stripTaawwudh, "اعوذ ب ب ب ب ب ب الرجيم قل", "اعوذ ب ب ب ب ب ب الرجيم قل"}, // eighth
        {N::stripTaawwudh, "", ""},
        {N::stripSadaqallah, "رب العالمين صدق الله العظيم", "رب العالمين"},
        {N::stripSadaqallah, "صدق العظيم", ""},
        {N::stripSadaqallah, "صدق قل الله العظيم", "صدق قل الله العظيم"}, // fourth from the end
        {N::stripSadaqallah, "العظيم", "العظيم"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.fn(w(c.in)), w(c.out)) << c.in;
}

TEST(ArabicNormalizer, EditDistanceBound) {
    EXPECT_EQ(N::editDistance("abcdef", "ab", 3), 4);
    EXPECT_EQ(N::editDistance("kitten", "sitting", 7), 3);
    EXPECT_EQ(N::editDistance("kitten", "sitting", 1), 2);
    EXPECT_EQ(N::editDistance("", "abc", 3), 3);
}

TEST(ArabicNormalizer, BitParallelDistanceAgreesWithTheTable) {
    // Random words over a small alphabet, so repeats and near misses abound;
    // lengths up to 70 cross the 64-letter limit of the bit-parallel form.
    std::mt19937 rng(7);
    const QString alphabet = QStringLiteral("ابتسمنلويه");
    auto word = [&](int maxLength) {
        QString s;
        const int n = int(rng() % (maxLength + 1));
        for (int i = 0; i < n; ++i)
            s += alphabet.at(int(rng() % alphabet.size()));
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        const int maxLength = i < 2900 ? 12 : 70;
        const QString a = word(maxLength), b = word(maxLength);
        const int full = N::editDistance(a, b, int(std::max(a.size(), b.size())));
        ASSERT_EQ(N::levenshtein(a, b), full) << a.toStdString() << " / " << b.toStdString();
        ASSERT_EQ(N::similarityKeyed(a, N::phoneticKey(a), b, N::phoneticKey(b)), N::similarity(a, b));
    }
}

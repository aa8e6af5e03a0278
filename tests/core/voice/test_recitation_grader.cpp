#include "core/voice/arabic_normalizer.h"
#include "core/voice/recitation_grader.h"

#include <gtest/gtest.h>

namespace {
QStringList w(const char *text) {
    return QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts);
}
QList<bool> marks(const char *bits) {
    QList<bool> out;
    for (const char *p = bits; *p; ++p)
        out << (*p == '1');
    return out;
}
} // namespace

TEST(RecitationGrader, Grade) {
    ArabicNormalizer::setAliasVariants({});
    const struct {
        const char *name, *expected, *heard, *marks;
    } cases[] = {
        {"nothing heard", "قل هو الله احد", "", "0000"},
        {"formulas around the passage", "قل هو الله احد",
         "اعوذ بالله من الشيطان الرجيم بسم الله الرحمن الرحيم قل هو الله احد صدق الله العظيم", "1111"},
        {"passage opening with the basmala", "بسم الله الرحمن الرحيم الحمد لله",
         "بسم الله الرحمن الرحيم الحمد لله", "111111"},
        {"basmala stripped from another passage", "الرحمن الرحيم", "بسم الله الرحمن الرحيم", "00"},
        {"skipped word keeps the place", "قل هو الله احد", "قل الله احد", "1011"},
        {"more than five words ahead", "قل احد", "قل ا ب ت ث ج احد", "10"},
        {"fifth word ahead is found", "قل احد", "قل ا ب ت ث احد", "11"},
        {"a heard word is used once", "الله الله", "الله", "10"},
        {"empty passage", "", "قل", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecitationGrader::grade(w(c.expected), w(c.heard)), marks(c.marks)) << c.name;
}

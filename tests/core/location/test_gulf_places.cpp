#include "core/location/gulf_places.h"

#include <gtest/gtest.h>

namespace {
const std::optional<QString> none;
std::optional<QString> s(const char *t) {
    return QString::fromUtf8(t);
}
} // namespace

TEST(GulfPlaces, CanonicalCountry) {
    struct Case {
        std::optional<QString> in;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {s("  SA "), s("السعودية")},
        {s("UNITED ARAB EMIRATES"), s("الإمارات")},
        {s("sa"), s("السعودية")},
        {s("ALL"), none},
        {s("all"), none},
        {s("الكلّ"), none},
        {s(" الكل "), none},
        {s("   "), none},
        {none, none},
        {s("France "), s("France")},
        {s("Oman"), s("عُمان")},
        {s("عمان"), s("عمان")}, // without the damma it is not the table's name
        {s("مصر"), s("مصر")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canonicalCountry(c.in), c.out) << c.in.value_or("<null>").toStdString();
}

TEST(GulfPlaces, SameCountry) {
    EXPECT_TRUE(sameCountry(s("KW"), s("Kuwait")));
    EXPECT_TRUE(sameCountry(s("الكويت"), s(" kw")));
    EXPECT_FALSE(sameCountry(s("France"), s("france")));
    EXPECT_FALSE(sameCountry(none, s("all")));
    EXPECT_FALSE(sameCountry(s("all"), s("all")));
}

TEST(GulfPlaces, DisplayCountryAndCity) {
    EXPECT_EQ(displayCountry(s("EG"), "en"), "Egypt");
    EXPECT_EQ(displayCountry(s("EG"), "ar"), QStringLiteral("مصر"));
    EXPECT_EQ(displayCountry(s("all"), "ar"), "");
    EXPECT_EQ(displayCountry(s(" France "), "ar"), "France");
    EXPECT_EQ(displayCity(s("jeddah"), "ar"), QStringLiteral("جدة"));
    EXPECT_EQ(displayCity(s("جدة"), "en"), "Jeddah");
    EXPECT_EQ(displayCity(s("  Cairo "), "ar"), "Cairo");
    EXPECT_EQ(displayCity(s("   "), "ar"), "");
    EXPECT_EQ(displayCity(none, "en"), "");
    EXPECT_EQ(canonicalCity(s("DOHA")), QStringLiteral("الدوحة"));
}

TEST(GulfPlaces, CitiesForCountry) {
    const QList<GulfCity> oman = citiesForCountry(s("oman"));
    ASSERT_EQ(oman.size(), 5);
    const char *expected[] = {"Muscat", "Salalah", "Sohar", "Nizwa", "Sur"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(oman[i].englishName, expected[i]);
    EXPECT_TRUE(citiesForCountry(s("Egypt")).isEmpty());
    EXPECT_TRUE(citiesForCountry(none).isEmpty());
    EXPECT_TRUE(citiesForCountry(s("all")).isEmpty());
    EXPECT_EQ(citiesForCountry(s("SA")).size(), 10);
    EXPECT_EQ(citiesForCountry(s("SA")).at(2).arabicName, QStringLiteral("مكة المكرمة"));
}

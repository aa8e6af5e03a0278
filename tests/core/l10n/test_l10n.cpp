#include "core/l10n/l10n.h"

#include <gtest/gtest.h>

namespace {
TEST(L10n, ArabicIsChosenByLanguage) {
    struct {
        const char *name;
        std::optional<QLocale> locale;
        bool arabic;
    } cases[] = {
        {"no locale yet", std::nullopt, true},
        {"arabic", QLocale(QStringLiteral("ar")), true},
        {"arabic egypt", QLocale(QStringLiteral("ar_EG")), true},
        {"arabic tag form", QLocale(QStringLiteral("ar-SA")), true},
        {"english", QLocale(QStringLiteral("en_US")), false},
        {"french", QLocale(QStringLiteral("fr")), false},
        {"old hebrew code", QLocale(QStringLiteral("iw")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(l10n::isArabic(c.locale), c.arabic);
        EXPECT_EQ(l10n::tr(c.locale, "عربي", "English"), c.arabic ? QStringLiteral("عربي") : "English");
    }
}

TEST(L10n, CurrentLocaleDrivesTheShortForms) {
    l10n::setCurrentLocale(std::nullopt);
    EXPECT_EQ(l10n::tr("نعم", "Yes"), QStringLiteral("نعم"));
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(l10n::tr("نعم", "Yes"), QStringLiteral("Yes"));
    EXPECT_EQ(l10n::networkErrorText(),
              QStringLiteral("Couldn't reach the server. Check your internet connection and try again."));
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(l10n::networkErrorText(),
              QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى."));
    l10n::setCurrentLocale(std::nullopt);
}

TEST(L10n, PrayerNames) {
    const QLocale en(QStringLiteral("en"));
    const QLocale ar(QStringLiteral("ar"));
    struct {
        std::optional<QLocale> locale;
        QString in;
        QString out;
    } cases[] = {
        {en, QStringLiteral(" العصر "), QStringLiteral("Asr")},
        {en, QStringLiteral("الفجر"), QStringLiteral("Fajr")},
        {en, QStringLiteral("الجمعة"), QStringLiteral("Jumu'ah")},
        {en, QStringLiteral(" التهجد "), QStringLiteral(" التهجد ")},
        {ar, QStringLiteral(" العصر "), QStringLiteral(" العصر ")},
        {std::nullopt, QStringLiteral("المغرب"), QStringLiteral("المغرب")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l10n::prayerNameLabel(c.locale, c.in), c.out) << c.in.toStdString();
}
} // namespace

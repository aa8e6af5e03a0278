#include "core/l10n/l10n.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

// One number form per interface language: Arabic-Indic digits and signs in
// Arabic, Western ones in English, whatever the composed text held.
TEST(L10n, NumbersTakeTheLanguagesDigits) {
    const std::optional<QLocale> ar = QLocale(QStringLiteral("ar")), en = QLocale(QStringLiteral("en"));
    struct {
        const char *name;
        QString arabic;
        QString english;
        std::function<QString(const std::optional<QLocale> &)> format;
    } cases[] = {
        {"whole number", QStringLiteral("٢٥٥"), "255", [](auto &l) { return l10n::number(l, qint64(255)); }},
        {"negative", QStringLiteral("-١٢"), "-12", [](auto &l) { return l10n::number(l, qint64(-12)); }},
        {"zero", QStringLiteral("٠"), "0", [](auto &l) { return l10n::number(l, qint64(0)); }},
        {"no group in counts", QStringLiteral("١٢٣٤٥"), "12345",
         [](auto &l) { return l10n::number(l, qint64(12345)); }},
        {"decimal", QStringLiteral("٢٫٥٠"), "2.50", [](auto &l) { return l10n::number(l, 2.5, 2); }},
        {"rounded", QStringLiteral("١٫٠"), "1.0", [](auto &l) { return l10n::number(l, 0.96, 1); }},
        {"money grouped", QStringLiteral("٣٢٬٣٠٠٫٠٠"), "32,300.00",
         [](auto &l) { return l10n::number(l, 32300.0, 2, true); }},
        {"no minus zero", QStringLiteral("٠٫٠"), "0.0", [](auto &l) { return l10n::number(l, -0.01, 1); }},
        {"not a number", QString(), QString(), [](auto &l) { return l10n::number(l, std::nan(""), 1); }},
        {"percent", QStringLiteral("٢٫٥٪"), "2.5%", [](auto &l) { return l10n::percent(l, 2.5, 1); }},
        {"whole percent", QStringLiteral("٨٠٪"), "80%", [](auto &l) { return l10n::percent(l, 79.6); }},
        {"time", QStringLiteral("١:٣٠ م"), QStringLiteral("1:30 م"),
         [](auto &l) { return l10n::digits(l, QStringLiteral("1:30 م")); }},
        {"arabic digits in english", QStringLiteral("٣/٧ ٩"), "3/7 9",
         [](auto &l) { return l10n::digits(l, QStringLiteral("٣/7 ٩")); }},
        {"other scripts' digits stay", QStringLiteral("۱۲"), QStringLiteral("۱۲"),
         [](auto &l) { return l10n::digits(l, QStringLiteral("۱۲")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.format(ar), c.arabic);
        EXPECT_EQ(c.format(en), c.english);
        EXPECT_EQ(c.format(std::nullopt), c.arabic); // Arabic until a locale is set
    }
    l10n::setCurrentLocale(en);
    EXPECT_EQ(l10n::number(qint64(7)), "7");
    l10n::setCurrentLocale(ar);
    EXPECT_EQ(l10n::number(qint64(7)), QStringLiteral("٧"));
    l10n::setCurrentLocale(std::nullopt);
}
} // namespace

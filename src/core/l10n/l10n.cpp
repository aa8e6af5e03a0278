#include "core/l10n/l10n.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace l10n {
namespace {
std::optional<QLocale> g_locale;
}

void setCurrentLocale(const std::optional<QLocale> &locale) {
    g_locale = locale;
}
std::optional<QLocale> currentLocale() {
    return g_locale;
}

bool isArabic(const std::optional<QLocale> &locale) {
    // QLocale resolves the code to its language, so "ar_EG" and "ar-SA" count
    // and old aliases land on their current language.
    return !locale || locale->language() == QLocale::Arabic;
}
bool isArabic() {
    return isArabic(g_locale);
}

QString tr(const std::optional<QLocale> &locale, const QString &ar, const QString &en) {
    return isArabic(locale) ? ar : en;
}
QString tr(const QString &ar, const QString &en) {
    return tr(g_locale, ar, en);
}
QString tr(const char *ar, const char *en) {
    return QString::fromUtf8(isArabic(g_locale) ? ar : en);
}

QString networkErrorText() {
    return tr(QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى."),
              QStringLiteral("Couldn't reach the server. Check your internet connection and try again."));
}

QString noServerAddressText() {
    return tr(QStringLiteral("لم يُضبط عنوان للخادم في هذه النسخة من التطبيق، فلا تعمل فيها الميزات المتصلة "
                             "بالخادم."),
              QStringLiteral("This build of the app has no server address set, so its online features are "
                             "not available."));
}

namespace {
constexpr char16_t kArabicZero = 0x0660;
constexpr char16_t kArabicDecimal = 0x066B, kArabicGroup = 0x066C, kArabicPercent = 0x066A;
} // namespace

QString digits(const std::optional<QLocale> &locale, const QString &text) {
    QString out = text;
    const bool arabic = isArabic(locale);
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (arabic && u >= u'0' && u <= u'9')
            c = QChar(char16_t(kArabicZero + (u - u'0')));
        else if (!arabic && u >= kArabicZero && u <= kArabicZero + 9)
            c = QChar(char16_t(u'0' + (u - kArabicZero)));
    }
    return out;
}
QString digits(const QString &text) {
    return digits(g_locale, text);
}

QString wholeNumber(const std::optional<QLocale> &locale, qint64 n) {
    return digits(locale, QString::number(n));
}

QString number(const std::optional<QLocale> &locale, double value, int decimals, bool grouped) {
    if (!std::isfinite(value))
        return QString();
    decimals = std::clamp(decimals, 0, 9);
    // Formatted in the C locale, then given the language's signs: the
    // framework's Arabic locales disagree on digits and signs by country.
    if (std::round(std::abs(value) * std::pow(10.0, decimals)) == 0)
        value = 0; // no "-0.0"
    QLocale c = QLocale::c();
    c.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString text = c.toString(value, 'f', decimals);
    if (isArabic(locale)) {
        for (QChar &ch : text) {
            if (ch == QLatin1Char('.'))
                ch = QChar(kArabicDecimal);
            else if (ch == QLatin1Char(','))
                ch = QChar(kArabicGroup);
        }
    }
    return digits(locale, text);
}
QString number(double value, int decimals, bool grouped) {
    return number(g_locale, value, decimals, grouped);
}

QString percent(const std::optional<QLocale> &locale, double value, int decimals) {
    return number(locale, value, decimals) + (isArabic(locale) ? QChar(kArabicPercent) : QLatin1Char('%'));
}
QString percent(double value, int decimals) {
    return percent(g_locale, value, decimals);
}

QString prayerNameLabel(const std::optional<QLocale> &locale, const QString &arabicName) {
    if (isArabic(locale))
        return arabicName;
    static const QHash<QString, QString> names = {
        {QStringLiteral("الفجر"), QStringLiteral("Fajr")},
        {QStringLiteral("الشروق"), QStringLiteral("Sunrise")},
        {QStringLiteral("الظهر"), QStringLiteral("Dhuhr")},
        {QStringLiteral("العصر"), QStringLiteral("Asr")},
        {QStringLiteral("المغرب"), QStringLiteral("Maghrib")},
        {QStringLiteral("العشاء"), QStringLiteral("Isha")},
        {QStringLiteral("الجمعة"), QStringLiteral("Jumu'ah")},
    };
    return names.value(arabicName.trimmed(), arabicName);
}
QString prayerNameLabel(const QString &arabicName) {
    return prayerNameLabel(g_locale, arabicName);
}

} // namespace l10n

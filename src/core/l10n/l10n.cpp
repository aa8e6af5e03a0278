#include "core/l10n/l10n.h"

#include <QHash>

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

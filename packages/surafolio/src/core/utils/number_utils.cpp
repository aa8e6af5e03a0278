#include "core/utils/number_utils.h"

namespace {
QString mapDigits(QString text, char16_t fromZero, char16_t toZero) {
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= fromZero && u <= fromZero + 9)
            c = QChar(char16_t(toZero + (u - fromZero)));
    }
    return text;
}
} // namespace

QString ConvertNumberExtension::convertNumbersAccordingToLang(const QString &text,
                                                              const QString &languageCode) {
    if (languageCode == QLatin1String("ar"))
        return mapDigits(text, u'0', 0x0660);
    if (languageCode == QLatin1String("bn"))
        return mapDigits(text, u'0', 0x09E6);
    if (languageCode == QLatin1String("ur"))
        return mapDigits(text, u'0', 0x06F0);
    return text;
}

QString ConvertArabicToEnglishNumbersExtension::convertEnglishNumbersToArabic(const QString &text) {
    return mapDigits(text, u'0', 0x0660);
}

QString ConvertArabicToEnglishNumbersExtension::convertArabicNumbersToEnglish(const QString &text) {
    return mapDigits(text, 0x0660, u'0');
}

bool StringExtension::isRtlLanguage(const QString &text) {
    if (text.contains(QLatin1String("(UR)")))
        return true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u <= 0x05FF) || (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
            (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
            return true;
    }
    return false;
}

Qt::LayoutDirection ContextExtensions::alignmentLayoutWPassLang(const QString &text) {
    return StringExtension::isRtlLanguage(text) ? Qt::RightToLeft : Qt::LeftToRight;
}

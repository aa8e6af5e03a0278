#include "features/shell/day_of.h"

#include "core/l10n/l10n.h"

#include <QStringList>

namespace DayOf {

int dayCount(const QDateTime &localNow) {
    const qint64 days = QDate(2024, 1, 1).daysTo(localNow.date());
    return int(days >= 0 ? days : -days - 1);
}

int verseIndex(const QDateTime &localNow) {
    return dayCount(localNow) % kVerseCount;
}

std::optional<int> hadithIndex(const QDateTime &localNow, int entries) {
    if (entries <= 0)
        return std::nullopt;
    return dayCount(localNow) % entries;
}

const Verse &verse(int index) {
    static const Verse table[kVerseCount] = {
        {94, 6, 1, 4, "إنّ مع كل عُسر وشدّة فرجًا ويُسرًا من الله.",
         "With every hardship, Allah surely sends ease."},
        {20, 114, 14, 17, "دعاءٌ بطلب المزيد من العلم النافع من الله.",
         "A prayer asking Allah for more beneficial knowledge."},
        {2, 152, 1, 2, "اذكروا الله بالطاعة يذكركم بالثناء والرحمة.",
         "Remember Allah, and He will remember you."},
        {2, 155, 11, 12, "بشارةٌ بالأجر العظيم لمن صبر على البلاء.",
         "Glad tidings of great reward for the patient."},
        {2, 153, 7, 10, "الله مع الصابرين بالنصر والتأييد والمعيّة.",
         "Allah is with the patient — with help and support."},
    };
    return table[((index % kVerseCount) + kVerseCount) % kVerseCount];
}

QString verseWords(const QString &ayahText, const Verse &v) {
    const QStringList words = ayahText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.firstWord < 1 || v.lastWord > words.size() || v.firstWord > v.lastWord)
        return {};
    return words.mid(v.firstWord - 1, v.lastWord - v.firstWord + 1).join(QLatin1Char(' '));
}

QString greeting(int hour, bool arabic) {
    if (hour < 12)
        return arabic ? QStringLiteral("صباح الخير") : QStringLiteral("Good morning");
    if (hour < 18)
        return arabic ? QStringLiteral("مساء الخير") : QStringLiteral("Good afternoon");
    return arabic ? QStringLiteral("مساء النور") : QStringLiteral("Good evening");
}

QString streakText(int n, bool arabic) {
    if (!arabic)
        return QStringLiteral("%1-day streak").arg(l10n::number(QLocale(QLocale::English), n));
    QString word;
    if (n == 1)
        word = QStringLiteral("يوم");
    else if (n == 2)
        word = QStringLiteral("يومين");
    else if (n >= 3 && n <= 10)
        word = QStringLiteral("أيام");
    else
        word = QStringLiteral("يوماً");
    return QStringLiteral("سلسلة %1 %2").arg(arabicDigits(n), word);
}

QString arabicDigits(qint64 n) {
    return l10n::number(QLocale(QLocale::Arabic), n);
}

} // namespace DayOf

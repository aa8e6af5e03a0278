/*
 * Turns a few literal lines of text into the page, ayah and surah records that a TextPageSource
 * serves. Each Builder walks the lines of one surah, numbering words and ayahs as it goes and
 * collecting the words of every ayah. finish() then joins those words into the ayah texts, so it
 * has to come after the last line() call.
 */
#include "sample_pages.h"

#include <QStringList>

namespace surafolio::demo {

namespace {

// A line is words separated by spaces; "#n" ends ayah n after the word before it.
struct Builder {
    TextPageSource &src;
    int surah;
    int uqBase; // running number of ayah 0 of the surah
    int wordId = 1;
    int ayah = 1;
    int wordInAyah = 1;
    QHash<int, QStringList> ayahWords;

    PageRow line(const QString &text, bool centered) {
        PageRow row;
        row.kind = PageRow::Kind::line;
        row.centered = centered;
        // The counters are members and go on from line to line, so an ayah may run over a line
        // break: the word after "#5" starts ayah 6, which continues in the next line.
        for (const QString &tok : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (tok.startsWith(QLatin1Char('#'))) {
                // A marker needs a word before it in the same line, because last() must not be
                // called on an empty list. The digits after # are not read; the ayah number comes
                // from the counter.
                row.words.last().ayahEnd = true;
                ++ayah;
                wordInAyah = 1;
                continue;
            }
            row.words.push_back({wordId++, uqBase + ayah, surah, ayah, wordInAyah++, tok, false});
            ayahWords[ayah] << tok;
        }
        return row;
    }
    void finish(int page, const QString &surahName) {
        for (auto it = ayahWords.begin(); it != ayahWords.end(); ++it)
            src.setAyah({uqBase + it.key(), surah, it.key(), page, it.value().join(QLatin1Char(' ')), surahName});
    }
};

PageRow header(int surah) { return {PageRow::Kind::surahHeader, surah, true, {}}; }
PageRow basmala(int surah) { return {PageRow::Kind::basmallah, surah, true, {}}; }

} // namespace

void loadSamplePages(TextPageSource &src) {
    src.setSurahName(1, QStringLiteral("الفَاتِحَة"));
    src.setSurahName(2, QStringLiteral("البَقَرَة"));

    Builder f{src, 1, 0};
    TextPageSource::PageFacts p1;
    // A braced list is evaluated from left to right, and the counters in line() depend on that
    // order.
    p1.rows = {header(1),
               f.line(QStringLiteral("بِسْمِ ٱللَّهِ ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ #1"), true),
               f.line(QStringLiteral("ٱلْحَمْدُ لِلَّهِ رَبِّ ٱلْعَـٰلَمِينَ #2"), true),
               f.line(QStringLiteral("ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ #3 مَـٰلِكِ يَوْمِ ٱلدِّينِ #4"), true),
               f.line(QStringLiteral("إِيَّاكَ نَعْبُدُ وَإِيَّاكَ نَسْتَعِينُ #5 ٱهْدِنَا"), true),
               f.line(QStringLiteral("ٱلصِّرَٰطَ ٱلْمُسْتَقِيمَ #6 صِرَٰطَ ٱلَّذِينَ أَنْعَمْتَ"), true),
               f.line(QStringLiteral("عَلَيْهِمْ غَيْرِ ٱلْمَغْضُوبِ عَلَيْهِمْ وَلَا"), true),
               f.line(QStringLiteral("ٱلضَّآلِّينَ #7"), true)};
    p1.juz = 1;
    p1.surahs = {1};
    p1.hizbLabel = QStringLiteral("الحزب ١");
    f.finish(1, QStringLiteral("الفاتحة"));
    src.setPage(1, p1);

    // Al-Fatiha has 7 ayahs, so with a base of 7 the ayahs 1 to 5 here get the running numbers 8
    // to 12.
    Builder b{src, 2, 7};
    TextPageSource::PageFacts p2;
    p2.rows = {header(2), basmala(2),
               b.line(QStringLiteral("الٓمٓ #1 ذَٰلِكَ ٱلْكِتَـٰبُ لَا رَيْبَۛ فِيهِۛ هُدًى"), true),
               b.line(QStringLiteral("لِّلْمُتَّقِينَ #2 ٱلَّذِينَ يُؤْمِنُونَ بِٱلْغَيْبِ"), true),
               b.line(QStringLiteral("وَيُقِيمُونَ ٱلصَّلَوٰةَ وَمِمَّا رَزَقْنَـٰهُمْ يُنفِقُونَ #3"), true),
               b.line(QStringLiteral("وَٱلَّذِينَ يُؤْمِنُونَ بِمَآ أُنزِلَ إِلَيْكَ وَمَآ"), true),
               b.line(QStringLiteral("أُنزِلَ مِن قَبْلِكَ وَبِٱلْـَٔاخِرَةِ هُمْ يُوقِنُونَ #4"), true),
               b.line(QStringLiteral("أُو۟لَـٰٓئِكَ عَلَىٰ هُدًى مِّن رَّبِّهِمْۖ وَأُو۟لَـٰٓئِكَ"), true),
               b.line(QStringLiteral("هُمُ ٱلْمُفْلِحُونَ #5"), true)};
    p2.juz = 1;
    p2.surahs = {2};
    b.finish(2, QStringLiteral("البقرة"));
    src.setPage(2, p2);

    SurahInfoData fatiha;
    fatiha.number = 1;
    fatiha.revelationType = QStringLiteral("مكية");
    fatiha.ayahsNumber = 7;
    fatiha.surahNames = QStringLiteral(
        "سميت \"الفاتحة\" لافتتاح المصحف بها. وتسمى \"أم الكتاب\" و\"السبع المثاني\" [كما في الحديث].");
    fatiha.surahInfo = QStringLiteral(
        "سورة مكية آياتها سبع. تشتمل على حمد الله والثناء عليه وتمجيده، وإفراده بالعبادة والاستعانة، "
        "وسؤاله الهداية إلى الصراط المستقيم {اهدنا الصراط المستقيم} وهي ركن في كل ركعة من الصلاة.");
    // The surah is given as an index from 0 here, while setSurahName() above takes its number.
    src.setSurahInfo(0, fatiha);
}

} // namespace surafolio::demo

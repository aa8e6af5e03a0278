#include "tools/tajweed/src/tajweed_class_file.h"
#include "tools/tajweed/src/tajweed_classifier.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>
#include <string>

using namespace nuravo::tajweed;
using Cls = TajweedClass;

namespace {

// Ayah texts exactly as the quran-json package writes them.
const char *ayahText(const char *key) {
    static const std::map<std::string, const char *> texts{
        {"1:1", "بِسۡمِ ٱللَّهِ ٱلرَّحۡمَٰنِ ٱلرَّحِيمِ"},
        {"1:4", "مَٰلِكِ يَوۡمِ ٱلدِّينِ"},
        {"1:7", "صِرَٰطَ ٱلَّذِينَ أَنۡعَمۡتَ عَلَيۡهِمۡ غَيۡرِ "
                "ٱلۡمَغۡضُوبِ عَلَيۡهِمۡ وَلَا ٱلضَّآلِّينَ"},
        {"2:1", "الٓمٓ"},
        {"2:2", "ذَٰلِكَ ٱلۡكِتَٰبُ لَا رَيۡبَۛ فِيهِۛ هُدٗى "
                "لِّلۡمُتَّقِينَ"},
        {"2:5", "أُوْلَـٰٓئِكَ عَلَىٰ هُدٗى مِّن رَّبِّهِمۡۖ "
                "وَأُوْلَـٰٓئِكَ هُمُ ٱلۡمُفۡلِحُونَ"},
        {"2:6", "إِنَّ ٱلَّذِينَ كَفَرُواْ سَوَآءٌ عَلَيۡهِمۡ "
                "ءَأَنذَرۡتَهُمۡ أَمۡ لَمۡ تُنذِرۡهُمۡ لَا "
                "يُؤۡمِنُونَ"},
        {"2:7", "خَتَمَ ٱللَّهُ عَلَىٰ قُلُوبِهِمۡ وَعَلَىٰ "
                "سَمۡعِهِمۡۖ وَعَلَىٰٓ أَبۡصَٰرِهِمۡ غِشَٰوَةٞۖ "
                "وَلَهُمۡ عَذَابٌ عَظِيمٞ"},
        {"2:10", "فِي قُلُوبِهِم مَّرَضٞ فَزَادَهُمُ ٱللَّهُ "
                 "مَرَضٗاۖ وَلَهُمۡ عَذَابٌ أَلِيمُۢ بِمَا "
                 "كَانُواْ يَكۡذِبُونَ"},
        {"2:11", "وَإِذَا قِيلَ لَهُمۡ لَا تُفۡسِدُواْ فِي "
                 "ٱلۡأَرۡضِ قَالُوٓاْ إِنَّمَا نَحۡنُ "
                 "مُصۡلِحُونَ"},
        {"2:27", "ٱلَّذِينَ يَنقُضُونَ عَهۡدَ ٱللَّهِ مِنۢ "
                 "بَعۡدِ مِيثَٰقِهِۦ وَيَقۡطَعُونَ مَآ أَمَرَ "
                 "ٱللَّهُ بِهِۦٓ أَن يُوصَلَ وَيُفۡسِدُونَ فِي "
                 "ٱلۡأَرۡضِۚ أُوْلَـٰٓئِكَ هُمُ ٱلۡخَٰسِرُونَ"},
        {"3:66", "هَـٰٓأَنتُمۡ هَـٰٓؤُلَآءِ حَٰجَجۡتُمۡ فِيمَا "
                 "لَكُم بِهِۦ عِلۡمٞ فَلِمَ تُحَآجُّونَ فِيمَا "
                 "لَيۡسَ لَكُم بِهِۦ عِلۡمٞۚ وَٱللَّهُ يَعۡلَمُ "
                 "وَأَنتُمۡ لَا تَعۡلَمُونَ"},
        {"10:91", "ءَآلۡـَٰٔنَ وَقَدۡ عَصَيۡتَ قَبۡلُ وَكُنتَ "
                  "مِنَ ٱلۡمُفۡسِدِينَ"},
        {"19:1", "كٓهيعٓصٓ"},
        {"33:10", "إِذۡ جَآءُوكُم مِّن فَوۡقِكُمۡ وَمِنۡ "
                  "أَسۡفَلَ مِنكُمۡ وَإِذۡ زَاغَتِ ٱلۡأَبۡصَٰرُ "
                  "وَبَلَغَتِ ٱلۡقُلُوبُ ٱلۡحَنَاجِرَ "
                  "وَتَظُنُّونَ بِٱللَّهِ ٱلظُّنُونَا۠"},
        {"76:16", "قَوَارِيرَاْ مِن فِضَّةٖ قَدَّرُوهَا "
                  "تَقۡدِيرٗا"},
        {"89:23", "وَجِاْيٓءَ يَوۡمَئِذِۭ بِجَهَنَّمَۚ يَوۡمَئِذٖ "
                  "يَتَذَكَّرُ ٱلۡإِنسَٰنُ وَأَنَّىٰ لَهُ "
                  "ٱلذِّكۡرَىٰ"},
        {"105:4", "تَرۡمِيهِم بِحِجَارَةٖ مِّن سِجِّيلٖ"},
        {"111:1", "تَبَّتۡ يَدَآ أَبِي لَهَبٖ وَتَبَّ"},
        {"112:1", "قُلۡ هُوَ ٱللَّهُ أَحَدٌ"},
        {"112:3", "لَمۡ يَلِدۡ وَلَمۡ يُولَدۡ"},
        {"112:4", "وَلَمۡ يَكُن لَّهُۥ كُفُوًا أَحَدُۢ"},
        {"113:1", "قُلۡ أَعُوذُ بِرَبِّ ٱلۡفَلَقِ"},
        {"2:33 (opening)", "قَالَ يَـٰٓـَٔادَمُ أَنۢبِئۡهُم "
                           "بِأَسۡمَآئِهِمۡۖ فَلَمَّآ أَنۢبَأَهُم "
                           "بِأَسۡمَآئِهِمۡ قَالَ أَلَمۡ أَقُل لَّكُمۡ"},
        {"2:258 (opening)", "أَلَمۡ تَرَ إِلَى ٱلَّذِي حَآجَّ "
                            "إِبۡرَٰهِـۧمَ فِي رَبِّهِۦٓ أَنۡ ءَاتَىٰهُ "
                            "ٱللَّهُ ٱلۡمُلۡكَ إِذۡ قَالَ إِبۡرَٰهِـۧمُ "
                            "رَبِّيَ ٱلَّذِي يُحۡيِۦ وَيُمِيتُ قَالَ أَنَا۠ "
                            "أُحۡيِۦ"},
    };
    return texts.at(key);
}

// The class of the n-th (0-based) occurrence of code point `letter` in word
// `word` (1-based, as the mushaf numbers words) of a classified text.
struct Probe {
    const char *key; // ayah key; "(opening)" marks a run of its first words
    int word;        // 1-based
    char32_t letter; // a letter or a mark of that word
    int occurrence;  // which occurrence of it in the word
    Cls expected;
    const char *what; // the letter and the rule, for the reader
};

Cls classAt(const QStringList &words, const QList<WordClasses> &classes, int word, char32_t letter,
            int occurrence) {
    const QList<uint> cps = words.at(word - 1).toUcs4();
    for (int i = 0, seen = 0; i < cps.size(); ++i)
        if (cps[i] == letter && seen++ == occurrence)
            return Cls(classes.at(word - 1).at(i));
    ADD_FAILURE() << "no such letter in word " << word;
    return Cls::None;
}

Cls probe(const Probe &p) {
    const QString text = QString::fromUtf8(ayahText(p.key));
    const QStringList words = text.split(QLatin1Char(' '));
    const bool whole = !QByteArray(p.key).contains("(opening)");
    return classAt(words, TajweedClassifier::classifyWords(words, whole), p.word, p.letter, p.occurrence);
}

class KnownAyahs : public testing::TestWithParam<Probe> {};

TEST_P(KnownAyahs, LetterHasItsRule) {
    const Probe &p = GetParam();
    EXPECT_EQ(int(probe(p)), int(p.expected)) << p.key << " word " << p.word << ": " << p.what;
}

INSTANTIATE_TEST_SUITE_P(
    EveryClass, KnownAyahs,
    testing::Values(
        Probe{"1:1", 2, U'ٱ', 0, Cls::HamzatWasl, "alef wasla of the name of Allah"},
        Probe{"1:1", 4, U'ل', 0, Cls::LamShamsiyyah, "lam before the doubled ra of al-rahim"},
        Probe{"1:7", 8, U'ا', 0, Cls::None, "alef of wala dropped before the wasl of al-dallin"},
        Probe{"2:6", 3, U'ا', 0, Cls::Silent, "alef after the waw of the plural (round zero)"},
        Probe{"2:5", 1, U'و', 0, Cls::Silent, "waw of ula'ika"},
        Probe{"2:33 (opening)", 10, U'ل', 0, Cls::Silent, "lam of aqul merged into the doubled lam of lakum"},
        Probe{"2:6", 1, U'ن', 0, Cls::Ghunnah, "doubled noon of inna"},
        Probe{"2:6", 1, U'\u0651', 0, Cls::Ghunnah, "its shadda"},
        Probe{"2:11", 9, U'ن', 0, Cls::Ghunnah, "doubled noon of innama"},
        Probe{"2:10", 3, U'م', 0, Cls::Ghunnah, "doubled meem of maradun"},
        Probe{"2:6", 6, U'ن', 0, Cls::Ikhfa, "noon before dhal in a'andhartahum"},
        Probe{"2:10", 3, U'\u065E', 0, Cls::Ikhfa, "open dammatan of maradun before fa"},
        Probe{"105:4", 1, U'م', 1, Cls::IkhfaShafawi, "last meem of tarmihim before ba"},
        Probe{"2:5", 3, U'\u0657', 0, Cls::IdghamGhunnah, "open fathatan of hudan before meem"},
        Probe{"105:4", 2, U'\u0656', 0, Cls::IdghamGhunnah, "open kasratan of bihijaratin before meem"},
        Probe{"2:2", 6, U'\u0657', 0, Cls::IdghamNoGhunnah, "open fathatan of hudan before lam"},
        Probe{"2:5", 4, U'ن', 0, Cls::IdghamNoGhunnah, "noon of min before ra"},
        Probe{"112:4", 2, U'ن', 0, Cls::IdghamNoGhunnah, "noon of yakun before lam"},
        Probe{"2:10", 2, U'م', 0, Cls::IdghamShafawi, "meem of qulubihim before meem"},
        Probe{"2:10", 9, U'\u06E2', 0, Cls::Iqlab, "small meem of alimun before ba"},
        Probe{"2:10", 9, U'\u064F', 0, Cls::Iqlab, "the damma carrying it"},
        Probe{"2:27", 5, U'ن', 0, Cls::Iqlab, "noon of min before ba'di"},
        Probe{"112:3", 2, U'د', 0, Cls::Qalqalah, "dal with sukun of yalid"},
        Probe{"10:91", 2, U'د', 0, Cls::Qalqalah, "dal with sukun of waqad"},
        Probe{"113:1", 4, U'ق', 0, Cls::Qalqalah, "qaf of al-falaq before the stop"},
        Probe{"111:1", 5, U'ب', 0, Cls::Qalqalah, "doubled ba of watabb before the stop"},
        Probe{"112:1", 4, U'د', 0, Cls::Qalqalah, "dal of ahad before the stop"},
        Probe{"1:4", 1, U'\u0670', 0, Cls::MaddNatural, "small alef of maliki"},
        Probe{"1:1", 3, U'\u0670', 0, Cls::MaddNatural, "small alef of al-rahman"},
        Probe{"112:4", 3, U'ۥ', 0, Cls::MaddNatural, "small waw of lahu (silah)"},
        Probe{"2:27", 7, U'ۦ', 0, Cls::MaddNatural, "small ya of mithaqihi (silah)"},
        Probe{"10:91", 1, U'\u0670', 0, Cls::MaddNatural, "small alef after the hamza of al-an"},
        // Plain long vowels are written without a sign and stay uncoloured.
        Probe{"1:7", 6, U'و', 0, Cls::None, "waw of al-maghdubi"},
        Probe{"1:7", 2, U'ي', 0, Cls::None, "ya of alladhina"},
        Probe{"2:2", 5, U'ي', 0, Cls::None, "ya of fihi"},
        Probe{"2:7", 11, U'ا', 0, Cls::None, "alef of 'adhabun"},
        Probe{"2:10", 10, U'ا', 0, Cls::None, "alef of bima"},
        Probe{"2:10", 11, U'ا', 0, Cls::None, "alef of kanu"},
        Probe{"2:10", 11, U'و', 0, Cls::None, "waw of kanu"},
        Probe{"2:6", 4, U'ا', 0, Cls::MaddConnected, "alef before the hamza of sawa'un"},
        Probe{"2:5", 1, U'\u0670', 0, Cls::MaddConnected, "small alef before the hamza of ula'ika"},
        Probe{"89:23", 1, U'ي', 0, Cls::MaddConnected, "ya before the hamza of wa ji'a"},
        Probe{"2:7", 7, U'ى', 0, Cls::MaddSeparated, "alef maksura of wa'ala before absarihim"},
        Probe{"2:11", 8, U'و', 0, Cls::MaddSeparated, "waw of qalu (silent alef after it) before innama"},
        Probe{"111:1", 2, U'ا', 0, Cls::MaddSeparated, "alef of yada before abi"},
        Probe{"3:66", 1, U'\u0670', 0, Cls::MaddSeparated, "ha of attention joined to antum"},
        Probe{"2:33 (opening)", 2, U'\u0670', 0, Cls::MaddSeparated, "ya of calling joined to adamu"},
        Probe{"1:1", 4, U'ي', 0, Cls::MaddSeparated, "ya of al-rahim before the stop"},
        Probe{"1:7", 9, U'ا', 0, Cls::MaddNecessary, "alef before the doubled lam of al-dallin"},
        Probe{"3:66", 9, U'ا', 0, Cls::MaddNecessary, "alef before the doubled jeem of tuhajjuna"},
        Probe{"10:91", 1, U'ا', 0, Cls::MaddNecessary, "alef before the lam with sukun of a'al-an"},
        Probe{"2:1", 1, U'ل', 0, Cls::MaddNecessary, "lam of alif-lam-mim"},
        Probe{"2:1", 1, U'ا', 0, Cls::None, "alif of alif-lam-mim has no madd"},
        Probe{"19:1", 1, U'ه', 0, Cls::None, "ha of kaf-ha-ya-ain-sad: two counts, no sign"},
        Probe{"19:1", 1, U'ع', 0, Cls::MaddNecessary, "ain of kaf-ha-ya-ain-sad"}));

// What changes at the stop that the colouring assumes at every ayah end.
INSTANTIATE_TEST_SUITE_P(
    AyahEnd, KnownAyahs,
    testing::Values(
        Probe{"2:7", 12, U'\u065E', 0, Cls::None, "open dammatan of 'azim: no noon rule before the stop"},
        Probe{"2:7", 12, U'ي', 0, Cls::MaddSeparated, "ya of 'azim lengthened before the stop"},
        Probe{"76:16", 5, U'ا', 0, Cls::None, "alef of a fathatan read long at the stop: no sign"},
        Probe{"76:16", 5, U'ي', 0, Cls::None, "ya of taqdira: the stop falls on the alef after it"},
        Probe{"2:5", 8, U'و', 0, Cls::MaddSeparated, "waw of al-muflihun lengthened before the stop"},
        Probe{"76:16", 1, U'ا', 1, Cls::Silent, "alef of qawarira with a round zero"},
        Probe{"33:10", 16, U'ا', 0, Cls::MaddNatural, "alef of al-zununa read at the stop"},
        Probe{"2:258 (opening)", 21, U'ا', 0, Cls::Silent, "alef of ana dropped when reading on"},
        Probe{"112:4", 5, U'د', 0, Cls::Qalqalah, "dal of ahad before the stop"},
        Probe{"112:4", 5, U'\u06E2', 0, Cls::None, "its iqlab meem: no iqlab at a stop"},
        Probe{"2:11", 6, U'ي', 0, Cls::None, "ya of fi dropped before the wasl of al-ard"},
        Probe{"2:11", 11, U'و', 0, Cls::MaddSeparated, "waw of muslihun before the stop"}));

// A tanween, and a noon sakinah, before a word beginning with each letter.
struct NextLetter {
    char32_t letter;
    Cls rule;
};

class CrossWord : public testing::TestWithParam<NextLetter> {};

TEST_P(CrossWord, TanweenAndNoonTakeTheRuleOfTheNextLetter) {
    const NextLetter &c = GetParam();
    const QString next = QString::fromUcs4(&c.letter, 1) + QChar(0x064E) + QStringLiteral("ا");
    // 'alimun (open or stacked dammatan) and min, as the mushaf writes them before that letter.
    const QString tanween = c.rule == Cls::None ? QStringLiteral("عَلِيمٌ") : QStringLiteral("عَلِيمٞ");
    const QString noon = c.rule == Cls::None ? QStringLiteral("مِنۡ") : QStringLiteral("مِن");
    const auto reading = TajweedClassifier::classifyWords({tanween, next}, false);
    EXPECT_EQ(int(reading[0][6]), int(c.rule)) << "tanween before U+" << std::hex << uint(c.letter);
    const auto noonReading = TajweedClassifier::classifyWords({noon, next}, false);
    EXPECT_EQ(int(noonReading[0][2]), int(c.rule)) << "noon before U+" << std::hex << uint(c.letter);
    // Stopping on the tanween word (an ayah end) cancels every rule.
    EXPECT_EQ(int(TajweedClassifier::classifyWords({tanween}, true)[0][6]), int(Cls::None));
}

INSTANTIATE_TEST_SUITE_P(
    EveryLetter, CrossWord,
    testing::Values(NextLetter{U'ي', Cls::IdghamGhunnah}, NextLetter{U'ن', Cls::IdghamGhunnah},
                    NextLetter{U'م', Cls::IdghamGhunnah}, NextLetter{U'و', Cls::IdghamGhunnah},
                    NextLetter{U'ل', Cls::IdghamNoGhunnah}, NextLetter{U'ر', Cls::IdghamNoGhunnah},
                    NextLetter{U'ب', Cls::Iqlab}, NextLetter{U'ت', Cls::Ikhfa}, NextLetter{U'ث', Cls::Ikhfa},
                    NextLetter{U'ج', Cls::Ikhfa}, NextLetter{U'د', Cls::Ikhfa}, NextLetter{U'ذ', Cls::Ikhfa},
                    NextLetter{U'ز', Cls::Ikhfa}, NextLetter{U'س', Cls::Ikhfa}, NextLetter{U'ش', Cls::Ikhfa},
                    NextLetter{U'ص', Cls::Ikhfa}, NextLetter{U'ض', Cls::Ikhfa}, NextLetter{U'ط', Cls::Ikhfa},
                    NextLetter{U'ظ', Cls::Ikhfa}, NextLetter{U'ف', Cls::Ikhfa}, NextLetter{U'ق', Cls::Ikhfa},
                    NextLetter{U'ك', Cls::Ikhfa}, NextLetter{U'ء', Cls::None}, NextLetter{U'ه', Cls::None},
                    NextLetter{U'ع', Cls::None}, NextLetter{U'ح', Cls::None}, NextLetter{U'غ', Cls::None},
                    NextLetter{U'خ', Cls::None}));

TEST(TajweedClassifier, EveryCodePointGetsOneClassAndSpacesSplitWords) {
    const QString text = QString::fromUtf8(ayahText("2:10"));
    const QList<WordClasses> classes = TajweedClassifier::classifyAyah(text);
    const QStringList words = text.split(QLatin1Char(' '));
    ASSERT_EQ(classes.size(), words.size());
    for (int w = 0; w < words.size(); ++w)
        EXPECT_EQ(classes[w].size(), words[w].toUcs4().size()) << "word " << w + 1;
    // Pause signs stay in the text colour even on a coloured letter (la with a maddah and a pause sign).
    const QList<WordClasses> withPause =
        TajweedClassifier::classifyWords({QString::fromUtf16(u"\u0644\u064E\u0627\u0653\u06DA")}, false);
    EXPECT_NE(withPause[0][2], 0);
    EXPECT_EQ(withPause[0][4], 0);
}

TEST(TajweedClasses, TableIsCompleteAndSurvivesTheDarkPalette) {
    const auto classes = tajweedClasses();
    ASSERT_EQ(classes.size(), 15u);
    for (size_t i = 0; i < classes.size(); ++i) {
        const TajweedClassInfo &c = classes[i];
        EXPECT_EQ(int(c.id), int(i) + 1);
        EXPECT_EQ(tajweedClassInfo(c.id), &c);
        EXPECT_EQ(c.colour >> 24, 0xFFu) << c.key;
        // The dark variant turns a colour white when blue, green and red are all
        // at most 30 and alpha at least 200: no tajweed colour may qualify.
        const bool nearBlack =
            (c.colour & 0xFF) <= 30 && ((c.colour >> 8) & 0xFF) <= 30 && ((c.colour >> 16) & 0xFF) <= 30;
        EXPECT_FALSE(nearBlack) << c.key;
    }
    EXPECT_EQ(tajweedClassInfo(Cls::None), nullptr);
}

TEST(TajweedClassFile, WritesTheClassTableAndKeyedWordLists) {
    const QList<ClassifiedAyah> ayahs{{1, 1, {{0, 1}, {}}}, {2, 286, {{15}}}};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(classFileJson(ayahs), &parseError);
    ASSERT_TRUE(doc.isObject()) << parseError.errorString().toStdString();
    EXPECT_EQ(doc[QLatin1String("1:1")].toArray(), (QJsonArray{QJsonArray{0, 1}, QJsonArray{}}));
    // A one-element list of a list: clang takes QJsonArray{QJsonArray{...}} for a copy.
    EXPECT_EQ(doc[QLatin1String("2:286")].toArray(), (QJsonArray{QJsonValue(QJsonArray{15})}));

    const QJsonArray table = doc[QLatin1String("classes")].toArray();
    ASSERT_EQ(table.size(), 15);
    EXPECT_EQ(table[0][QLatin1String("id")].toInt(), 1);
    EXPECT_EQ(table[0][QLatin1String("key")].toString(), QStringLiteral("hamzat_wasl"));
    EXPECT_EQ(table[0][QLatin1String("colour")].toString(), QStringLiteral("#AAAAAA"));
    EXPECT_EQ(table[14][QLatin1String("colour")].toString(), QStringLiteral("#A1000F"));
}

TEST(TajweedClassFile, CoverageCountsLettersWithTheirMarks) {
    // ghunnah covers noon + shadda + fatha: one letter, not three.
    const QStringList words{QStringLiteral("إِنَّ")};
    Coverage coverage{};
    addCoverage(words, TajweedClassifier::classifyWords(words, false), coverage);
    EXPECT_EQ(coverage[size_t(Cls::Ghunnah)], 1);
    qint64 total = 0;
    for (qint64 n : coverage)
        total += n;
    EXPECT_EQ(total, 1);
}

TEST(TajweedClassFile, SourceErrorsAreReported) {
    QTemporaryDir dir;
    QList<SourceAyah> ayahs;
    QString error;
    EXPECT_FALSE(loadSourceAyahs(dir.filePath(QStringLiteral("missing.json")), ayahs, error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot read")));

    const struct {
        const char *json;
        const char *message;
    } bad[] = {{"{}", "not a JSON list"},
               {"[{\"id\":1}]", "without id or verses"},
               {"[{\"id\":1,\"verses\":[{\"id\":1}]}]", "verse without id or text"}};
    for (const auto &b : bad) {
        QFile f(dir.filePath(QStringLiteral("bad.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b.json);
        f.close();
        EXPECT_FALSE(loadSourceAyahs(f.fileName(), ayahs, error)) << b.json;
        EXPECT_TRUE(error.contains(QLatin1String(b.message))) << error.toStdString();
    }

    QFile good(dir.filePath(QStringLiteral("good.json")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(R"([{"id":112,"verses":[{"id":1,"text":"قُلۡ هُوَ"}]}])");
    good.close();
    ASSERT_TRUE(loadSourceAyahs(good.fileName(), ayahs, error)) << error.toStdString();
    ASSERT_EQ(ayahs.size(), 1);
    EXPECT_EQ(ayahs[0].surah, 112);
    EXPECT_EQ(ayahs[0].text, QStringLiteral("قُلۡ هُوَ"));
}

} // namespace

#include "core/devotions/adhkar.h"
#include "core/hadith/hadith_search.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
TEST(Adhkar, TenCategoriesWithTheirCounts) {
    const QList<QList<int>> counts{{1, 3, 3, 3, 1, 1, 3, 3, 7, 100, 10},
                                   {1, 3, 3, 3, 1, 1, 3, 3, 7, 100},
                                   {1, 3, 1, 1, 1},
                                   {3, 1, 1, 33, 33, 33, 1},
                                   {1, 1},
                                   {1, 1},
                                   {1, 1, 1},
                                   {1, 1, 1},
                                   {1, 1, 1},
                                   {1, 1, 1}};
    const auto &cats = Adhkar::categories();
    ASSERT_EQ(cats.size(), 10);
    int rows = 0;
    for (int c = 0; c < cats.size(); ++c) {
        QList<int> got;
        for (const Dhikr &d : cats[c].items) {
            got << d.count;
            EXPECT_FALSE(d.text.trimmed().isEmpty());
        }
        EXPECT_EQ(got, counts[c]) << cats[c].title.toStdString();
        rows += int(got.size());
    }
    EXPECT_EQ(rows, 49);
    // The Throne Verse opens morning and evening, each with its own note.
    EXPECT_EQ(cats[0].items[0].text, cats[1].items[0].text);
    EXPECT_EQ(cats[0].items[0].note, QStringLiteral("آية الكرسي — من قالها حين يصبح أُجير من الجن حتى يمسي"));
    EXPECT_EQ(cats[1].items[0].note, QStringLiteral("آية الكرسي"));
    // The short surahs separate their verses with the end-of-ayah sign.
    EXPECT_TRUE(cats[0].items[1].text.contains(QChar(0x06DD)));
    // Only the last after-prayer row carries a note.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(cats[3].items[i].note.has_value()) << i;
    EXPECT_EQ(cats[3].items[6].note, QStringLiteral("تمام المائة"));
    EXPECT_EQ(cats[0].items[9].count, 100);
}

TEST(Adhkar, LabelsFollowTheLanguage) {
    EXPECT_EQ(Adhkar::categoryLabel(QStringLiteral("أذكار الكرب والهمّ"), false),
              QStringLiteral("Distress & Worry"));
    EXPECT_EQ(Adhkar::categoryLabel(QStringLiteral("أذكار الكرب والهمّ"), true),
              QStringLiteral("أذكار الكرب والهمّ"));
    // A title the map lacks stays Arabic in English too.
    EXPECT_EQ(Adhkar::categoryLabel(QStringLiteral("أذكار أخرى"), false), QStringLiteral("أذكار أخرى"));
}

TEST(Adhkar, TapCountsDownThenStartsOver) {
    AdhkarCategory cat{QStringLiteral("x"), {{QStringLiteral("a"), 1, {}}, {QStringLiteral("b"), 100, {}}}};
    AdhkarCounter counter(cat);
    EXPECT_EQ(counter.tap(0), Haptic::Heavy);
    EXPECT_EQ(counter.remaining(0), 0);
    EXPECT_EQ(counter.tap(0), Haptic::Light);
    EXPECT_EQ(counter.remaining(0), 1);
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(counter.tap(1), Haptic::Light) << i;
    EXPECT_EQ(counter.tap(1), Haptic::Heavy);
    EXPECT_EQ(counter.remaining(1), 0);
    EXPECT_EQ(counter.tap(5), Haptic::None);
    // A new page starts every row at its count.
    EXPECT_EQ(AdhkarCounter(cat).remaining(1), 100);
}

TEST(Adhkar, ParseDropsBrokenRows) {
    const auto cats = Adhkar::parse(R"({"categories":[{"title":"t","items":[
        {"text":"a","count":2},{"text":"","count":1},{"text":"b","count":0},{"text":"c","count":1.5},
        {"text":"d","count":1e300},{"text":"e","count":1,"note":"n"}]},{"items":[]}]})");
    ASSERT_EQ(cats.size(), 1);
    ASSERT_EQ(cats[0].items.size(), 2);
    EXPECT_EQ(cats[0].items[1].note, QStringLiteral("n"));
    EXPECT_TRUE(Adhkar::parse("not json").isEmpty());
}

TEST(HadithSearch, Normalisation) {
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"الصَّلَاةِ", "الصلاه"}, {" إِبْرَاهِيمُ ", "ابراهيم"}, {"آمَنَ", "امن"}, {"مُؤْمِن", "مومن"},
        {"عَلَى", "علي"},       {"ـسَلامٌ", "سلام"},        {"سُئِلَ", "سيل"}, {"الرَّحْمٰنِ", "الرحمن"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HadithSearch::normalize(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(HadithSearch::Index::tooShort(QStringLiteral("ص")));
    EXPECT_TRUE(HadithSearch::Index::tooShort(QStringLiteral(" صَّ ")));
    EXPECT_FALSE(HadithSearch::Index::tooShort(QStringLiteral("صل")));
}

TEST(HadithSearch, ShareText) {
    const Hadith h{QStringLiteral("النص"), QStringLiteral("رواه مسلم"), QStringLiteral("أبي هريرة"), 1,
                   std::nullopt};
    EXPECT_EQ(HadithSearch::shareText(h),
              QStringLiteral("النص\n— أبي هريرة\nرواه مسلم\n\nمن تطبيق «نورافو»"));
    EXPECT_EQ(HadithSearch::shareSubject(), QStringLiteral("حديث شريف"));
}

TEST(HadithSearch, FindsTextAndCollectionTitles) {
    HadithSearch::Index index;
    // Vowelled "الصَّلَاةِ" in the texts, typed without marks and with ه.
    const auto prayer = index.search(QStringLiteral("الصلاه"));
    ASSERT_FALSE(prayer.isEmpty());
    // A hit has the word in its text or source, or in its collection's title.
    for (const HadithEntry &e : prayer)
        EXPECT_TRUE(HadithSearch::normalize(e.hadith->text + ' ' + e.hadith->source + ' ' + e.collection->title)
                        .contains(QStringLiteral("الصلاه")));
    // Bukhari's spelling (lam, fatha, alef) is found as well as the forty's.
    EXPECT_TRUE(std::any_of(prayer.begin(), prayer.end(), [](const HadithEntry &e) {
        return e.key == QStringLiteral("faith:0");
    }));
    // Spaces around the query change nothing; one letter finds nothing.
    EXPECT_EQ(index.search(QStringLiteral(" الصلاه ")).size(), prayer.size());
    EXPECT_TRUE(index.search(QStringLiteral("ا")).isEmpty());
    // The collection title finds every hadith of the collection, in order.
    const auto forty = index.search(QStringLiteral("الأربعون النووية"));
    ASSERT_EQ(forty.size(), 42);
    EXPECT_EQ(forty.first().key, QStringLiteral("forty:0"));
    EXPECT_EQ(forty.last().key, QStringLiteral("forty:41"));
}
} // namespace

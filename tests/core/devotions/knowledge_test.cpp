#include "core/devotions/knowledge.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QList<KnowledgeItem> topics() {
    return {{QStringLiteral("إبراهيم عليه السلام"), QStringLiteral("Abraham"), {}, {}},
            {QStringLiteral("الصلاة"), QStringLiteral("Prayer"), {}, {}},
            {QStringLiteral("غزوة بدر"), QStringLiteral("Battle of Badr"), {}, {}}};
}

QStringList titles(const QList<KnowledgeItem> &items) {
    QStringList out;
    for (const KnowledgeItem &i : items)
        out << i.en;
    return out;
}

TEST(Knowledge, SearchFoldsArabicAndEnglish) {
    struct Case {
        const char *query;
        QStringList found;
    };
    const Case cases[] = {
        {"ابراهيم", {"Abraham"}},
        {"إبراهيم", {"Abraham"}},
        {"الصلاه", {"Prayer"}},
        {"غَزْوَة", {"Battle of Badr"}},
        {"BADR", {"Battle of Badr"}},
        {"   ", {"Abraham", "Prayer", "Battle of Badr"}},
        {"zzz", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titles(Knowledge::filter(topics(), QString::fromUtf8(c.query))), c.found) << c.query;
}

TEST(Knowledge, CatalogueParsing) {
    const auto cats = Knowledge::parseCatalogue(R"({"categories":[
        {"id":"a","ar":"أ","en":"A","icon":"person","items":[{"ar":"x","en":null,"wiki_ar":"X","wiki_en":1234567}, 3]},
        {"id":"b","ar":"ب","en":"B","icon":"other"}, "junk"]})");
    ASSERT_EQ(cats.size(), 2);
    ASSERT_EQ(cats[0].items.size(), 1);
    EXPECT_EQ(cats[0].items[0].en, QString());
    EXPECT_EQ(cats[0].items[0].wikiEn, QStringLiteral("1234567")); // not "1.23457e+06"
    EXPECT_TRUE(cats[1].items.isEmpty());
    EXPECT_TRUE(Knowledge::parseCatalogue("{").isEmpty());
    EXPECT_TRUE(Knowledge::parseCatalogue("[]").isEmpty());
    EXPECT_FALSE(Knowledge::loadCatalogue().isEmpty());
}

TEST(Knowledge, ArticlesAndLinks) {
    KnowledgeArticles articles;
    QTemporaryDir dir;
    QFile f(dir.filePath("articles.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"ar":{"غزوة بدر":"نص","فارغ":"   "},"en":{"Other":"text"}})");
    f.close();
    articles.path = f.fileName();
    articles.ensureLoaded();
    EXPECT_TRUE(articles.isLoaded());
    const KnowledgeItem badr{QStringLiteral("غزوة بدر"), QStringLiteral("Badr"), QStringLiteral("غزوة بدر"),
                             QStringLiteral("Battle of Badr")};
    EXPECT_EQ(articles.textFor(badr, true), QStringLiteral("نص"));
    // English has no entry for it: the links are shown, though Arabic has one.
    EXPECT_FALSE(articles.textFor(badr, false));
    EXPECT_FALSE(articles.textFor({{}, {}, QStringLiteral("فارغ"), {}}, true));
    // A missing file counts as loaded and is not tried again.
    KnowledgeArticles missing;
    missing.path = dir.filePath("none.json");
    missing.ensureLoaded();
    EXPECT_TRUE(missing.isLoaded());
    EXPECT_FALSE(missing.textFor(badr, true));

    EXPECT_EQ(Knowledge::articleUrl(badr, "en")->toString(QUrl::FullyEncoded),
              QStringLiteral("https://en.wikipedia.org/wiki/Battle%20of%20Badr"));
    EXPECT_EQ(Knowledge::articleUrl(badr, "ar")->host(), QStringLiteral("ar.wikipedia.org"));
    EXPECT_FALSE(Knowledge::articleUrl({QStringLiteral("x"), {}, {}, {}}, "ar"));
}
} // namespace

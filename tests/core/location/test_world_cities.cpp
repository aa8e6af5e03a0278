#include "core/location/world_cities.h"

#include "core/location/gulf_places.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The built-in table, read once for every test here.
const WorldCityTable &table() {
    static const WorldCityTablePtr t = WorldCityTable::load().result();
    if (!t)
        throw std::runtime_error("the built-in city table did not load");
    return *t;
}

struct QueryCase {
    const char *query;
    const char *firstName; // nullptr: no result
    const char *firstCountry;
};

class WorldCitySearch : public testing::TestWithParam<QueryCase> {};

TEST_P(WorldCitySearch, FirstResult) {
    const QueryCase &c = GetParam();
    const QList<WorldCity> found = table().search(QString::fromUtf8(c.query));
    if (!c.firstName) {
        EXPECT_TRUE(found.isEmpty()) << found.first().name.toStdString();
        return;
    }
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.first().name.toStdString(), c.firstName);
    EXPECT_EQ(found.first().countryCode.toStdString(), c.firstCountry);
    EXPECT_LE(found.size(), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, WorldCitySearch,
    testing::Values(QueryCase{"Cairo", "Cairo", "EG"}, QueryCase{"القاهرة", "Cairo", "EG"},
                    QueryCase{"قاهرة", "Cairo", "EG"},            // without the article
                    QueryCase{"new york", "New York City", "US"}, // start of the name
                    QueryCase{"  LONDON ", "London", "GB"},       // larger of two Londons
                    QueryCase{"Jakarta", "Jakarta", "ID"},
                    QueryCase{"jakrta", "Jakarta", "ID"},      // a letter missing
                    QueryCase{"Lodnon", "London", "GB"},       // two letters swapped
                    QueryCase{"Sao Paulo", "São Paulo", "BR"}, // marks ignored
                    QueryCase{"مَكَّة", "Mecca", "SA"},           // vowel marks ignored
                    QueryCase{"Makkah", "Mecca", "SA"},        // an alternate name
                    QueryCase{"اسطنبول", "Istanbul", "TR"},    // alef with or without hamza
                    // seats of government listed without a population
                    QueryCase{"Liuzhou", "Liuzhou", "CN"}, QueryCase{"Cilacap", "Cilacap", "ID"},
                    // local and former names from other languages
                    QueryCase{"København", "Copenhagen", "DK"}, QueryCase{"Mysuru", "Mysore", "IN"},
                    // big cities only the library's table lists, or lists with a population
                    QueryCase{"Yongzhou", "Yongzhou", "CN"}, QueryCase{"Luzhou", "Luzhou", "CN"},
                    // a seat of unknown size at the heart of a big city
                    QueryCase{"Xiaoxita", "Xiaoxita", "CN"},
                    // a word more before or after the name
                    QueryCase{"Naga City", "Naga", "PH"}, QueryCase{"Kaifeng Chengguanzhen", "Kaifeng", "CN"},
                    QueryCase{"", nullptr, nullptr}, QueryCase{"   ", nullptr, nullptr},
                    QueryCase{"Qwzxv Qwzxv", nullptr, nullptr}));

TEST(WorldCities, TableHoldsTheWorldAndTheBuiltInCitiesKeepTheirNames) {
    const WorldCityTable &t = table();
    EXPECT_GT(t.size(), 47000);
    EXPECT_LT(t.size(), 52000);
    for (const PlacedCity &p : placedCities()) {
        SCOPED_TRACE(p.city.englishName.toStdString());
        const QList<WorldCity> found = t.search(p.city.englishName, 20);
        ASSERT_FALSE(found.isEmpty());
        // The table's own row: same names, and the position the built-in table has.
        const auto row = std::find_if(found.cbegin(), found.cend(), [&](const WorldCity &c) {
            return c.name == p.city.englishName && c.arabicName == p.city.arabicName;
        });
        ASSERT_NE(row, found.cend());
        EXPECT_NEAR(row->latitude, p.latitude, 1e-5);
        EXPECT_NEAR(row->longitude, p.longitude, 1e-5);
    }
    for (qsizetype i = 0; i < t.size(); ++i) {
        const WorldCity &c = t.at(i);
        ASSERT_TRUE(QTimeZone(c.timeZone.toUtf8()).isValid())
            << c.name.toStdString() << " " << c.timeZone.toStdString();
        if (i > 0)
            ASSERT_LE(c.population, t.at(i - 1).population);
    }
}

TEST(WorldCities, CairoRowAndCountryNames) {
    const WorldCity cairo = table().search(QStringLiteral("Cairo")).first();
    EXPECT_EQ(cairo.arabicName, QStringLiteral("القاهرة"));
    EXPECT_EQ(cairo.timeZone, QStringLiteral("Africa/Cairo"));
    EXPECT_NEAR(cairo.latitude, 30.06, 0.01);
    EXPECT_NEAR(cairo.longitude, 31.25, 0.01);
    EXPECT_GT(cairo.population, 5000000);
    EXPECT_EQ(cairo.displayName(QStringLiteral("ar")), QStringLiteral("القاهرة"));
    EXPECT_EQ(cairo.displayName(QStringLiteral("en")), QStringLiteral("Cairo"));
    // The built-in country table wins; other countries come from the data.
    EXPECT_EQ(table().countryName(QStringLiteral("EG"), QStringLiteral("ar")), QStringLiteral("مصر"));
    EXPECT_EQ(table().countryName(QStringLiteral("SA"), QStringLiteral("ar")), QStringLiteral("السعودية"));
    EXPECT_EQ(table().countryName(QStringLiteral("GB"), QStringLiteral("en")),
              QStringLiteral("United Kingdom"));
    EXPECT_EQ(table().countryName(QStringLiteral("GB"), QStringLiteral("ar")),
              QStringLiteral("المملكة المتحدة"));
    EXPECT_EQ(table().countryName(QStringLiteral("ZZ"), QStringLiteral("en")), QStringLiteral("ZZ"));
}

TEST(WorldCities, RanksWholeNamesThenStartsThenWordsThenNearMisses) {
    const QByteArray text = "C\tXA\t\tXland\n"
                            "1\tParisville\t\t\tXA\t1\t1\t900\tUTC\n" // starts with the query, larger
                            "2\tNew Paris\t\t\tXA\t2\t2\t800\tUTC\n"  // a word starts with it
                            "3\tParis\t\t\tXA\t3\t3\t100\tUTC\n"      // the whole name, smallest
                            "4\tParos\t\t\tXA\t4\t4\t50\tUTC\n";      // one letter off
    QString error;
    const WorldCityTablePtr t = WorldCityTable::parseText(text, &error);
    ASSERT_TRUE(t) << error.toStdString();
    QStringList names;
    for (const WorldCity &c : t->search(QStringLiteral("paris")))
        names << c.name;
    EXPECT_EQ(names, (QStringList{"Paris", "Parisville", "New Paris", "Paros"}));
    EXPECT_EQ(t->search(QStringLiteral("paris"), 2).size(), 2);
    // Short queries find no near misses.
    EXPECT_TRUE(t->search(QStringLiteral("pxr")).isEmpty());
}

// A query with one word the name lacks, first or last, finds the name after
// every closer match.
TEST(WorldCities, AWordMoreInTheQueryFindsTheNameLast) {
    const QByteArray text = "1\tHyderabad\t\t\tXA\t1\t1\t900\tUTC\n"
                            "2\tZarqa\t\t\tXA\t2\t2\t800\tUTC\n"
                            "3\tNaga\t\t\tXA\t3\t3\t700\tUTC\n"
                            "4\tNaga City\t\t\tXA\t4\t4\t10\tUTC\n"
                            "5\tNaga Citx\t\t\tXA\t5\t5\t5\tUTC\n";
    QString error;
    const WorldCityTablePtr t = WorldCityTable::parseText(text, &error);
    ASSERT_TRUE(t) << error.toStdString();
    const std::pair<const char *, QStringList> cases[] = {
        {"Hyderabad City", {"Hyderabad"}},
        {"Az Zarqa", {"Zarqa"}},
        {"Naga City", {"Naga City", "Naga Citx", "Naga"}},
        {"Old Naga Town", {}}, // two words more
    };
    for (const auto &[query, expected] : cases) {
        QStringList names;
        for (const WorldCity &c : t->search(QString::fromUtf8(query)))
            names << c.name;
        EXPECT_EQ(names, expected) << query;
    }
}

TEST(WorldCities, DamagedTablesAreRefused) {
    QString error;
    EXPECT_FALSE(WorldCityTable::parse("not gzip", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WorldCityTable::parseText("1\tX\t\t\tXA\tnorth\t1\t5\tUTC\n", &error));
    EXPECT_EQ(error, QStringLiteral("bad record on line 1"));
    EXPECT_FALSE(WorldCityTable::parseText("1\tX\t\t\tXA\t91\t1\t5\tUTC\n", &error));
    // A position that is not a number.
    for (const char *lat : {"nan", "inf", "-inf"}) {
        const QByteArray row = QByteArray("1\tX\t\t\tXA\t") + lat + "\t1\t5\tUTC\n";
        EXPECT_FALSE(WorldCityTable::parseText(row, &error)) << lat;
        EXPECT_FALSE(WorldCityTable::parseText("1\tX\t\t\tXA\t1\t" + QByteArray(lat) + "\t5\tUTC\n", &error))
            << lat;
    }
    EXPECT_FALSE(WorldCityTable::parseText("C\tXA\t\tXland\n", &error));
    EXPECT_EQ(error, QStringLiteral("no cities"));
}

TEST(WorldCities, FoldIgnoresCaseMarksAndLetterForms) {
    const std::pair<const char *, const char *> same[] = {{"São Paulo", "sao paulo"},
                                                          {"ZÜRICH", "zurich"},
                                                          {"Ta’if", "taif"},
                                                          {"Kraków", "krakow"},
                                                          {"Łódź", "lodz"},
                                                          {"Straße", "strasse"},
                                                          {"إسطنبول", "اسطنبول"},
                                                          {"مكّة المُكرّمة", "مكه المكرمه"},
                                                          {"أبوظبي", "ابوظبي"},
                                                          {"\u200eطريف", "طريف"},
                                                          {"  Abu   Dhabi - City ", "abu dhabi city"}};
    for (const auto &[a, b] : same)
        EXPECT_EQ(foldForSearch(QString::fromUtf8(a)).toStdString(),
                  foldForSearch(QString::fromUtf8(b)).toStdString())
            << a;
    EXPECT_EQ(foldForSearch(u"  Abu   Dhabi - City "), QStringLiteral("abu dhabi city"));
}

} // namespace

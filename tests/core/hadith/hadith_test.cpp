#include "core/hadith/hadith_favorites.h"
#include "core/hadith/hadith_library.h"
#include "keyed_list.h"
#include "preference_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
class HadithFavoritesTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    HadithFavorites favorites{&prefs};
    int notified = 0;
    void SetUp() override {
        QObject::connect(&favorites, &HadithFavorites::changed, [this] { ++notified; });
    }
};

TEST_F(HadithFavoritesTest, LoadReadsStringKeysOnce) {
    struct Case {
        std::optional<QString> stored;
        QStringList ids;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {R"({"a":1})", {}},
        {"broken", {}},
        {R"(["virtues:3", 7, null, "old:99", "virtues:3", "forty:0"])", {"forty:0", "old:99", "virtues:3"}},
    };
    for (const Case &c : cases) {
        if (c.stored)
            prefs.setString(HadithFavorites::kKey, *c.stored);
        notified = 0;
        favorites.reloadFromSync();
        EXPECT_TRUE(favorites.isLoaded());
        EXPECT_EQ(favorites.ids(), c.ids) << c.stored.value_or("absent").toStdString();
        EXPECT_EQ(favorites.count(), c.ids.size());
        EXPECT_EQ(notified, 1);
        favorites.load(); // once per loaded state
        EXPECT_EQ(notified, 1);
    }
}

// An older build kept the whole set under one key: it is read after the
// move into one key a hadith, a toggle then writes its hadith alone, and sync
// still gets the whole set as a JSON array text.
TEST_F(HadithFavoritesTest, AnOlderBuildsSetIsMovedAndAToggleWritesItsHadithAlone) {
    prefs.setString(HadithFavorites::kKey, R"(["prayer:7","faith:0","forty:12"])");
    favorites.load();
    EXPECT_EQ(favorites.ids(), QStringList({"faith:0", "forty:12", "prayer:7"}));
    EXPECT_FALSE(prefs.contains(HadithFavorites::kKey));
    QStringList written;
    QObject::connect(&prefs, &PreferenceStore::valueChanged, [&](const QString &key) { written << key; });
    EXPECT_TRUE(favorites.toggle("virtues:3"));
    EXPECT_TRUE(favorites.toggle("prayer:7"));
    EXPECT_EQ(written, QStringList({"hadith_favorite:virtues:3", "hadith_favorite:prayer:7"}));
    EXPECT_TRUE(favorites.isSaved("virtues:3"));
    EXPECT_FALSE(favorites.isSaved("prayer:7"));
    EXPECT_EQ(notified, 3);
    const KeyedList::Form travels{
        HadithFavorites::kKey, "hadith_favorite:", KeyedList::Whole::JsonArray, false, {}};
    EXPECT_EQ(KeyedList::whole(prefs, travels), QVariant(QString(R"(["faith:0","forty:12","virtues:3"])")));

    // A set another writer changed is read again.
    prefs.setString(HadithFavorites::kKey, R"(["old:99"])");
    favorites.reloadFromSync();
    EXPECT_TRUE(favorites.isSaved("old:99"));
    EXPECT_TRUE(favorites.isSaved("faith:0"));

    // A stored set that cannot be read is kept aside at the first toggle, not overwritten.
    prefs.setString(HadithFavorites::kKey, "broken");
    favorites.reloadFromSync();
    EXPECT_TRUE(favorites.toggle("forty:1"));
    EXPECT_EQ(prefs.getString("hadith_favorites_backup"), QString("broken"));
    EXPECT_FALSE(prefs.contains(HadithFavorites::kKey));
    EXPECT_TRUE(favorites.isSaved("forty:1"));
}

TEST(HadithFavoritesFailure, FailedWriteUndoesTheToggle) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferenceStore broken(dir.filePath("not-a-folder/prefs.sqlite"));
    ASSERT_FALSE(broken.isOpen());
    HadithFavorites favorites(&broken);
    favorites.load();
    int notified = 0;
    QObject::connect(&favorites, &HadithFavorites::changed, [&] { ++notified; });
    EXPECT_FALSE(favorites.toggle("forty:1"));
    EXPECT_FALSE(favorites.isSaved("forty:1"));
    EXPECT_EQ(notified, 1);
}

TEST(HadithLibrary, KeysCountsAndTheHadithOfTheDay) {
    const QList<HadithCollection> builtIn = HadithLibrary::collections();
    QStringList ids;
    for (const auto &c : builtIn)
        ids << c.id;
    EXPECT_EQ(ids,
              QStringList({"forty", "faith", "prayer", "akhlaq", "dhikr", "mercy", "patience", "virtues"}));

    // Placeholder records of the real sizes; the texts come with the data.
    const int sizes[] = {42, 8, 8, 10, 10, 10, 8, 10};
    QList<HadithCollection> table = builtIn;
    for (int c = 0; c < table.size(); ++c) {
        table[c].hadiths.clear();
        for (int i = 0; i < sizes[c]; ++i)
            table[c].hadiths.append(
                {QString("t%1").arg(i), "s", "n", c == 0 ? std::optional<int>(i + 1) : std::nullopt, {}});
    }
    HadithLibrary::setCollections(table);
    const auto &entries = HadithLibrary::allHadithEntries();
    ASSERT_EQ(entries.size(), 106);
    EXPECT_EQ(HadithLibrary::totalHadithCount(), 106);
    EXPECT_EQ(entries[0].key, "forty:0");
    EXPECT_EQ(entries[41].key, "forty:41");
    EXPECT_EQ(entries[42].key, "faith:0");
    EXPECT_EQ(entries[105].key, "virtues:9");
    EXPECT_EQ(entries[42].collection->title, "الإيمان والتوحيد");

    const QTimeZone berlin("Europe/Berlin");
    struct Case {
        QDateTime at;
        QString key;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0), berlin), "forty:0"},
        {QDateTime(QDate(2026, 2, 12), QTime(23, 59), berlin), "faith:0"},
        {QDateTime(QDate(2028, 12, 31), QTime(12, 0), berlin), "faith:5"},
        // Just after the spring clock change: still the day's own entry.
        {QDateTime(QDate(2026, 4, 16), QTime(0, 30), berlin), "virtues:9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HadithLibrary::dailyEntry(c.at)->key, c.key) << c.at.toString(Qt::ISODate).toStdString();
    HadithLibrary::setCollections(builtIn);
    HadithLibrary::setCollections({});
    EXPECT_EQ(HadithLibrary::dailyEntry(QDateTime::currentDateTime()), std::nullopt);
    HadithLibrary::setCollections(builtIn);
}

// The bundled texts: the forty (42) numbered in order and the seven thematic
// collections at their sizes, each hadith with its text, narrator and source;
// the hadith shared by "prayer" and "virtues" is identical in both.
TEST(HadithLibrary, BundledTexts) {
    const QList<HadithCollection> &cols = HadithLibrary::collections();
    ASSERT_EQ(cols.size(), 8);
    const int sizes[] = {42, 8, 8, 10, 10, 10, 8, 10};
    for (int c = 0; c < cols.size(); ++c) {
        ASSERT_EQ(cols[c].hadiths.size(), sizes[c]) << cols[c].id.toStdString();
        for (int i = 0; i < cols[c].hadiths.size(); ++i) {
            const Hadith &h = cols[c].hadiths[i];
            EXPECT_EQ(h.number, c == 0 ? std::optional<int>(i + 1) : std::nullopt);
            EXPECT_FALSE(h.text.isEmpty());
            EXPECT_FALSE(h.narrator.isEmpty());
            EXPECT_TRUE(h.text.contains(h.narrator)) << cols[c].id.toStdString() << i;
            EXPECT_FALSE(h.source.isEmpty());
            EXPECT_FALSE(h.text.contains(QStringLiteral("<br>")));
            EXPECT_FALSE(h.text.contains(QStringLiteral("  ")));
            // Only the one gloss the prayer collection carries.
            EXPECT_EQ(h.note.has_value(), c == 2 && i == 1);
        }
    }
    EXPECT_TRUE(cols[0].hadiths[0].text.contains(QStringLiteral("إنَّمَا الْأَعْمَالُ بِالنِّيَّاتِ")));
    EXPECT_EQ(cols[0].hadiths[1].source, QStringLiteral("[رَوَاهُ مُسْلِمٌ]"));
    EXPECT_EQ(cols[2].hadiths[1].note, QStringLiteral("البَرْدان: صلاتا الفجر والعصر."));
    EXPECT_TRUE(cols[2].hadiths[1].text.contains(QStringLiteral("الْبَرْدَيْنِ")));
    const Hadith &shared = cols[2].hadiths[7], &again = cols[7].hadiths[3];
    EXPECT_EQ(shared.text, again.text);
    EXPECT_EQ(shared.source, again.source);
    EXPECT_EQ(shared.narrator, again.narrator);
    EXPECT_EQ(HadithLibrary::totalHadithCount(), 106);
}
} // namespace

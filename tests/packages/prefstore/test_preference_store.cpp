#include "preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {
struct StoreDir {
    QTemporaryDir dir;
    QString file() const { return dir.filePath("prefs.sqlite"); }
};
} // namespace

TEST(PreferenceStore, ValuesKeepTheirTypeAcrossReopen) {
    StoreDir d;
    {
        PreferenceStore s(d.file());
        ASSERT_TRUE(s.isOpen());
        EXPECT_TRUE(s.setBool("b", true));
        EXPECT_TRUE(s.setInt("i", 9007199254740993LL)); // beyond double precision
        EXPECT_TRUE(s.setDouble("d", 1.25));
        EXPECT_TRUE(s.setString("s", QStringLiteral("سلام")));
        EXPECT_TRUE(s.setStringList("l", {"a", "", "ب"}));
    }
    PreferenceStore s(d.file());
    EXPECT_EQ(s.getBool("b"), true);
    EXPECT_EQ(s.getInt("i"), 9007199254740993LL);
    EXPECT_EQ(s.getDouble("d"), 1.25);
    EXPECT_EQ(s.getString("s"), QStringLiteral("سلام"));
    EXPECT_EQ(s.getStringList("l"), (QStringList{"a", "", "ب"}));
    // A typed read of another type is absent, not converted.
    EXPECT_FALSE(s.getInt("b").has_value());
    EXPECT_FALSE(s.getString("i").has_value());
    EXPECT_EQ(s.typeOf("d"), PreferenceStore::Type::Double);
}

TEST(PreferenceStore, NonFiniteDoublesAreRefused) {
    StoreDir d;
    PreferenceStore s(d.file());
    EXPECT_TRUE(s.setDouble("x", 2.0));
    EXPECT_FALSE(s.setDouble("x", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(s.setDouble("x", std::numeric_limits<double>::infinity()));
    EXPECT_EQ(s.getDouble("x"), 2.0);
}

TEST(PreferenceStore, RemoveAndClear) {
    StoreDir d;
    {
        PreferenceStore s(d.file());
        s.setInt("a", 1);
        s.setInt("b", 2);
        EXPECT_TRUE(s.remove("a"));
        EXPECT_FALSE(s.contains("a"));
    }
    {
        PreferenceStore s(d.file());
        EXPECT_EQ(s.keys(), QStringList{"b"});
        EXPECT_TRUE(s.clear());
    }
    PreferenceStore s(d.file());
    EXPECT_TRUE(s.keys().isEmpty());
}

TEST(PreferenceStore, DamagedFileIsMovedAsideAndStoreStartsEmpty) {
    StoreDir d;
    {
        QFile f(d.file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x5a'));
    }
    PreferenceStore s(d.file());
    EXPECT_TRUE(s.isOpen());
    EXPECT_TRUE(s.keys().isEmpty());
    ASSERT_FALSE(s.movedAsideTo().isEmpty());
    QFile moved(s.movedAsideTo());
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray(8192, '\x5a'));
    EXPECT_TRUE(s.setBool("fresh", true));
}

TEST(PreferenceStore, WrittenValueIsOnDiskBeforeTheStoreCloses) {
    // Simulates a crash: a second connection reads what the first wrote
    // without the first one ever closing.
    StoreDir d;
    PreferenceStore writer(d.file());
    ASSERT_TRUE(writer.setString("k", "v"));
    PreferenceStore reader(d.file());
    EXPECT_EQ(reader.getString("k"), QStringLiteral("v"));
}

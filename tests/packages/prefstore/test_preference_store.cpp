#include "preference_store.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
// Every file in the folder (the store must never move an intact file aside).
QStringList filesIn(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void setHeaderByte(const QString &file, int at, char value) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(&value, 1), 1);
}
} // namespace

TEST(PreferenceStore, StoreThatCannotBeWrittenOpensReadOnlyWithItsValues) {
    struct Case {
        const char *name;
        std::function<void(const StoreDir &)> lockDown;
        std::function<void(const StoreDir &)> undo;
        bool needsUnprivileged; // root writes whatever the permissions say
    } cases[] = {
        {"header forbids writing", [](const StoreDir &d) { setHeaderByte(d.file(), 18, 3); },
         [](const StoreDir &d) { setHeaderByte(d.file(), 18, 2); }, false},
        {"read-only file",
         [](const StoreDir &d) { QFile::setPermissions(d.file(), QFile::ReadOwner | QFile::ReadUser); },
         [](const StoreDir &d) { QFile::setPermissions(d.file(), QFile::ReadOwner | QFile::WriteOwner); }, true},
        {"read-only folder",
         [](const StoreDir &d) {
             QFile::setPermissions(d.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
         },
         [](const StoreDir &d) {
             QFile::setPermissions(d.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUnprivileged && geteuid() == 0) {
            std::cout << "skipped as root: " << c.name << '\n';
            continue;
        }
        StoreDir d;
        {
            PreferenceStore s(d.file());
            ASSERT_TRUE(s.setString("app_locale", "en"));
            ASSERT_TRUE(s.setBool("onboarding_done", true));
        }
        c.lockDown(d);
        const QStringList before = filesIn(d.dir.path());
        {
            PreferenceStore s(d.file());
            EXPECT_TRUE(s.isOpen());
            EXPECT_TRUE(s.isReadOnly());
            EXPECT_TRUE(s.movedAsideTo().isEmpty());
            EXPECT_EQ(s.getString("app_locale"), QStringLiteral("en"));
            EXPECT_EQ(s.getBool("onboarding_done"), true);
            // Refused, and said so; memory keeps what the file holds.
            EXPECT_FALSE(s.setString("app_locale", "ar"));
            EXPECT_FALSE(s.remove("onboarding_done"));
            EXPECT_FALSE(s.clear());
            EXPECT_EQ(s.getString("app_locale"), QStringLiteral("en"));
            EXPECT_EQ(s.takeNotices(), QList<PreferenceStore::Notice>{PreferenceStore::Notice::ReadOnly});
            EXPECT_TRUE(s.takeNotices().isEmpty()); // told once
        }
        for (const QString &f : filesIn(d.dir.path()))
            EXPECT_FALSE(f.contains("damaged")) << f.toStdString();
        EXPECT_TRUE(filesIn(d.dir.path()).contains("prefs.sqlite")) << before.join(' ').toStdString();
        c.undo(d);
        PreferenceStore again(d.file());
        EXPECT_FALSE(again.isReadOnly());
        EXPECT_EQ(again.getString("app_locale"), QStringLiteral("en"));
        EXPECT_TRUE(again.takeNotices().isEmpty());
    }
}

// A database whose prefs table has other columns is not damaged and not a
// read-only file: it is left exactly as it was, and the notice says why.
TEST(PreferenceStore, TableWithOtherColumnsIsLeftAsItIsAndNamedSo) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable file" : "header forbids writing");
        StoreDir d;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            db.setDatabaseName(d.file());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("CREATE TABLE prefs (name TEXT, setting TEXT)"));
            ASSERT_TRUE(q.exec("INSERT INTO prefs VALUES ('app_locale', 'en')"));
            db.close();
        }
        QSqlDatabase::removeDatabase("foreign");
        if (!writable)
            setHeaderByte(d.file(), 18, 3);
        QFile f(d.file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        {
            PreferenceStore s(d.file());
            EXPECT_TRUE(s.isReadOnly());
            EXPECT_TRUE(s.keys().isEmpty());
            EXPECT_FALSE(s.setString("app_locale", "ar"));
            EXPECT_EQ(s.foreignColumns(), (QStringList{"name", "setting"}));
            EXPECT_EQ(s.takeNotices(), QList<PreferenceStore::Notice>{PreferenceStore::Notice::Unrecognised});
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_EQ(filesIn(d.dir.path()), QStringList{"prefs.sqlite"});
    }
}

// Settings hold personal data: the store and its log files are for their
// owner only, also a store an older version left readable by everyone.
TEST(PreferenceStore, FilesAreTheOwnersOnly) {
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    const mode_t saved = ::umask(022);
    StoreDir d;
    {
        PreferenceStore s(d.file());
        ASSERT_TRUE(s.setString("auth_user_email", "me@example.org"));
        for (const QString &f : filesIn(d.dir.path()))
            EXPECT_EQ(QFileInfo(d.dir.filePath(f)).permissions(), ownerOnly) << f.toStdString();
        EXPECT_TRUE(filesIn(d.dir.path()).contains("prefs.sqlite-wal"));
    }
    QFile::setPermissions(d.file(), ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    {
        PreferenceStore s(d.file());
        EXPECT_EQ(s.getString("auth_user_email"), QStringLiteral("me@example.org"));
        EXPECT_EQ(QFileInfo(d.file()).permissions(), ownerOnly);
    }
    ::umask(saved);
}

TEST(PreferenceStore, DamagedStoreMovedAsideIsANoticeOnce) {
    StoreDir d;
    {
        QFile f(d.file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x01'));
    }
    PreferenceStore s(d.file());
    EXPECT_FALSE(s.isReadOnly());
    EXPECT_EQ(s.takeNotices(), QList<PreferenceStore::Notice>{PreferenceStore::Notice::MovedAside});
    EXPECT_TRUE(s.takeNotices().isEmpty());
}

// The disk fills: writes fail, the values in memory stay as stored, the
// user is told once, and the store writes again once there is room.
TEST(PreferenceStore, WritesOnAFullDiskFailAndAreANoticeOnce) {
    StoreDir d;
    {
        PreferenceStore s(d.file());
        ASSERT_TRUE(s.setString("kept", "yes"));
        ASSERT_TRUE(s.setString("bookmarks", "old"));
        int told = 0;
        QObject::connect(&s, &PreferenceStore::noticeAdded, [&] { ++told; });
        {
            // The log cannot grow: every new write has no room.
            const FileSizeLimit full(QFileInfo(d.file() + "-wal").size());
            ASSERT_TRUE(full.active());
            EXPECT_FALSE(s.setString("bookmarks", QString(200000, 'x')));
            EXPECT_FALSE(s.setInt("new_key", 1));
            EXPECT_FALSE(s.remove("kept"));
        }
        EXPECT_EQ(s.getString("bookmarks"), QStringLiteral("old"));
        EXPECT_FALSE(s.contains("new_key"));
        EXPECT_TRUE(s.contains("kept"));
        EXPECT_FALSE(s.isReadOnly());
        EXPECT_EQ(told, 1);
        EXPECT_EQ(s.takeNotices(), QList<PreferenceStore::Notice>{PreferenceStore::Notice::WriteFailed});
        EXPECT_TRUE(s.takeNotices().isEmpty());
        // Room again: writes go through.
        EXPECT_TRUE(s.setString("after", "ok"));
    }
    PreferenceStore again(d.file());
    EXPECT_EQ(again.getString("bookmarks"), QStringLiteral("old"));
    EXPECT_EQ(again.getString("kept"), QStringLiteral("yes"));
    EXPECT_EQ(again.getString("after"), QStringLiteral("ok"));
    EXPECT_TRUE(again.takeNotices().isEmpty());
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

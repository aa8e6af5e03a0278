#include "core/app/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
constexpr QFile::Permissions kOwnerRw =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions kOwnerDir = kOwnerRw | QFile::ExeOwner | QFile::ExeUser;
constexpr QFile::Permissions kEveryone =
    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
} // namespace

// After start-up's call, whatever the application writes (a plain file, a
// whole-file write, a new folder) is closed to other users, and so are its
// folders from earlier runs.
TEST(PrivateFiles, EverythingWrittenAfterwardsIsTheOwnersOnly) {
    const mode_t saved = ::umask(022);
    QTemporaryDir root;
    const QString data = root.filePath("share/Nuravo"), config = root.filePath("config/Nuravo");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::setPermissions(data, kOwnerDir | kEveryone));

    PrivateFiles::restrictToOwner({data, config});
    EXPECT_EQ(QFileInfo(data).permissions(), kOwnerDir);
    EXPECT_EQ(QFileInfo(config).permissions(), kOwnerDir);

    QFile plain(QDir(data).filePath("dua_journal.json"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("{}");
    plain.close();
    QSaveFile whole(QDir(config).filePath("audio_sources.json"));
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    whole.write("{}");
    ASSERT_TRUE(whole.commit());
    const QString folder = QDir(data).filePath("recordings/saved");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::umask(saved);

    EXPECT_EQ(QFileInfo(plain.fileName()).permissions(), kOwnerRw);
    EXPECT_EQ(QFileInfo(whole.fileName()).permissions(), kOwnerRw);
    EXPECT_EQ(QFileInfo(folder).permissions(), kOwnerDir);
    EXPECT_EQ(QFileInfo(QDir(data).filePath("recordings")).permissions(), kOwnerDir);
}

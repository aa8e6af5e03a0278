#include "core/app/private_files.h"
#include "whole_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
constexpr QFile::Permissions kOwnerRw =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions kOwnerDir = kOwnerRw | QFile::ExeOwner | QFile::ExeUser;
constexpr QFile::Permissions kEveryone =
    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions kReadable = kOwnerRw | QFile::ReadGroup | QFile::ReadOther;
} // namespace

// After start-up's call the application's folders are closed to other users,
// and what it writes there whole is its owner's only; the umask stays the
// user's, so an export and the programs it starts keep the user's modes.
TEST(PrivateFiles, OwnFilesAreTheOwnersOnlyAndTheUmaskStaysTheUsers) {
    const mode_t saved = ::umask(022);
    QTemporaryDir root;
    const QString data = root.filePath("share/Nuravo"), config = root.filePath("config/Nuravo");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::setPermissions(data, kOwnerDir | kEveryone));

    PrivateFiles::restrictToOwner({data, config});
    const mode_t after = ::umask(022);
    EXPECT_EQ(after, mode_t(022));
    EXPECT_EQ(QFileInfo(data).permissions(), kOwnerDir);
    EXPECT_EQ(QFileInfo(config).permissions(), kOwnerDir);

    const QString own = QDir(data).filePath("recordings/saved/list.json");
    ASSERT_TRUE(WholeFileWriter::write(own, "{}"));
    const QString setting = QDir(config).filePath("audio_sources.json");
    ASSERT_TRUE(WholeFileWriter::write(setting, "{}"));
    const QString exported = root.filePath("Documents/take.wav");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(exported).path()));
    ASSERT_TRUE(WholeFileWriter::copy(own, exported));
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("umask")});
    ASSERT_TRUE(child.waitForFinished(20000));
    ::umask(saved);

    EXPECT_EQ(QFileInfo(own).permissions(), kOwnerRw);
    EXPECT_EQ(QFileInfo(setting).permissions(), kOwnerRw);
    EXPECT_EQ(QFileInfo(QDir(data).filePath("recordings")).permissions(), kOwnerDir);
    EXPECT_EQ(QFileInfo(QDir(data).filePath("recordings/saved")).permissions(), kOwnerDir);
    EXPECT_EQ(QFileInfo(exported).permissions(), kReadable);
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), "0022");
    WholeFileWriter::setPrivateFolders({});
}

#include "whole_file_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
QByteArray contentOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The end of a write failing as a disk or a network file system can make it
// fail: the flush to the disk, or the close that reports a failed write-back.
class EndOfWrite : public ::testing::TestWithParam<const char *> {
  protected:
    void TearDown() override { WholeFileWriter::setEndCallsForTesting({}); }
    QTemporaryDir dir;
};
} // namespace

TEST_P(EndOfWrite, FailureKeepsTheOldFileAndIsReported) {
    const QString path = dir.filePath("journal.json");
    ASSERT_TRUE(WholeFileWriter::write(path, "old"));
    const auto eio = [](int) {
        errno = EIO;
        return -1;
    };
    WholeFileWriter::EndCalls calls;
    if (QByteArray(GetParam()) == "flush")
        calls.dataSync = eio;
    else
        calls.close = [eio](int fd) {
            ::close(fd);
            return eio(fd);
        };
    WholeFileWriter::setEndCallsForTesting(calls);

    QString error;
    EXPECT_FALSE(WholeFileWriter::write(path, "new and longer", &error));
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EIO)))) << error.toStdString();
    WholeFileWriter out(path);
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.write("new"));
    EXPECT_FALSE(out.commit());
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(WholeFileWriter::copy(path, dir.filePath("copy.json")));

    EXPECT_EQ(contentOf(path), "old");
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.json")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"journal.json"});

    // Once the disk takes it again, the next write goes through.
    WholeFileWriter::setEndCallsForTesting({});
    EXPECT_TRUE(WholeFileWriter::write(path, "new"));
    EXPECT_EQ(contentOf(path), "new");
}

INSTANTIATE_TEST_SUITE_P(FlushOrClose, EndOfWrite, ::testing::Values("flush", "close"));

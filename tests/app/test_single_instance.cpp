#include "app/single_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Runs a later start's claim on another thread while this one serves.
bool claimFromAnotherStart(const QString &key, const QString &folder) {
    QFuture<bool> later = QtConcurrent::run([key, folder] { return SingleInstance(key, folder).claim(); });
    QElapsedTimer t;
    t.start();
    while (!later.isFinished() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return later.result();
}
} // namespace

TEST(SingleInstance, ALaterStartHandsOverAndEnds) {
    QTemporaryDir dir;
    auto first = std::make_unique<SingleInstance>("nuravo-test", dir.path());
    int shows = 0;
    QObject::connect(first.get(), &SingleInstance::activationRequested, [&] { ++shows; });
    ASSERT_TRUE(first->claim());

    EXPECT_FALSE(claimFromAnotherStart("nuravo-test", dir.path())) << "a second copy must not run";
    EXPECT_EQ(shows, 1) << "the running copy is asked to show its window";
    EXPECT_FALSE(claimFromAnotherStart("nuravo-test", dir.path()));
    EXPECT_EQ(shows, 2);

    // Another data folder (another key) runs on its own.
    EXPECT_TRUE(SingleInstance("nuravo-other", dir.path()).claim());

    first.reset(); // the first copy ends
    EXPECT_TRUE(SingleInstance("nuravo-test", dir.path()).claim());
}

TEST(SingleInstance, TheLockOfACopyThatCrashedIsTakenOver) {
    QTemporaryDir dir;
    // A process that has ended leaves its lock behind, as a crash would.
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForStarted(10000));
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(10000));
    QByteArray content;
    {
        QLockFile probe(dir.filePath("nuravo-test.lock"));
        ASSERT_TRUE(probe.tryLock(0));
        QFile written(dir.filePath("nuravo-test.lock"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        content = written.readAll();
    }
    // The same lock, as if written by the process that has ended.
    content.replace(0, content.indexOf('\n'), QByteArray::number(pid));
    QFile lock(dir.filePath("nuravo-test.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    QFile(dir.filePath("nuravo-test.sock")).open(QIODevice::WriteOnly); // its socket file too

    SingleInstance next("nuravo-test", dir.path());
    EXPECT_TRUE(next.claim());
    EXPECT_FALSE(claimFromAnotherStart("nuravo-test", dir.path())) << "and it serves the next start";
}

// The lock names this copy's process: it is its owner's alone, whatever the
// umask, also in the shared temporary folder.
TEST(SingleInstance, TheLockIsTheOwnersOnly) {
    QTemporaryDir dir;
    const mode_t saved = ::umask(022);
    SingleInstance copy("nuravo-test", dir.path());
    const bool claimed = copy.claim();
    ::umask(saved);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(QFileInfo(dir.filePath("nuravo-test.lock")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

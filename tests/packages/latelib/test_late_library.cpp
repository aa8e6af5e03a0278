#include "late_library.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString kLibs = QStringLiteral(NURAVO_TEST_LIBS);
}

// What a failing library says: which library and why, in the loader's
// words, never Qt's "Unknown error".
TEST(LateLibrary, AWrongOrMissingLibraryIsNamedWithTheLoadersMessage) {
    QTemporaryDir dir;
    {
        // A file under the library's name that is no library at all.
        QFile junk(dir.filePath("libnuravo_junk.so.1"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a shared object");
    }
    struct Case {
        QString name;
        int major;
        const char *symbol;
        QStringList says;
    };
    const QList<Case> cases{
        // Loads, but lacks a function of the version the program expects.
        {kLibs + "/nuravo_older",
         3,
         "nuravo_newer_call",
         {"libnuravo_older.so", "nuravo_newer_call", "undefined symbol"}},
        {dir.filePath("nuravo_junk"), 1, "anything", {"libnuravo_junk.so.1"}},
        {dir.filePath("nuravo_absent"), 7, "anything", {"nuravo_absent", "No such file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LateLibrary library(c.name.toLocal8Bit().constData(), c.major);
        void (*fn)() = nullptr;
        EXPECT_FALSE(library.resolve(fn, c.symbol));
        EXPECT_EQ(fn, nullptr);
        const QString error = library.errorString();
        EXPECT_FALSE(error.contains("Unknown error")) << error.toStdString();
        for (const QString &part : c.says)
            EXPECT_TRUE(error.contains(part)) << error.toStdString();
    }
    // The function it has still resolves.
    LateLibrary older((kLibs + "/nuravo_older").toLocal8Bit().constData(), 3);
    int (*answer)() = nullptr;
    ASSERT_TRUE(older.resolve(answer, "nuravo_older_answer"));
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(older.errorString().isEmpty());
}

// Opened ahead of use on a thread of its own, only when asked, and once: a
// second ask shares the first answer, a missing library answers false.
TEST(LateLibrary, BackgroundLoadRunsOnceWhenAsked) {
    struct Case {
        QString name;
        bool loads;
    };
    const QList<Case> cases{{kLibs + "/nuravo_older", true}, {kLibs + "/nuravo_absent", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LateLibrary library(c.name.toLocal8Bit().constData(), 3);
        EXPECT_FALSE(library.isRequested());
        QFuture<bool> first = library.loadInBackground();
        EXPECT_TRUE(library.isRequested());
        EXPECT_EQ(first.result(), c.loads);
        EXPECT_EQ(library.isLoaded(), c.loads);
        library.waitForBackgroundLoad();
        // Asked again: the answer is there at once, nothing is opened again.
        QFuture<bool> again = library.loadInBackground();
        EXPECT_TRUE(again.isFinished());
        EXPECT_EQ(again.result(), c.loads);
    }
}

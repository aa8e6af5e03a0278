#include "late_library.h"

#include <QDir>
#include <QFile>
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

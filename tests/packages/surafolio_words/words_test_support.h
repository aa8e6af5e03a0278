#pragma once

#include "audio/recitation_download.h"
#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"
#include "tests/support/backend/test_backend.h"
#include "words/word_info_ctrl.h"
#include "words/word_info_repository.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

template <class T> T runTask(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<void> task) {
    QCoro::waitFor(std::move(task));
}

// Runs a task and gives what it threw as text (empty when it succeeded).
inline QString failureOf(QCoro::Task<void> task) {
    QString error;
    auto run = [&](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    };
    QCoro::waitFor(run(std::move(task)));
    return error;
}

// A fresh box and documents folder, the loopback backend serving the
// word-study archives of every kind, and mirrors pointing at it.
class WordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioNetwork::setTestCertificates({TestCertificate::trusted().certificate});
        backend.installWordStudyRoutes();
        ASSERT_TRUE(backend.start());
        for (WordInfoKind k : kWordInfoKinds) {
            const WordInfoKindConfig c = WordInfoKindConfig::of(k);
            backend.wordArchives[c.folder + "/" + c.archiveFile] = TestBackend::wordStudyArchive(c.name);
        }
        saved = WordStudyMirrors::current();
        WordStudyMirrors &m = WordStudyMirrors::current();
        m.releaseBase = backend.origin() + "/wordstudy-release";
        m.packageBase = backend.origin() + "/wordstudy-packages";
        m.minArchiveBytes = 100;
        const QString dir = docs.path();
        m.documentsDirectory = [dir] { return dir; };
    }
    void TearDown() override { WordStudyMirrors::current() = saved; }

    QString docsPath(const QString &rel) const { return QDir(docs.path()).filePath(rel); }

    BoxFixture fixture;
    TestBackend backend;
    QTemporaryDir docs;
    WordStudyMirrors saved;
};

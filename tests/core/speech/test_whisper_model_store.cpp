#include "core/speech/whisper_model_store.h"

#include "core/api/tls_trust.h"
#include "preference_store.h"
#include "tests/core/speech/speech_test_support.h"
#include "tests/support/backend/test_backend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kRoute = QStringLiteral("/models/ggml-quran-base-q5_0.bin");

const QByteArray &model() {
    static const QByteArray bytes = [] {
        QByteArray b(WhisperModelStore::kMinimumBytes + 4096, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (char &c : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        return b;
    }();
    return bytes;
}

QString shaOf(const QByteArray &b) {
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

template <typename T> QString failureOf(const QFuture<T> &f) {
    try {
        f.result();
    } catch (const ModelStoreException &e) {
        return e.toString();
    }
    return {};
}

class ModelStoreTest : public ::testing::Test {
  protected:
    enum class Serve { Honest, IgnoreRange, Status404, Small };

    void SetUp() override {
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.route("GET", kRoute, Access::Public, [this](const BackendRequest &r) {
            BackendReply reply;
            reply.contentType = "application/octet-stream";
            if (serve == Serve::Status404)
                return BackendReply::error(404, "missing");
            if (serve == Serve::Small) {
                reply.body = model().left(1 << 20);
                return reply;
            }
            const QByteArray range = r.headers.value("range");
            if (serve == Serve::Honest && range.startsWith("bytes=")) {
                const qint64 from = range.mid(6, range.size() - 7).toLongLong();
                if (from >= model().size()) {
                    reply.status = 416;
                    return reply;
                }
                reply.status = 206;
                reply.body = model().mid(from);
                return reply;
            }
            reply.body = model();
            return reply;
        });
        store = makeStore(shaOf(model()));
    }

    // Long enough for a loaded machine; the stall cases pass a short one, since they wait it out.
    std::unique_ptr<WhisperModelStore> makeStore(const QString &sha, QString base = {}, int timeoutMs = 20000) {
        WhisperModelStore::Config c;
        c.directory = dir.path();
        const QString url = base.isEmpty() ? backend.baseUrl() : base;
        c.baseUrl = [url] { return url; };
        c.sha256 = [sha = sha.toUpper()] { return sha; }; // compared without regard to case
        c.connectTimeoutMs = c.headersTimeoutMs = c.chunkTimeoutMs = timeoutMs;
        return std::make_unique<WhisperModelStore>(c);
    }

    QString finalPath() const { return dir.filePath("ggml-quran-base-q5_0.bin"); }
    QString partPath() const { return finalPath() + ".part"; }

    QString ensure(WhisperModelStore &s, QList<double> *progress = nullptr) {
        auto f = s.ensureModel(
            progress ? std::function<void(double)>([progress](double p) { progress->append(p); })
                     : std::function<void(double)>());
        EXPECT_TRUE(spinFor(f));
        lastFailure = failureOf(f);
        return lastFailure.isEmpty() ? f.result() : QString();
    }

    QTemporaryDir dir;
    TestBackend backend;
    Serve serve = Serve::Honest;
    std::unique_ptr<WhisperModelStore> store;
    QString lastFailure;
};

TEST_F(ModelStoreTest, FreshDownloadResumeRewriteAndAlreadyComplete) {
    struct Case {
        const char *name;
        qint64 partBytes; // of the model, or garbage when rewriting
        bool garbage;
        Serve serve;
        QByteArray rangeSent;
        double firstProgressAtLeast;
    };
    const qint64 third = model().size() / 3;
    const QList<Case> cases{
        {"fresh", 0, false, Serve::Honest, {}, 0.0},
        {"resume from a third", third, false, Serve::Honest, "bytes=" + QByteArray::number(third) + "-",
         0.33},
        {"range ignored: rewritten", 3 << 20, true, Serve::IgnoreRange, "bytes=3145728-", 0.0},
        {"416: already complete", model().size(), false, Serve::Honest,
         "bytes=" + QByteArray::number(model().size()) + "-", 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(finalPath());
        QFile::remove(partPath());
        if (c.partBytes)
            writeFile(partPath(), c.garbage ? QByteArray(c.partBytes, 'x') : model().left(c.partBytes));
        serve = c.serve;
        backend.clearRequests();
        QList<double> progress;
        EXPECT_EQ(ensure(*store, &progress), finalPath());
        EXPECT_EQ(lastFailure, QString());
        EXPECT_TRUE(readAll(finalPath()) == model());
        EXPECT_FALSE(QFile::exists(partPath()));
        ASSERT_EQ(backend.requestsTo(kRoute).size(), 1);
        EXPECT_EQ(backend.requestsTo(kRoute).front().headers.value("range"), c.rangeSent);
        if (c.serve == Serve::Honest && c.partBytes == model().size()) {
            EXPECT_TRUE(progress.isEmpty());
        } else {
            ASSERT_FALSE(progress.isEmpty());
            EXPECT_GE(progress.front(), c.firstProgressAtLeast);
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        }
        auto present = store->isDownloaded();
        EXPECT_TRUE(present.result());
    }
}

TEST_F(ModelStoreTest, FailuresKeepOrDeleteThePart) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString failure;
        bool partKept;
    };
    const QByteArray seed = model().left(2 << 20);
    const QList<Case> cases{
        {"redirect",
         [&] {
             backend.addFault("GET", kRoute,
                              Fault{.kind = Fault::Redirect, .location = backend.origin() + "/x"});
         },
         "Exception: Model URL must not redirect (possible substitution).", true},
        {"http status", [&] { serve = Serve::Status404; }, "Exception: Model download failed (HTTP 404).",
         true},
        {"no headers",
         [&] {
             store = makeStore(shaOf(model()), {}, 3000);
             backend.addFault("GET", kRoute, Fault{.kind = Fault::Stall});
         },
         "", true},
        {"too small", [&] { serve = Serve::IgnoreRange, serve = Serve::Small; },
         "Exception: Downloaded model is incomplete.", false},
        {"digest", [&] { store = makeStore(QString(64, 'a')); },
         "Exception: Model failed integrity check (hash mismatch).", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(finalPath());
        writeFile(partPath(), seed);
        serve = Serve::Honest;
        backend.clearFaults();
        store = makeStore(shaOf(model()));
        c.arrange();
        EXPECT_EQ(ensure(*store), QString());
        if (!c.failure.isEmpty())
            EXPECT_EQ(lastFailure, c.failure);
        else
            EXPECT_FALSE(lastFailure.isEmpty());
        EXPECT_EQ(QFile::exists(partPath()), c.partKept);
        if (c.partKept)
            EXPECT_TRUE(readAll(partPath()) == seed);
        EXPECT_FALSE(QFile::exists(finalPath()));
    }
    // After a deleted part the next attempt starts from zero.
    backend.clearRequests();
    store = makeStore(shaOf(model()));
    EXPECT_EQ(ensure(*store), finalPath());
    EXPECT_EQ(backend.requestsTo(kRoute).front().headers.value("range"), QByteArray());
}

TEST_F(ModelStoreTest, AStalledBodyKeepsWhatArrivedAndTheNextCallResumes) {
    backend.addFault("GET", kRoute, Fault{.kind = Fault::StallBody});
    store = makeStore(shaOf(model()), {}, 3000);
    EXPECT_EQ(ensure(*store), QString());
    EXPECT_FALSE(lastFailure.isEmpty());
    const qint64 kept = QFileInfo(partPath()).size();
    ASSERT_GT(kept, 0);
    EXPECT_TRUE(readAll(partPath()) == model().left(kept));
    backend.clearRequests();
    store = makeStore(shaOf(model()));
    EXPECT_EQ(ensure(*store), finalPath());
    EXPECT_EQ(backend.requestsTo(kRoute).front().headers.value("range"),
              "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_TRUE(readAll(finalPath()) == model());
}

TEST_F(ModelStoreTest, OverlappingCallsShareOneDownloadAndTheFirstProgress) {
    QList<double> first, second;
    auto a = store->ensureModel([&](double p) { first.append(p); });
    auto b = store->ensureModel([&](double p) { second.append(p); });
    ASSERT_TRUE(spinFor(a));
    ASSERT_TRUE(spinFor(b));
    EXPECT_EQ(a.result(), finalPath());
    EXPECT_EQ(b.result(), finalPath());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(backend.requestsTo(kRoute).size(), 1);
}

TEST_F(ModelStoreTest, PresenceStartsAtTenMebibytesAndNeedsNoRequest) {
    for (const qint64 size : {WhisperModelStore::kMinimumBytes - 1, WhisperModelStore::kMinimumBytes}) {
        SCOPED_TRACE(size);
        writeFile(finalPath(), QByteArray(size, 'm'));
        const bool present = size >= WhisperModelStore::kMinimumBytes;
        EXPECT_EQ(store->isDownloaded().result(), present);
        if (present) {
            backend.clearRequests();
            EXPECT_EQ(ensure(*store), finalPath());
            EXPECT_TRUE(backend.requests().isEmpty());
        }
    }
}

TEST_F(ModelStoreTest, OnlyHttpsAddressesAreUsed) {
    writeFile(partPath(), "keep");
    auto plain =
        makeStore(shaOf(model()), "http://127.0.0.1:" + QString::number(backend.port()) + "/backend/public");
    EXPECT_EQ(ensure(*plain), QString());
    EXPECT_EQ(lastFailure, "Exception: Model must be downloaded over https.");
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(readAll(partPath()), "keep");
}

} // namespace

// The digest is release configuration; without one nothing is downloaded,
// since every file would end in a hash mismatch.
TEST_F(ModelStoreTest, WithoutADigestNothingIsDownloaded) {
    for (const QString &unset : {QString(), QString(64, QLatin1Char('0'))}) {
        PreferenceStore prefs(dir.filePath("prefs.sqlite"));
        if (!unset.isEmpty())
            prefs.setString(WhisperModelStore::kDigestPreferenceKey, unset);
        store = makeStore(WhisperModelStore::configuredDigest(prefs));
        EXPECT_FALSE(store->isConfigured());
        backend.clearRequests();
        EXPECT_TRUE(ensure(*store).isEmpty());
        EXPECT_EQ(lastFailure, "Exception: On-device recognition is not configured in this build.");
        EXPECT_TRUE(backend.requests().isEmpty());
        EXPECT_FALSE(QFile::exists(partPath()));
        prefs.clear();
    }
    // A model already present is used without one.
    writeFile(finalPath(), model());
    EXPECT_EQ(ensure(*store), finalPath());
}

TEST(ModelDigest, ThePreferenceHoldsASha256) {
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.sqlite"));
    const QString digest = shaOf("model");
    struct Case {
        QString stored;
        QString configured;
    };
    const Case cases[] = {
        {digest, digest},
        {" " + digest.toUpper() + "\n", digest},
        {digest.left(63), {}},
        {digest.left(63) + "g", {}},
        {QString(64, QLatin1Char('0')), {}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        prefs.setString(WhisperModelStore::kDigestPreferenceKey, c.stored);
        EXPECT_EQ(WhisperModelStore::configuredDigest(prefs), c.configured);
    }
}

#include "core/voice/recitation_source.h"

#include <QFuture>
#include <QPromise>
#include <cstring>
#include <gtest/gtest.h>
#include <new>

namespace {

class FakeRecognizer : public SystemSpeechRecognizer {
  public:
    QStringList installed;
    bool failLocales = false;
    int localeQueries = 0;
    std::function<void(const QString &)> status;
    ResultHandler results;
    QString listenedLocale;
    QFuture<bool> initialize(std::function<void(const Error &)>,
                             std::function<void(const QString &)>) override {
        return QtFuture::makeReadyFuture(true);
    }
    bool isAvailable() const override { return true; }
    QStringList locales() override {
        ++localeQueries;
        if (failLocales)
            throw std::runtime_error("no locales");
        return installed;
    }
    void listen(ResultHandler onResult, const ListenOptions &o) override {
        results = std::move(onResult);
        listenedLocale = o.localeId;
    }
    void setHandlers(std::function<void(const Error &)>, std::function<void(const QString &)> s) override {
        status = std::move(s);
    }
};

TEST(OnDeviceRecitationSource, ResolvesAnArabicLocaleOnce) {
    struct Case {
        QStringList installed;
        bool fail;
        QString expected;
    } cases[] = {
        {{"en_US", "ar_EG", "ar_SA"}, false, "ar_SA"},
        {{"ar_EG", "ar_JO"}, false, "ar_EG"},
        {{"en_US", "fr_FR"}, false, "ar"},
        {{"ar-SA"}, true, "ar"},
    };
    for (const Case &k : cases) {
        FakeRecognizer r;
        r.installed = k.installed;
        r.failLocales = k.fail;
        OnDeviceRecitationSource source(&r);
        EXPECT_EQ(source.resolveArabicLocale("ar"), k.expected);
        r.installed = {"ar_QA"};
        r.failLocales = false;
        EXPECT_EQ(source.resolveArabicLocale("ar"), k.expected); // kept for the object's life
        EXPECT_EQ(source.resolveArabicLocale("ar_MA"), "ar_MA"); // a region is used unchanged
        EXPECT_EQ(r.localeQueries, 1);
    }
}

TEST(OnDeviceRecitationSource, ResultsAndStatuses) {
    FakeRecognizer r;
    OnDeviceRecitationSource source(&r);
    QList<RecognitionHypothesis> got;
    int ends = 0;
    source.listenOnce(
        "ar", {}, [&](const RecognitionHypothesis &h) { got << h; }, [&] { ++ends; });
    EXPECT_EQ(r.listenedLocale, "ar");
    r.results({"  ", ""}, false);
    EXPECT_TRUE(got.isEmpty());
    r.results({"A", "  ", "B"}, true);
    ASSERT_EQ(got.size(), 1);
    ASSERT_EQ(got.first().alternatives.size(), 2);
    EXPECT_EQ(got.first().alternatives.at(0).text, "A");
    EXPECT_EQ(got.first().alternatives.at(1).text, "B");
    for (const char *s : {"listening", "done", "notListening", "done"})
        r.status(s);
    EXPECT_EQ(ends, 3);
}

TEST(OnDeviceRecitationSource, WithoutARecogniserServiceNothingStarts) {
    // This platform's default recogniser never initialises; listening reports
    // the failure through the error handler instead of throwing.
    OnDeviceRecitationSource source;
    EXPECT_FALSE(source.initialize({}).result());
    EXPECT_FALSE(source.isAvailable());
    QStringList errors;
    EXPECT_NO_THROW(source.listenOnce("ar", [&](const QString &m) { errors << m; }, {}, {}));
    EXPECT_EQ(errors.size(), 1);
}

TEST(OnDeviceRecitationSource, ARecogniserReadyAfterTheSourceIsGoneTouchesNothing) {
    struct LateRecognizer : FakeRecognizer {
        QPromise<bool> ready;
        QFuture<bool> initialize(std::function<void(const Error &)>,
                                 std::function<void(const QString &)>) override {
            ready.start();
            return ready.future();
        }
    } r;
    // The source lives in memory the test watches after it is gone.
    alignas(OnDeviceRecitationSource) unsigned char memory[sizeof(OnDeviceRecitationSource)];
    auto *source = new (memory) OnDeviceRecitationSource(&r);
    QFuture<bool> init = source->initialize({});
    source->~OnDeviceRecitationSource();
    std::memset(memory, 0xA5, sizeof memory);

    r.ready.addResult(false);
    r.ready.finish();
    ASSERT_TRUE(init.isFinished());
    EXPECT_FALSE(init.result());
    for (unsigned char byte : memory)
        ASSERT_EQ(byte, 0xA5);
}

} // namespace

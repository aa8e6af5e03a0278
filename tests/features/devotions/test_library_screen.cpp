#include "api_client.h"
#include "l10n.h"
#include "library_screen.h"
#include "test_backend.h"
#include "tls_trust.h"

#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
class FakeAudio : public LibraryAudio {
  public:
    using LibraryAudio::LibraryAudio;
    QList<QUrl> played;
    int pauses = 0;
    bool play(const QUrl &url) override {
        played << url;
        return true;
    }
    void pause() override { ++pauses; }
    void stop() override {}
};

class LibraryTest : public ::testing::Test {
  protected:
    TestBackend backend;
    ApiClient api;
    FakeAudio *audio = nullptr;
    QList<QUrl> opened;
    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installContentRoutes();
        api.setBaseUrl(backend.baseUrl());
        api.setTimeouts(5000ms, 10ms);
        LibraryScreen::audioFactory = [this](QObject *parent) { return audio = new FakeAudio(parent); };
        LibraryScreen::openExternal = [this](const QUrl &url) {
            opened << url;
            return true;
        };
    }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }
    static QJsonObject item(int id, const char *type, const char *title, const QString &url, const char *category = "") {
        return {{"id", id}, {"type", type}, {"title", title}, {"url", url}, {"category", category}};
    }
    bool loaded(LibraryScreen &s) {
        return QTest::qWaitFor([&] { return !s.isLoading(); }, 10000);
    }
};

TEST_F(LibraryTest, GroupsInServerOrderAndFiltersByCategory) {
    backend.contentItems = {item(1, "video", "V1", "https://a.example/1.mp4", "Kids"),
                            item(2, "quran_audio", "A1", "https://a.example/1.mp3", "Tajweed"),
                            item(3, "video", "V2", "https://a.example/2.mp4", "Tajweed"),
                            item(4, "other", "O1", "https://a.example/o", ""),
                            item(5, "video", " ", "https://a.example/5.mp4", "Untitled")}; // not shown
    LibraryScreen screen(&api);
    ASSERT_TRUE(loaded(screen));
    EXPECT_EQ(screen.headings(), QStringList({"Videos", "Quran Audio", "Other"}));
    QStringList chips;
    for (QPushButton *b : screen.chips())
        chips << b->text();
    EXPECT_EQ(chips, QStringList({"All", "Kids", "Tajweed"}));
    EXPECT_TRUE(screen.chips()[0]->isChecked());
    QTest::mouseClick(screen.chips()[2], Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(screen.selectedCategory(), QStringLiteral("Tajweed"));
    EXPECT_EQ(screen.headings(), QStringList({"Quran Audio", "Videos"}));
    EXPECT_EQ(screen.card(1), nullptr);

    // After a refresh without that category, no chip is selected and the body says so.
    backend.contentItems = {item(1, "video", "V1", "https://a.example/1.mp4", "Kids")};
    screen.load();
    ASSERT_TRUE(loaded(screen));
    for (QPushButton *b : screen.chips())
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    EXPECT_EQ(screen.emptyText(), QStringLiteral("No content in this category."));

    // Without categories there is no chip row.
    backend.contentItems = {item(1, "video", "V1", "https://a.example/1.mp4")};
    screen.load();
    ASSERT_TRUE(loaded(screen));
    EXPECT_TRUE(screen.chips().isEmpty());
}

TEST_F(LibraryTest, EmptyAndFailedLoads) {
    LibraryScreen screen(&api);
    ASSERT_TRUE(loaded(screen));
    EXPECT_EQ(screen.emptyText(), QStringLiteral("No content yet."));
    EXPECT_TRUE(screen.errorText().isEmpty());
    Fault fault;
    fault.kind = Fault::Status;
    fault.status = 500;
    fault.times = 10;
    backend.addFault("GET", "/api/content", fault);
    screen.load();
    ASSERT_TRUE(loaded(screen));
    EXPECT_EQ(screen.errorText(), QStringLiteral("Could not load content. Check your server connection."));
}

TEST_F(LibraryTest, AudioTogglesAndOtherItemsOpenElsewhere) {
    backend.contentItems = {item(1, "quran_audio", "A1", "https://a.example/1.mp3"),
                            item(2, "quran_audio", "A2", "https://a.example/2.mp3"),
                            item(3, "quran_video", "YT", "HTTPS://WWW.YOUTUBE.COM/watch?v=1"),
                            item(4, "video", "Site", "https://example.com/youtube.com/v.mp4"),
                            item(5, "other", "Bad", "file:///etc/passwd")};
    LibraryScreen screen(&api);
    ASSERT_TRUE(loaded(screen));
    screen.tapItem(1);
    EXPECT_EQ(screen.playingId(), 1);
    EXPECT_EQ(screen.stateIconOf(1), QStringLiteral("pause"));
    screen.tapItem(2);
    EXPECT_EQ(screen.playingId(), 2);
    EXPECT_EQ(screen.stateIconOf(1), QStringLiteral("play"));
    screen.tapItem(2);
    EXPECT_FALSE(screen.playingId());
    EXPECT_EQ(audio->pauses, 1);
    EXPECT_EQ(audio->played.size(), 2);
    // Completion clears the mark after the current event.
    screen.tapItem(1);
    emit audio->completed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.playingId(); }, 5000));

    // The video site's link goes to the browser by its host, whatever the case.
    screen.tapItem(3);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), QStringLiteral("www.youtube.com"));
    // A link that only names the site opens in the app; a file link never opens.
    screen.tapItem(5);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(audio->played.size(), 3);
}

TEST(InAppVideo, EachPageHasItsOwnTagAndAFailedLinkFails) {
    InAppVideoScreen a(QStringLiteral("javascript:alert(1)"), QStringLiteral("a"));
    InAppVideoScreen b(QStringLiteral("ftp://x/y"), QStringLiteral("b"));
    EXPECT_NE(a.ownerTag(), b.ownerTag());
    EXPECT_TRUE(a.ownerTag().startsWith(QStringLiteral("video#")));
    EXPECT_TRUE(a.failed());
    EXPECT_FALSE(a.loading());
}
} // namespace

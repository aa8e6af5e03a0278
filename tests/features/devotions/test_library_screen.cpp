#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/l10n/l10n.h"
#include "features/devotions/library_screen.h"
#include "tests/support/backend/test_backend.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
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
    (void)QTest::qWaitFor([&] { return screen.headings() == QStringList({"Quran Audio", "Videos"}); }, 20000);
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

TEST_F(LibraryTest, MediaLinksMustBeHttpsAndCoversAreBounded) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.files.insert(QStringLiteral("cover.png"), {png, "image/png"});
    // A valid picture, but past the bound for a cover.
    backend.files.insert(QStringLiteral("huge.png"),
                         {png + QByteArray(ContentLinks::kMaxCoverBytes + 1, '\0'), "image/png"});
    const QString plainHttp = backend.fileUrl(QStringLiteral("cover.png")).replace("https://", "http://");
    QJsonObject good = item(1, "quran_audio", "A1", "https://a.example/1.mp3");
    good["thumbnail_url"] = backend.fileUrl(QStringLiteral("cover.png"));
    QJsonObject huge = item(2, "quran_audio", "A2", "https://a.example/2.mp3");
    huge["thumbnail_url"] = backend.fileUrl(QStringLiteral("huge.png"));
    QJsonObject http = item(3, "quran_audio", "A3", "http://a.example/3.mp3");
    http["thumbnail_url"] = plainHttp;
    QJsonObject video = item(4, "video", "V", "http://www.youtube.com/watch?v=1");
    backend.contentItems = {good, huge, http, video};
    LibraryScreen screen(&api);
    ASSERT_TRUE(loaded(screen));
    // What each card's leading square ended with: "shown", "placeholder", or nothing yet.
    const auto cover = [&](int id) {
        for (QLabel *l : screen.card(id)->findChildren<QLabel *>())
            if (l->property("cover").isValid())
                return l->property("cover").toString();
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cover(1).isEmpty() && !cover(2).isEmpty(); }, 20000));
    EXPECT_EQ(cover(1), QStringLiteral("shown"));
    EXPECT_EQ(cover(2), QStringLiteral("placeholder")); // past the bound
    // A plain-http cover is never asked for: the card keeps its placeholder as it is.
    EXPECT_EQ(cover(3), QString());
    EXPECT_EQ(backend.requestsTo("/files/cover.png").size(), 1);

    // Plain-http audio does not play; a plain-http video link opens nowhere.
    screen.tapItem(3);
    EXPECT_TRUE(audio->played.isEmpty());
    EXPECT_FALSE(screen.playingId());
    screen.tapItem(4);
    EXPECT_TRUE(opened.isEmpty());
}

TEST(InAppVideo, EachPageHasItsOwnTagAndAFailedLinkFails) {
    InAppVideoScreen a(QStringLiteral("javascript:alert(1)"), QStringLiteral("a"));
    InAppVideoScreen b(QStringLiteral("ftp://x/y"), QStringLiteral("b"));
    EXPECT_NE(a.ownerTag(), b.ownerTag());
    EXPECT_TRUE(a.ownerTag().startsWith(QStringLiteral("video#")));
    EXPECT_TRUE(a.failed());
    EXPECT_FALSE(a.loading());
    // Plain http is refused before any player is made.
    InAppVideoScreen c(QStringLiteral("http://media.example/v.mp4"), QStringLiteral("c"));
    EXPECT_TRUE(c.failed());
}
} // namespace

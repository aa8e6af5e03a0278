#include "content_service.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
TEST(ContentLinks, OnlyWebAddressesOpen) {
    struct Case {
        const char *link;
        bool openable;
        bool videoSite;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=x", true, true},
        {"HTTPS://YOUTU.BE/abc", true, true},
        {"https://www.youtube-nocookie.com/embed/x", true, true},
        {"https://m.youtube.com/watch?v=x", true, true},
        // The site's name elsewhere in the link is not its host.
        {"https://example.com/youtube.com/watch", true, false},
        {"https://youtube.com.evil.example/v", true, false},
        {"https://notyoutube.com/v", true, false},
        {"http://127.0.0.1:8080/files/a.mp4", true, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"ftp://youtube.com/v", false, false},
        {"youtube.com/watch", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ContentLinks::openable(QString::fromLatin1(c.link)).has_value(), c.openable) << c.link;
        EXPECT_EQ(ContentLinks::isVideoSite(QString::fromLatin1(c.link)), c.videoSite) << c.link;
    }
}

TEST(ContentItem, FromJson) {
    const auto item = ContentItem::fromJson(QJsonObject{{"id", 7}, {"type", "quran_audio"}, {"title", " Surah "},
                                                        {"url", "https://a/b.mp3"}, {"category", "  "},
                                                        {"reciter", " R "}, {"thumbnail_url", ""}});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, 7);
    EXPECT_EQ(item->type, ContentType::quranAudio);
    EXPECT_EQ(item->title, QStringLiteral("Surah"));
    EXPECT_FALSE(item->category);
    EXPECT_FALSE(item->thumbnailUrl);
    EXPECT_EQ(item->reciter, QStringLiteral("R"));
    EXPECT_EQ(ContentItem::fromJson(QJsonObject{{"id", 1}, {"type", "podcast"}, {"title", "t"}, {"url", "u"}})->type,
              ContentType::other);
    EXPECT_FALSE(ContentItem::fromJson(QJsonObject{{"id", 1.5}, {"title", "t"}, {"url", "u"}}));
    EXPECT_FALSE(ContentItem::fromJson(QJsonObject{{"id", 1}, {"title", ""}, {"url", "u"}}));
    for (ContentType t : {ContentType::quranAudio, ContentType::quranVideo, ContentType::video, ContentType::other})
        EXPECT_EQ(contentTypeFromWire(contentTypeWire(t)), t);
}
} // namespace

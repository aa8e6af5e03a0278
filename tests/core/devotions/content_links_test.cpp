#include "core/devotions/content_links.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
TEST(ContentLinks, OnlyHttpsMediaOpens) {
    struct Case {
        const char *link;
        bool media;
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
        {"http://127.0.0.1:8080/files/a.mp4", false, false},
        {"http://www.youtube.com/watch?v=x", false, true},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"ftp://youtube.com/v", false, false},
        {"youtube.com/watch", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ContentLinks::mediaUrl(QString::fromLatin1(c.link)).has_value(), c.media) << c.link;
        EXPECT_EQ(ContentLinks::isVideoSite(QString::fromLatin1(c.link)), c.videoSite) << c.link;
    }
}

} // namespace

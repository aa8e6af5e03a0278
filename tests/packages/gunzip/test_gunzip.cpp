#include "gunzip.h"

#include <gtest/gtest.h>

namespace {

// Made with Python's gzip and zlib modules; small enough to read here.
const QByteArray
    kFirst("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\xcb\x2c\x2a\x2e\x51\x00\x00\xfc\x7a\xf1\x1c"
           "\x06\x00\x00\x00",
           26);
const QByteArray
    kSecond("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\x4e\x4d\xce\xcf\x4b\x01\x00\x69\x11\x1f\xb6"
            "\x06\x00\x00\x00",
            26);
const QByteArray kZlib("\x78\x9c\xab\xca\xc9\x4c\x52\x28\xc9\xcf\x07\x00\x0e\x55\x03\x24", 16);

struct Case {
    const char *name;
    QByteArray in;
    qsizetype cap;
    std::optional<QByteArray> out;
};

TEST(Gunzip, InflatesWithinTheCapAndRefusesEverythingElse) {
    const Case cases[] = {
        {"gzip", kFirst, 100, QByteArray("first ")},
        {"zlib header", kZlib, 100, QByteArray("zlib too")},
        // Concatenated members are one text, not the first member alone.
        {"two members", kFirst + kSecond, 100, QByteArray("first second")},
        {"exactly at the cap", kFirst, 6, QByteArray("first ")},
        {"one byte over the cap", kFirst, 5, std::nullopt},
        {"second member over the cap", kFirst + kSecond, 11, std::nullopt},
        {"cut short", kFirst.left(kFirst.size() - 6), 100, std::nullopt},
        {"not compressed", QByteArray("plain text, not gzip"), 100, std::nullopt},
        {"empty", QByteArray(), 100, std::nullopt},
    };
    for (const Case &c : cases) {
        QString error;
        const std::optional<QByteArray> out = Gunzip::inflate(c.in, c.cap, &error);
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(error.isEmpty(), c.out.has_value()) << c.name << ": " << error.toStdString();
    }
}

TEST(Gunzip, TellsTheGzipMagic) {
    EXPECT_TRUE(Gunzip::hasGzipMagic(kFirst));
    EXPECT_FALSE(Gunzip::hasGzipMagic(kZlib));
    EXPECT_FALSE(Gunzip::hasGzipMagic(QByteArray("\x1f", 1)));
}

} // namespace

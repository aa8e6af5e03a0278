#include "json_fields.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject object(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(JsonField, MembersWithFallbacksAndWrongTypes) {
    const QJsonObject o =
        object(R"({"n": 42.9, "big": 1e300, "s": "text", "nul": null, "flag": true, "one": 1})");
    struct Case {
        const char *key;
        std::optional<qint64> integer;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"n", 42, std::nullopt},
        {"big", std::nullopt, std::nullopt},
        {"s", std::nullopt, QStringLiteral("text")},
        {"nul", 7, QStringLiteral("fallback")},
        {"absent", 7, QStringLiteral("fallback")},
        {"flag", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JsonField::integerOr(o, c.key, 7), c.integer) << c.key;
        EXPECT_EQ(JsonField::textOr(o, c.key, QStringLiteral("fallback")), c.text) << c.key;
    }
    EXPECT_TRUE(JsonField::isTrue(o, "flag"));
    EXPECT_FALSE(JsonField::isTrue(o, "one"));
}

TEST(JsonField, TextFormOfScalars) {
    EXPECT_EQ(JsonField::textOf(QJsonValue(1234567.0)), QStringLiteral("1234567"));
    EXPECT_EQ(JsonField::textOf(QJsonValue(2.5)), QStringLiteral("2.5"));
    EXPECT_EQ(JsonField::textOf(QJsonValue(false)), QStringLiteral("false"));
    EXPECT_EQ(JsonField::textOf(QJsonValue()), QString());
    EXPECT_EQ(JsonField::trimmedText(QJsonValue(QStringLiteral("  "))), std::nullopt);
    EXPECT_EQ(JsonField::asInt(QJsonValue(QStringLiteral(" 12 "))), 12);
}

struct Row {
    QString name;
    static Row fromJson(const QJsonObject &o) { return {o.value("name").toString()}; }
    bool operator==(const Row &) const = default;
};

// A list is read row by row in order (elements that are no object are
// skipped); absent or null is an empty list; any other value is no list.
TEST(JsonField, ListOfRows) {
    const QJsonObject o =
        object(R"({"items": [{"name": "a"}, 3, {"name": "b"}], "nul": null, "n": 1, "o": {}})");
    EXPECT_EQ(JsonField::listOf<Row>(o.value("items")), (QList<Row>{{"a"}, {"b"}}));
    EXPECT_EQ(JsonField::listOf<Row>(o.value("absent")), QList<Row>());
    EXPECT_EQ(JsonField::listOf<Row>(o.value("nul")), QList<Row>());
    EXPECT_EQ(JsonField::listOf<Row>(o.value("n")), std::nullopt);
    EXPECT_EQ(JsonField::listOf<Row>(o.value("o")), std::nullopt);
}

} // namespace

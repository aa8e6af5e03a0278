#include "json_number.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

using JsonNumber::Fraction;

namespace {
// The value of "v" in a JSON text, as the network would deliver it.
QJsonValue parsed(const char *number) {
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + number + "}").object().value("v");
}
} // namespace

TEST(JsonNumber, ConvertsOnlyWholeNumbersThatFit) {
    struct Case {
        const char *json;
        std::optional<int> refuse;
        std::optional<int> truncate;
        std::optional<qint64> wide;
    } cases[] = {
        {"0", 0, 0, 0},
        {"-7", -7, -7, -7},
        {"2147483647", 2147483647, 2147483647, 2147483647},
        {"2147483648", {}, {}, 2147483648LL},
        {"-2147483648", std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), -2147483648LL},
        {"2.5", {}, 2, {}},
        {"-2.5", {}, -2, {}},
        {"1e10", {}, {}, 10000000000LL},
        {"1e300", {}, {}, {}},
        {"-1e300", {}, {}, {}},
        {"9223372036854775807", {}, {}, std::numeric_limits<qint64>::max()},
        {"9223372036854775808", {}, {}, {}},
        {"\"12\"", {}, {}, {}},
        {"true", {}, {}, {}},
        {"null", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonValue v = parsed(c.json);
        EXPECT_EQ(JsonNumber::toInt(v), c.refuse);
        EXPECT_EQ(JsonNumber::toInt(v, Fraction::Truncate), c.truncate);
        EXPECT_EQ(JsonNumber::toInt64(v), c.wide);
    }
    EXPECT_FALSE(JsonNumber::toInt64(QJsonValue()).has_value());
    EXPECT_FALSE(JsonNumber::toInt(std::numeric_limits<double>::quiet_NaN(), Fraction::Truncate));
    EXPECT_FALSE(JsonNumber::toInt(std::numeric_limits<double>::infinity(), Fraction::Truncate));
    EXPECT_FALSE(JsonNumber::toInt64(9223372036854775808.0).has_value());
    EXPECT_EQ(JsonNumber::toInt64(-9223372036854775808.0), std::numeric_limits<qint64>::min());
}

TEST(JsonNumber, RangeCheckedVariantKeepsItsBounds) {
    EXPECT_EQ(JsonNumber::toIntIn(QJsonValue(1), 1, 114), 1);
    EXPECT_EQ(JsonNumber::toIntIn(QJsonValue(114), 1, 114), 114);
    EXPECT_FALSE(JsonNumber::toIntIn(QJsonValue(0), 1, 114));
    EXPECT_FALSE(JsonNumber::toIntIn(QJsonValue(115), 1, 114));
    EXPECT_FALSE(JsonNumber::toIntIn(QJsonValue(1e300), 1, 114));
    EXPECT_EQ(JsonNumber::toIntIn(QJsonValue(3.9), 1, 114, Fraction::Truncate), 3);
}

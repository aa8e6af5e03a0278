#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>

#include "core/l10n/l10n.h"
#include "features/account/password_rules.h"

namespace {
class RulesTest : public ::testing::Test {
protected:
    void SetUp() override { l10n::setCurrentLocale(QLocale(QLocale::English)); }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }
};

struct PasswordCase {
    QString password, name, email, expected; // expected "" = accepted
};
} // namespace

TEST_F(RulesTest, PasswordRulesInOrder) {
    const QString len = "At least 10 characters.", tooLong = "Password is too long.",
                  repeated = "Cannot be one repeated character.", digits = "Cannot be only numbers.",
                  common = "That password is too common.", builtOn = "Built on a common password.",
                  personal = "Must not contain your name or email.", mix = "Mix letters with numbers or symbols.";
    const QList<PasswordCase> cases{
        {"aaaaaaaaa", {}, {}, len}, // nine: length wins over the repeat rule
        {QString(201, 'x') + "1", {}, {}, tooLong},
        {QString(200, 'x') + "", {}, {}, repeated},
        {"zzzzzzzzzz", {}, {}, repeated},
        {"8264917350", {}, {}, digits},
        {"QwertyUiop", {}, {}, common},      // a list entry in another case
        {"ADMINISTRATOR", {}, {}, common},
        {"xpassword1y", {}, {}, builtOn},    // at most three left once removed
        {"bismillah!!", {}, {}, builtOn},
        {"qwertyqwerty", {}, {}, builtOn},   // typed twice: nothing left
        {"abpassword1yz", {}, {}, ""},       // four left: not built on it
        {"Maryam-2024!", " maryam ", {}, personal},
        {"kayak-river7", "yak", {}, ""},     // three-letter name never looked for
        {"ohsalim1990x", {}, "Salim@mail.example", personal},
        {"mail.example9z", {}, "sam@mail.example", ""}, // the domain is never looked for
        {"riverstone1", {}, {}, ""},         // lower letters and a digit
        {"riverstones", {}, {}, mix},
        {QString::fromUtf8("سلامعليكمو "), {}, {}, mix},        // Arabic letters and a space: one class
        {QString::fromUtf8("سلامعليكمو a"), {}, {}, ""},        // with a Latin letter: two
        {QString::fromUtf8("سلامعليكمو٣٤٥"), {}, {}, mix},      // Arabic-Indic digits count as nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(AccountRules::passwordProblem(c.password, c.name, c.email), c.expected) << c.password.toStdString();
}

TEST_F(RulesTest, DenyListIsLowerCaseAndUnique) {
    const QStringList &list = AccountRules::denyList();
    EXPECT_EQ(list.size(), 44);
    for (const QString &e : list)
        EXPECT_EQ(e, e.toLower());
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size());
}

TEST_F(RulesTest, LoginField) {
    const QString required = "Phone or email is required.", invalid = "Enter a valid phone or email.";
    const QList<std::pair<QString, QString>> cases{
        {"   ", required},
        {"123456", ""},
        {"12345", invalid},
        {"+966 50-123 45", ""},
        {"++96650123", invalid},
        {"a@b", invalid},
        {"a.b@c", ""}, // at sign and dot in any order
        {"  me@example.org ", ""},
        {"05x1234567", invalid},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(AccountRules::loginProblem(text), expected) << text.toStdString();
}

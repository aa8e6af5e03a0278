#include "core/hadith/hadith_favorites.h"
#include "core/l10n/l10n.h"
#include "features/devotions/hadith_screen.h"
#include "preference_store.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class HadithScreenTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    HadithFavorites favorites{&prefs};
    void SetUp() override {
        HadithFavorites::setInstance(&favorites);
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        HadithScreen::clock = [] { return QDateTime(QDate(2026, 1, 1), QTime(9, 0)); };
    }
    void TearDown() override {
        HadithFavorites::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
        HadithScreen::clock = [] { return QDateTime::currentDateTime(); };
    }
    static QStringList keys(const QList<HadithCard *> &cards) {
        QStringList out;
        for (HadithCard *c : cards)
            out << c->key();
        return out;
    }
};

TEST_F(HadithScreenTest, DailyCardOnTheFirstOfJanuary) {
    HadithScreen screen;
    const auto daily = screen.cards(HadithScreen::Daily);
    ASSERT_EQ(daily.size(), 1);
    EXPECT_EQ(daily[0]->key(), QStringLiteral("forty:0"));
    ASSERT_NE(daily[0]->numberBadge(), nullptr);
    EXPECT_EQ(daily[0]->numberBadge()->text(), QStringLiteral("1"));
}

TEST_F(HadithScreenTest, SearchStates) {
    HadithScreen screen;
    // The cards are made for the results in sight.
    screen.resize(420, 860);
    screen.show();
    screen.showTab(HadithScreen::Search);
    QLineEdit *field = screen.searchField();
    EXPECT_EQ(screen.searchState(), QStringLiteral("hint"));
    EXPECT_FALSE(screen.clearButton()->isVisibleTo(&screen));
    struct Case {
        const char *query;
        const char *state;
    };
    const Case cases[] = {
        {"ص", "hint"}, {"صَّ", "hint"}, {" ", "hint"}, {"الصلاه", "results"}, {"زززز", "empty"}};
    for (const Case &c : cases) {
        field->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(screen.searchState(), QString::fromLatin1(c.state)) << c.query;
        // Any character, a space too, brings the clear button.
        EXPECT_TRUE(screen.clearButton()->isVisibleTo(&screen)) << c.query;
    }
    field->setText(QStringLiteral("الصلاه"));
    const QStringList found = keys(screen.cards(HadithScreen::Search));
    EXPECT_FALSE(found.isEmpty());
    QTest::mouseClick(screen.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(screen.searchState(), QStringLiteral("hint"));
}

TEST_F(HadithScreenTest, SavedTabFollowsTableOrderAndEmpties) {
    HadithScreen screen;
    screen.resize(420, 860);
    screen.show();
    screen.showTab(HadithScreen::Saved);
    EXPECT_TRUE(screen.cards(HadithScreen::Saved).isEmpty());
    ASSERT_TRUE(favorites.toggle(QStringLiteral("forty:5")));
    ASSERT_TRUE(favorites.toggle(QStringLiteral("forty:1")));
    const auto saved = [&] { return keys(screen.cards(HadithScreen::Saved)); };
    (void)QTest::qWaitFor([&] { return saved() == QStringList({"forty:1", "forty:5"}); }, 20000);
    EXPECT_EQ(saved(), QStringList({"forty:1", "forty:5"}));
    // The star on the daily card shows the saved state.
    HadithCard *daily = screen.cards(HadithScreen::Daily).first();
    EXPECT_EQ(daily->saveButton()->text(), QStringLiteral("Save"));
    QTest::mouseClick(daily->saveButton(), Qt::LeftButton);
    EXPECT_EQ(daily->saveButton()->text(), QStringLiteral("Saved"));
    (void)QTest::qWaitFor([&] { return saved().size() == 3; }, 20000);
    EXPECT_EQ(saved(), QStringList({"forty:0", "forty:1", "forty:5"}));
    // Removing on the saved tab takes the card away; the last one leaves the empty state.
    for (int i = 0; i < 3; ++i) {
        HadithCard *first = screen.cards(HadithScreen::Saved).first();
        QTest::mouseClick(first->saveButton(), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return saved().size() == 2 - i; }, 20000);
    }
    EXPECT_TRUE(screen.cards(HadithScreen::Saved).isEmpty());
    EXPECT_EQ(favorites.count(), 0);
}

// Many saved: cards only for those in sight, in the table's order, and one
// unsaved leaves the others' cards in place.
TEST_F(HadithScreenTest, ManySavedShowTheOnesInSightInOrder) {
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(favorites.toggle(QStringLiteral("forty:%1").arg(i)));
    HadithScreen screen;
    screen.resize(420, 860);
    screen.show();
    screen.showTab(HadithScreen::Saved);
    const QList<HadithCard *> cards = screen.cards(HadithScreen::Saved);
    ASSERT_GE(cards.size(), 2);
    EXPECT_LT(cards.size(), 40);
    EXPECT_EQ(keys(cards).mid(0, 2), QStringList({"forty:0", "forty:1"}));
    QPointer<HadithCard> second = cards[1];
    ASSERT_TRUE(favorites.toggle(QStringLiteral("forty:0")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return keys(screen.cards(HadithScreen::Saved)).value(0) == "forty:1"; }));
    EXPECT_EQ(screen.cards(HadithScreen::Saved).value(0), second.data());
}

TEST_F(HadithScreenTest, ShareHandsOverTheText) {
    QString shared, subject;
    const auto saved = HadithCard::share;
    HadithCard::share = [&](QWidget *, const QString &text, const QString &subj) {
        shared = text;
        subject = subj;
    };
    HadithScreen screen;
    HadithCard *daily = screen.cards(HadithScreen::Daily).first();
    QTest::mouseClick(daily->shareButton(), Qt::LeftButton);
    HadithCard::share = saved;
    EXPECT_TRUE(shared.endsWith(QStringLiteral("\n\nمن تطبيق «نورافو»")));
    EXPECT_TRUE(shared.contains(QStringLiteral("\n— أَمِيرِ الْمُؤْمِنِينَ")));
    EXPECT_EQ(subject, QStringLiteral("حديث شريف"));
}
} // namespace

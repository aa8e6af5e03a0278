#include "core/asma/asma_names.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/asma/asma_screens.h"
#include "preference_store.h"
#include "widgets/app_scope.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class AsmaScreensTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};

    void SetUp() override { l10n::setCurrentLocale(QLocale(QLocale::English)); }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }
};

TEST_F(AsmaScreensTest, ListShowsEveryNameWithItsMeaning) {
    for (const char *lang : {"ar", "en"}) {
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(lang)));
        AsmaScreen screen;
        const auto names = screen.findChildren<QLabel *>("asmaName");
        const auto meanings = screen.findChildren<QLabel *>("asmaMeaning");
        ASSERT_EQ(names.size(), 99);
        ASSERT_EQ(meanings.size(), 99);
        EXPECT_EQ(names[0]->text(), "الرحمن");
        EXPECT_EQ(meanings[0]->property("plainText").toString(),
                  AsmaNames::meaning(AsmaNames::all()[0], QString(lang) == "ar"));
    }
}

// In Arabic every meaning on both screens is the Arabic one: no English
// meaning, no Latin letter.
TEST_F(AsmaScreensTest, ArabicScreensShowNoEnglishMeaning) {
    l10n::setCurrentLocale(QLocale(QLocale::Arabic));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    const QList<AsmaName> &names = AsmaNames::all();
    AsmaScreen list;
    const auto meanings = list.findChildren<QLabel *>("asmaMeaning");
    ASSERT_EQ(meanings.size(), 99);
    for (int i = 0; i < meanings.size(); ++i) {
        const QString shown = meanings[i]->property("plainText").toString();
        EXPECT_EQ(shown, names[i].meaningAr) << i;
        EXPECT_FALSE(shown.contains(latin)) << i;
    }

    prefs.setStringList("asma_learned", {"0", "1", "2"});
    AsmaMemorizeScreen card(&prefs);
    for (int i = 3; i < 3 + 99; ++i) {
        const int index = i % 99;
        ASSERT_EQ(card.trainer().current(), index);
        EXPECT_EQ(card.meaningText(), names[index].meaningAr);
        EXPECT_FALSE(card.meaningText().contains(latin)) << index;
        card.revealButton()->click();
        card.laterButton()->click();
    }
}

TEST_F(AsmaScreensTest, CardRoundsRevealMarkAndCount) {
    prefs.setStringList("asma_learned", {"0", "1", "2", "3", "4"});
    AsmaMemorizeScreen screen(&prefs);
    const QList<AsmaName> &names = AsmaNames::all();
    EXPECT_EQ(screen.counterText(), "5 / 99 learned");
    EXPECT_EQ(screen.progress(), 5);
    EXPECT_EQ(screen.meaningText(), names[5].meaningEn);
    EXPECT_EQ(screen.nameText(), QString()); // hidden until revealed
    EXPECT_FALSE(screen.laterButton()->isVisibleTo(&screen));

    screen.revealButton()->click();
    EXPECT_EQ(screen.nameText(), names[5].name);
    EXPECT_TRUE(screen.gotItButton()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.gotItButton()->isEnabled());
    screen.gotItButton()->click();
    EXPECT_EQ(screen.counterText(), "6 / 99 learned");
    EXPECT_EQ(screen.meaningText(), names[6].meaningEn);
    EXPECT_EQ(screen.nameText(), QString());
    EXPECT_EQ(prefs.getStringList("asma_learned")->last(), "5");

    screen.revealButton()->click();
    screen.laterButton()->click();
    EXPECT_EQ(screen.counterText(), "6 / 99 learned");
    EXPECT_EQ(screen.trainer().current(), 7);
}
} // namespace

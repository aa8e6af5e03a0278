#include "core/asma/asma_names.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/asma/asma_screens.h"
#include "preference_store.h"
#include "widgets/app_scope.h"

#include <QLabel>
#include <QPushButton>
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

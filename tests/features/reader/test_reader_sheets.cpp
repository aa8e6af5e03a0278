#include "difficult_ayahs_sheet.h"

#include "l10n.h"
#include "preference_store.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

class ReaderSheetsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    qint64 now = 1'750'000'000'000;
    DifficultAyahsStore store{&prefs, [this] { return now; }};
    QWidget window;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        window.resize(420, 860);
        window.show();
    }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }

    DifficultAyahsSheet *openDifficult(DifficultAyahsSheet::Jump jump = {}) {
        auto *sheet = new DifficultAyahsSheet(&window, false, &store, std::move(jump), [this] { return now; });
        sheet->exec();
        EXPECT_TRUE(QTest::qWaitFor([sheet] { return !sheet->isLoading(); }));
        return sheet;
    }
    static QAbstractButton *button(QWidget *tile, const char *name) {
        return tile->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
};
} // namespace

TEST_F(ReaderSheetsTest, DifficultReviewsMoveTheBadgeAndSayWhen) {
    store.toggle({262, 2, 255, 42, QStringLiteral("اللَّهُ لَا إِلَٰهَ إِلَّا هُوَ")});
    DifficultAyahsSheet *sheet = openDifficult();
    QStringList snacks;
    QObject::connect(sheet, &DifficultAyahsSheet::snack, [&](const QString &t) { snacks << t; });
    ASSERT_EQ(sheet->tiles().size(), 1);
    EXPECT_EQ(sheet->tiles().first()->findChild<QLabel *>("difficultLabel")->text(),
              QStringLiteral("Al-Baqarah · Ayah 255"));
    EXPECT_NE(sheet->tiles().first()->findChild<QWidget *>("difficultDue"), nullptr);

    button(sheet->tiles().first(), "difficultGotIt")->click();
    EXPECT_EQ(snacks, QStringList{"Great! Scheduled for a later review."});
    ASSERT_EQ(sheet->tiles().size(), 1);
    EXPECT_EQ(sheet->tiles().first()->findChild<QWidget *>("difficultDue"), nullptr);
    EXPECT_TRUE(store.all().first().isDue(now + kDay));

    // Offered also when not due; forgotten comes back tomorrow.
    button(sheet->tiles().first(), "difficultForgot")->click();
    EXPECT_EQ(snacks.last(), QStringLiteral("No worries — it'll return tomorrow."));
    EXPECT_FALSE(store.all().first().isDue(now));
    EXPECT_TRUE(store.all().first().isDue(now + kDay));
    sheet->dismiss();
}

TEST_F(ReaderSheetsTest, DifficultEmptyTextAndRemovingTheLastEntry) {
    store.toggle({8, 2, 1, 2, QStringLiteral("  ")});
    DifficultAyahsSheet *sheet = openDifficult();
    ASSERT_EQ(sheet->tiles().size(), 1);
    EXPECT_EQ(sheet->tiles().first()->findChild<QLabel *>("difficultText"), nullptr);
    EXPECT_EQ(sheet->findChild<QWidget *>("difficultEmpty"), nullptr);
    button(sheet->tiles().first(), "difficultRemove")->click();
    EXPECT_TRUE(store.all().isEmpty());
    EXPECT_TRUE(sheet->tiles().isEmpty());
    EXPECT_NE(sheet->findChild<QWidget *>("difficultEmpty"), nullptr);
    sheet->dismiss();
}

TEST_F(ReaderSheetsTest, DifficultSurahNames) {
    EXPECT_EQ(DifficultAyahsSheet::_surahName(1), QStringLiteral("Al-Fatihah"));
    EXPECT_EQ(DifficultAyahsSheet::_surahName(115), QStringLiteral("Surah 115"));
    l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
    EXPECT_EQ(DifficultAyahsSheet::_surahName(0), QStringLiteral("سورة 0"));
}

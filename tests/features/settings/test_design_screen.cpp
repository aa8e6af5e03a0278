#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/settings/design_screen.h"
#include "preference_store.h"
#include "widgets/app_scope.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
class DesignTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.sqlite")};
    AppSettings settings{&store};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DesignScreen *page = nullptr;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        settings.load();
        auto *scope = new AppScope(&settings, window.get());
        scope->attachTo(window.get());
        page = new DesignScreen(window.get());
        (new QVBoxLayout(window.get()))->addWidget(page);
        window->resize(420, 860);
        window->show();
    }
    void TearDown() override {
        window.reset();
        l10n::setCurrentLocale(std::nullopt);
    }
    void settle() { QTest::qWait(20); }
    QList<quint32> marked(const char *grid) {
        QList<quint32> out;
        for (QWidget *w : page->findChild<QWidget *>(QString::fromLatin1(grid))->findChildren<QWidget *>())
            if (w->property("selected").toBool())
                out << w->property("argb").value<quint32>();
        return out;
    }
    QStringList markedPalettes() {
        QStringList out;
        for (QWidget *w : page->findChildren<QWidget *>())
            if (w->objectName().startsWith("palette_") && w->property("selected").toBool() && w->isVisible())
                out << w->objectName();
        return out;
    }
    QWidget *palette(const char *name) {
        for (QWidget *w : page->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    bool hasReset() {
        auto *reset = page->findChild<QPushButton *>("designReset");
        return reset && !reset->isHidden();
    }
};

TEST_F(DesignTest, DefaultsPalettesAndReset) {
    // Nothing stored: the first palette and swatches, 100%, no Reset.
    EXPECT_EQ(markedPalettes(), QStringList{"palette_violet_gold"});
    EXPECT_EQ(marked("primarySwatches"), QList<quint32>{0xFF5B2E9D});
    EXPECT_EQ(marked("accentSwatches"), QList<quint32>{0xFFCDAD80});
    EXPECT_EQ(page->findChild<QLabel *>("fontScaleValue")->text(), QStringLiteral("100%"));
    EXPECT_FALSE(hasReset());

    // Earth: its accent is no swatch, the card is marked.
    QTest::mouseClick(palette("palette_earth"), Qt::LeftButton);
    settle();
    EXPECT_EQ(settings.designPrimaryValue(), 0xFF6D4C41u);
    EXPECT_EQ(settings.designAccentValue(), 0xFFD4AF37u);
    EXPECT_EQ(markedPalettes(), QStringList{"palette_earth"});
    EXPECT_TRUE(marked("accentSwatches").isEmpty());
    EXPECT_TRUE(hasReset());

    // A pair matching no palette.
    for (QWidget *w : page->findChild<QWidget *>("accentSwatches")->findChildren<QWidget *>())
        if (w->property("argb").value<quint32>() == 0xFFEC407A)
            QTest::mouseClick(w, Qt::LeftButton);
    settle();
    EXPECT_TRUE(markedPalettes().isEmpty());

    // The default palette removes both stored colours, so Reset goes.
    QTest::mouseClick(palette("palette_violet_gold"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(settings.designPrimaryValue().has_value());
    EXPECT_FALSE(settings.designAccentValue().has_value());
    EXPECT_FALSE(hasReset());
}

TEST_F(DesignTest, FontScaleFollowsTheSliderAndResetClearsAll) {
    auto *slider = page->findChild<QSlider *>("fontScaleSlider");
    slider->setSliderDown(true);
    slider->setValue(9);
    // Applied during the drag, and the slider is still the one being dragged.
    EXPECT_DOUBLE_EQ(settings.designFontScale(), 1.3);
    settle();
    EXPECT_EQ(page->findChild<QSlider *>("fontScaleSlider"), slider);
    slider->setSliderDown(false);
    settle();
    EXPECT_EQ(page->findChild<QLabel *>("fontScaleValue")->text(), QStringLiteral("130%"));
    settings.setDesignPrimary(0xFF1565C0);
    settle();
    ASSERT_TRUE(hasReset());
    page->findChild<QPushButton *>("designReset")->click();
    settle();
    EXPECT_DOUBLE_EQ(settings.designFontScale(), 1.0);
    EXPECT_FALSE(settings.designPrimaryValue().has_value());
    EXPECT_FALSE(hasReset());
    EXPECT_EQ(marked("primarySwatches"), QList<quint32>{0xFF5B2E9D});
}
} // namespace

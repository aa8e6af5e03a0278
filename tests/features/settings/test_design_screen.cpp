#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/settings/design_screen.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/focus_ring.h"
#include "widgets/kit_style.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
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
// A palette, a colour or the font size changed from the keyboard builds the
// page again: the keyboard stays on that control, with its ring (it fell to
// the reset button, or out of the page, at every arrow on the slider). The
// preview's sample button and chip are no Tab stops.
TEST_F(DesignTest, TheKeyboardStaysOnWhatItChangedAndSkipsThePreview) {
    Kit::applyAppearance(AppTheme::light(), 1.0); // the ring follows the focus
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const struct {
        const char *name;
        Qt::Key key;
    } rows[] = {
        {"palette_emerald", Qt::Key_Space},
        {"primarySwatches_3", Qt::Key_Space},
        {"accentSwatches_2", Qt::Key_Return},
        {"fontScaleSlider", Qt::Key_Right},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QPointer<QWidget> control = palette(r.name);
        ASSERT_NE(control, nullptr);
        window->setAttribute(Qt::WA_KeyboardFocusChange); // the keyboard has been used
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        QTest::keyClick(control, r.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control; })) << "the page was built again";
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QWidget *now = QApplication::focusWidget();
            return now && now->objectName() == QLatin1String(r.name) && FocusRing::target() == now;
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
    }
    auto *preview = page->findChild<QWidget *>("designPreview");
    ASSERT_NE(preview, nullptr);
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_FALSE(preview->isAncestorOf(QApplication::focusWidget())) << "step " << i;
    }
}

} // namespace

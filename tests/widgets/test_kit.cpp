#include "core/l10n/l10n.h"
#include "widgets/action_button.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/card.h"
#include "widgets/elided_label.h"
#include "widgets/focus_ring.h"
#include "widgets/form_field.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_fonts.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"
#include "widgets/modal_overlay.h"
#include "widgets/scroll_column.h"
#include "widgets/shared_views.h"
#include "widgets/sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/swatch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {
// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor &c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class KitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        Kit::applyAppearance(AppTheme::light(), 1.0);
    }
    void TearDown() override {
        l10n::setCurrentLocale(std::nullopt);
        Kit::applyAppearance(AppTheme::light(), 1.0);
    }
    // What the root view does on a language change.
    static void switchLanguage(const char *code) {
        const QLocale locale{QString::fromLatin1(code)};
        l10n::setCurrentLocale(locale);
        QApplication::setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
        Live::retranslateAll();
    }
};

// Text and icon roles stay readable on every surface they are drawn on, in
// both brightnesses and with a design colour of the user's.
TEST_F(KitTest, TextRolesReachReadableContrast) {
    using R = Kit::Role;
    const struct {
        R fg, bg;
        double least;
    } pairs[] = {
        {R::OnSurface, R::Surface, 4.5},
        {R::OnSurface, R::Sheet, 4.5},
        {R::OnSurface, R::SurfaceContainer, 4.5},
        {R::OnSurface, R::SurfaceContainerHigh, 4.5},
        {R::Muted, R::Surface, 4.5},
        {R::Muted, R::Sheet, 4.5},
        {R::Muted, R::SurfaceContainer, 4.5},
        {R::OnPrimary, R::Primary, 4.5},
        {R::Primary, R::Surface, 4.5},
        {R::Primary, R::Sheet, 4.5},
        {R::Error, R::Surface, 4.5},
        {R::OnInverseSurface, R::InverseSurface, 4.5},
        {R::Success, R::Surface, 3.0},
        {R::Outline, R::Surface, 3.0},
    };
    for (const ThemeData &theme :
         {AppTheme::light(), AppTheme::dark(), AppTheme::light(QColor(0xFF00AA00), QColor(0xFF0055CC)),
          AppTheme::dark(QColor(0xFF00AA00), QColor(0xFF0055CC))}) {
        for (const auto &p : pairs) {
            const double ratio = contrast(Kit::color(p.fg, theme.scheme), Kit::color(p.bg, theme.scheme));
            EXPECT_GE(ratio, p.least)
                << "dark " << theme.scheme.dark << " roles " << int(p.fg) << "/" << int(p.bg);
        }
        // A badge: its text in a role over a light tint of the same role
        // laid on the sheet or card (a surah's number in the picker).
        const auto over = [](const QColor &top, double alpha, const QColor &under) {
            return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha),
                                    top.greenF() * alpha + under.greenF() * (1 - alpha),
                                    top.blueF() * alpha + under.blueF() * (1 - alpha));
        };
        for (const R text : {R::BrandViolet})
            for (const R under : {R::Sheet, R::SurfaceContainer, R::SurfaceContainerHigh}) {
                const QColor fill =
                    over(Kit::color(text, theme.scheme), 40 / 255.0, Kit::color(under, theme.scheme));
                EXPECT_GE(contrast(Kit::color(text, theme.scheme), fill), 4.5)
                    << "dark " << theme.scheme.dark << " badge text " << int(text) << " on " << int(under);
            }
    }
}

// A selected or marked row of a list (the one Return takes) keeps its text
// readable: plain items and rows built of labels in the text roles, in both
// brightnesses.
TEST_F(KitTest, SelectedListRowsKeepTheirTextReadable) {
    for (const ThemeData &theme : {AppTheme::light(), AppTheme::dark()}) {
        Kit::applyAppearance(theme, 1.0);
        QListWidget list;
        list.resize(320, 160);
        list.addItem(QStringLiteral("Makkah, Saudi Arabia"));
        auto *item = new QListWidgetItem(&list);
        auto *cell = new QWidget;
        auto *v = new QVBoxLayout(cell);
        v->addWidget(
            Kit::textLabel(QStringLiteral("Madinah"), Kit::TextStyle::BodyStrong, Kit::Role::OnSurface));
        v->addWidget(
            Kit::textLabel(QStringLiteral("Saudi Arabia"), Kit::TextStyle::Caption, Kit::Role::Muted));
        item->setSizeHint(cell->sizeHint());
        list.setItemWidget(item, cell);
        list.show();
        for (int row : {0, 1}) {
            list.setCurrentRow(row);
            QCoreApplication::processEvents();
            const QImage shot = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const qreal dpr = shot.devicePixelRatio();
            const QRect r = list.visualItemRect(list.item(row));
            // The fill at the row's far end, away from its text.
            const QColor fill = shot.pixel(qRound((r.right() - 4) * dpr), qRound(r.center().y() * dpr));
            const QString where = QStringLiteral("dark %1 row %2").arg(theme.scheme.dark).arg(row);
            if (row == 1) {
                for (Kit::Role role : {Kit::Role::OnSurface, Kit::Role::Muted})
                    EXPECT_GE(contrast(Kit::color(role, theme.scheme), fill), 4.5)
                        << where.toStdString() << " role " << int(role);
                continue;
            }
            double best = 1;
            for (int y = qRound(r.top() * dpr); y < qRound(r.bottom() * dpr); ++y)
                for (int x = qRound(r.left() * dpr); x < qRound(r.right() * dpr); ++x)
                    best = std::max(best, contrast(QColor(shot.pixel(x, y)), fill));
            EXPECT_GE(best, 4.5) << where.toStdString();
        }
    }
}

// The marked entry of a menu and of a drop-down list reads as well as a
// list's: its text against the fill drawn under it, in both brightnesses.
TEST_F(KitTest, MarkedMenuAndDropDownEntriesKeepTheirTextReadable) {
    for (const ThemeData &theme : {AppTheme::light(), AppTheme::dark()}) {
        Kit::applyAppearance(theme, 1.0);
        QMenu menu;
        menu.addAction(QStringLiteral("Share audio"));
        QAction *marked = menu.addAction(QStringLiteral("Echo & ambience studio"));
        QComboBox combo;
        combo.addItems({QStringLiteral("Shafi'i"), QStringLiteral("Hanafi")});
        combo.show();
        combo.showPopup();
        QTRY_VERIFY(combo.view()->isVisible());
        combo.view()->setCurrentIndex(combo.model()->index(1, 0));
        menu.show();
        menu.setActiveAction(marked);
        QTRY_VERIFY(menu.activeAction() == marked);
        const struct {
            const char *name;
            QWidget *widget;
            QRect row;
        } cases[] = {
            {"menu", &menu, menu.actionGeometry(marked)},
            {"drop-down", combo.view()->viewport(), combo.view()->visualRect(combo.view()->currentIndex())}};
        for (const auto &c : cases) {
            const QImage shot = c.widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const qreal dpr = shot.devicePixelRatio();
            ASSERT_TRUE(c.row.isValid()) << c.name;
            // Inside the row's rounded corners, where only its fill and text are drawn.
            const QRect row = c.row.adjusted(6, 3, -6, -3);
            // The fill at the row's far end, away from its text; the text's darkest or lightest ink.
            const QColor fill = shot.pixel(qRound(row.right() * dpr), qRound(row.center().y() * dpr));
            double best = 1;
            for (int y = qRound(row.top() * dpr); y < qRound(row.bottom() * dpr); ++y)
                for (int x = qRound(row.left() * dpr); x < qRound(row.right() * dpr); ++x)
                    best = std::max(best, contrast(QColor(shot.pixel(x, y)), fill));
            EXPECT_GE(best, 4.5) << c.name << " dark " << theme.scheme.dark;
        }
    }
}

// Texts bound as pairs, the layout direction and the colours follow a
// language or theme change of widgets already on screen.
TEST_F(KitTest, OpenWidgetsFollowLanguageAndThemeInPlace) {
    QWidget window;
    window.resize(500, 400);
    auto *label = new QLabel(&window);
    Live::setText(label, QStringLiteral("مرحبا"), QStringLiteral("Hello"));
    Kit::styleLabel(label, Kit::TextStyle::Body, Kit::Role::Muted);
    auto *button = new ActionButton(QStringLiteral("حفظ"), QStringLiteral("Save"), 0xf0c7,
                                    ActionButton::Variant::Filled, &window);
    auto *field = new FormField(QStringLiteral("email"), QStringLiteral("البريد"), QStringLiteral("Email"), 0,
                                false, &window);
    field->setHelper(QStringLiteral("اكتب بريدك"), QStringLiteral("Type your email"));
    window.show();
    EXPECT_EQ(label->text(), QStringLiteral("Hello"));
    EXPECT_EQ(button->text(), QStringLiteral("Save"));
    EXPECT_EQ(field->caption()->text(), QStringLiteral("Email"));
    EXPECT_EQ(field->message()->text(), QStringLiteral("Type your email"));
    EXPECT_EQ(label->layoutDirection(), Qt::LeftToRight);

    switchLanguage("ar");
    EXPECT_EQ(label->text(), QStringLiteral("مرحبا"));
    EXPECT_EQ(button->text(), QStringLiteral("حفظ"));
    EXPECT_EQ(field->caption()->text(), QStringLiteral("البريد"));
    EXPECT_EQ(field->message()->text(), QStringLiteral("اكتب بريدك"));
    EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);

    const QColor lightText = label->palette().color(QPalette::WindowText);
    const QColor lightFill = button->fillColor();
    const ThemeData dark = AppTheme::dark();
    Kit::applyAppearance(dark, 1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), dark.scheme.onSurfaceVariant.rgba());
    EXPECT_NE(label->palette().color(QPalette::WindowText), lightText);
    EXPECT_EQ(button->fillColor(), dark.scheme.primary);
    EXPECT_NE(button->fillColor(), lightFill);
    EXPECT_EQ(window.palette().color(QPalette::Window).rgba(), dark.scheme.surface.rgba());

    // The text scale resizes tagged texts in place.
    const int before = QFontInfo(label->font()).pixelSize();
    Kit::applyAppearance(dark, 1.3);
    QCoreApplication::processEvents();
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), qRound(before * 1.3));
    switchLanguage("en");
}

// A label in a data colour (an item's accent) keeps it through a theme
// change and the style sheet's polish, where a role's label follows the theme.
TEST_F(KitTest, DataColourStaysWhereARoleFollowsTheTheme) {
    QWidget window;
    auto *role = Kit::textLabel(QStringLiteral("role"), Kit::TextStyle::Body, Kit::Role::Muted, &window);
    auto *data = Kit::textLabel(QStringLiteral("data"), Kit::TextStyle::Body, Kit::Role::Muted, &window);
    const QColor accent = QColor::fromRgba(0xFF1B6B52);
    Kit::setDataColor(data, accent);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(data->palette().color(QPalette::WindowText).rgba(), accent.rgba());
    const ThemeData dark = AppTheme::dark();
    Kit::applyAppearance(dark, 1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(data->palette().color(QPalette::WindowText).rgba(), accent.rgba());
    EXPECT_EQ(role->palette().color(QPalette::WindowText).rgba(), dark.scheme.onSurfaceVariant.rgba());
}

// One sheet for every overlay: Escape and a tap outside dismiss it, an action
// finishes it with its result, and the window taking it down resumes the waiter.
TEST_F(KitTest, SheetClosesOnceWithItsResult) {
    QWidget window;
    window.resize(420, 860);
    window.show();
    for (const int how : {0, 1, 2, 3}) {
        SCOPED_TRACE(how);
        auto *sheet = new Sheet(&window);
        sheet->body()->addWidget(new QLabel(QStringLiteral("body")));
        std::optional<bool> result;
        int closes = 0;
        QObject::connect(sheet, &Sheet::closed, [&](bool r) {
            result = r;
            ++closes;
        });
        sheet->show();
        QCoreApplication::processEvents();
        EXPECT_LT(sheet->panel()->geometry().bottom(), window.height() + 1);
        EXPECT_GT(sheet->panel()->geometry().top(), window.height() / 2); // a bottom sheet
        switch (how) {
        case 0:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case 1:
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
            break;
        case 2:
            sheet->finish(true);
            break;
        case 3:
            delete sheet;
            break;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(result, std::optional<bool>(how == 2));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An alert runs in the interface's direction: its actions at the trailing
// edge, the confirming one last.
TEST_F(KitTest, AlertRunsInTheInterfacesDirection) {
    for (const char *code : {"en", "ar"}) {
        SCOPED_TRACE(code);
        switchLanguage(code);
        QWidget window;
        window.resize(900, 700);
        window.show();
        ModalOverlay *alert = makeAlert(&window, l10n::tr("عنوان", "Title"), l10n::tr("نص", "Text"),
                                        l10n::tr("إلغاء", "Cancel"), l10n::tr("خروج", "Quit"));
        alert->exec();
        auto *cancel = alert->findChild<QPushButton *>("alertCancel");
        auto *confirm = alert->findChild<QPushButton *>("alertConfirm");
        ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->isVisible() && confirm->x() != cancel->x(); }));
        const bool ltr = QString::fromLatin1(code) == "en";
        const QWidget *card = alert->card();
        const int cardMiddle = card->width() / 2;
        const QPoint confirmAt = confirm->mapTo(card, QPoint(confirm->width() / 2, 0));
        EXPECT_EQ(confirm->x() > cancel->x(), ltr);
        EXPECT_EQ(confirmAt.x() > cardMiddle, ltr) << "the actions at the trailing edge";
        alert->finish(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    switchLanguage("en");
}

// A sheet held at a share of the window keeps that height whatever its
// content, and a list inside it scrolls by itself below the fixed rows.
TEST_F(KitTest, SheetHeldAtAShareOfTheWindow) {
    QWidget window;
    window.resize(420, 800);
    window.show();
    auto *sheet = new Sheet(&window);
    sheet->setFillHeight(0.5);
    sheet->body()->addWidget(new QLabel(QStringLiteral("title")));
    auto *list = new QScrollArea;
    auto *rows = new QWidget;
    rows->setMinimumHeight(3000);
    list->setWidget(rows);
    sheet->body()->addWidget(list, 1);
    sheet->show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(sheet->panel()->height(), 400, 1);
    EXPECT_EQ(sheet->panel()->geometry().bottom(), window.height() - 1);
    EXPECT_GT(list->height(), 200); // the list fills the rest and scrolls itself
    EXPECT_TRUE(list->verticalScrollBar()->maximum() > 0);
    sheet->setFillHeight(2.0); // no higher than a sheet goes
    EXPECT_NEAR(sheet->panel()->height(), 800 * 0.92, 1);
    auto *small = new Sheet(&window);
    small->body()->addWidget(new QLabel(QStringLiteral("short")));
    small->show();
    QCoreApplication::processEvents();
    EXPECT_LT(small->panel()->height(), 200); // an ordinary sheet fits its content
    delete small;
    delete sheet;
}

// A centred sheet stays in the middle of its window in either direction,
// also when its panel is held wider than its content asks for.
TEST_F(KitTest, CentredSheetStaysCentredAtItsMinimumWidth) {
    QWidget window;
    window.resize(1440, 900);
    window.show();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window.setLayoutDirection(direction);
        for (const int minimum : {0, 480}) {
            SCOPED_TRACE(minimum);
            auto *sheet = new Sheet(&window, std::nullopt, Sheet::Placement::Centre);
            sheet->body()->addWidget(new QLabel(QStringLiteral("short")));
            sheet->panel()->setMinimumWidth(minimum);
            sheet->show();
            QCoreApplication::processEvents();
            const QRect panel = sheet->panel()->geometry();
            EXPECT_GE(panel.width(), minimum);
            EXPECT_NEAR(panel.center().x(), window.width() / 2, 1);
            delete sheet;
        }
    }
}

// A sheet opened from inside a marked area (a screen beside the shell's
// sidebar) is placed over that area; its barrier still covers the window.
TEST_F(KitTest, SheetSitsOverTheAreaItWasOpenedFrom) {
    QWidget window;
    window.resize(1440, 900);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *sidebar = new QWidget;
    sidebar->setFixedWidth(280);
    auto *area = new QWidget;
    auto *button = new QPushButton(QStringLiteral("open"), area);
    row->addWidget(sidebar);
    row->addWidget(area, 1);
    Sheet::markArea(area);
    window.show();
    QCoreApplication::processEvents();
    for (const auto placement : {Sheet::Placement::Centre, Sheet::Placement::Bottom}) {
        auto *sheet = new Sheet(button, std::nullopt, placement);
        sheet->body()->addWidget(new QLabel(QStringLiteral("short")));
        if (placement == Sheet::Placement::Centre)
            sheet->panel()->setFixedHeight(600); // a list of a fixed share of the window
        sheet->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->geometry(), window.rect());
        const QRect panel = sheet->panel()->geometry();
        EXPECT_NEAR(panel.center().x(), 280 + (1440 - 280) / 2, 1);
        EXPECT_GE(panel.left(), 280);
        if (placement == Sheet::Placement::Centre)
            EXPECT_NEAR(panel.center().y(), 450, 1);
        else
            EXPECT_EQ(panel.bottom(), 899);
        // The window grows: the panel follows the area.
        window.resize(1600, 900);
        QCoreApplication::processEvents();
        EXPECT_NEAR(sheet->panel()->geometry().center().x(), 280 + (1600 - 280) / 2, 1);
        window.resize(1440, 900);
        QCoreApplication::processEvents();
        delete sheet;
    }
    // Opened from outside the area: the whole window.
    auto *other = new Sheet(sidebar, std::nullopt, Sheet::Placement::Centre);
    other->show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(other->panel()->geometry().center().x(), 720, 1);
    delete other;
}

// A sheet in the other brightness (over the night page) takes that
// scheme's colours while the application stays light.
TEST_F(KitTest, SheetCanShowTheOtherBrightness) {
    QWidget window;
    window.resize(600, 600);
    AppScope scope(nullptr);
    scope.setAppearance(AppTheme::light(), 1.0);
    scope.attachTo(&window);
    auto *sheet = new Sheet(&window, true);
    EXPECT_TRUE(sheet->isDarkSheet());
    EXPECT_EQ(sheet->textColor(), AppTheme::dark().scheme.onSurface);
    EXPECT_FALSE(Kit::isDark(&window));
    auto *plain = new Sheet(&window);
    EXPECT_FALSE(plain->isDarkSheet());
    delete sheet;
    delete plain;
}

TEST_F(KitTest, BusyIndicatorTurnsOnlyWhileShown) {
    QWidget window;
    auto *ring = new BusyIndicator(&window);
    EXPECT_FALSE(ring->isTurning());
    window.show();
    EXPECT_TRUE(ring->isTurning());
    ring->hide();
    EXPECT_FALSE(ring->isTurning());
    EXPECT_EQ(ring->color(), Kit::color(Kit::Role::Primary));
    ring->setTone(Kit::Role::OnPrimary);
    EXPECT_EQ(ring->color(), Kit::color(Kit::Role::OnPrimary));
}

// A full-width button keeps its icon beside its label, centred together.
TEST_F(KitTest, ButtonKeepsIconAndLabelTogether) {
    ActionButton button(QStringLiteral("Contact us"), 0xf0e0);
    button.setFullWidth(true);
    button.resize(900, 46);
    EXPECT_LT(button.sizeHint().width(), 300);
    button.setBusy(true);
    EXPECT_TRUE(button.isBusy());
}

// A button or chip given its own size hint shows its whole label: the ink is as wide
// as when the button has room to spare (an elided label ends in "..." instead).
TEST_F(KitTest, ButtonsAndChipsAtTheirSizeHintShowTheirWholeLabel) {
    const auto inkWidth = [](ActionButton &b, int width) {
        b.resize(width, b.sizeHint().height());
        QImage img(b.size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        b.render(&img);
        int left = width, right = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    // The text variant has no fill or border, so the ink is the icon and the label alone.
    const char *labels[] = {"Pick a city manually",  "Try again", "Contact us",    "Reminder before prayer",
                            "Funeral Announcements", "Download",  "Change tafsir", "Calculate your zakat"};
    for (double scale : {1.0, 1.15, 1.3, 1.5}) {
        Kit::applyAppearance(AppTheme::light(), scale);
        for (const char *label : labels) {
            ActionButton b(QString::fromLatin1(label), 0xf1ad, ActionButton::Variant::Text);
            EXPECT_NEAR(inkWidth(b, b.sizeHint().width()), inkWidth(b, b.sizeHint().width() + 60), 1)
                << label << " at " << scale;
        }
        // A chip's outline spans its width; its label is measured without it.
        for (const char *label : {"Cream", "White", "Sepia", "Night", "Before prayer"}) {
            Chip chip(QString::fromLatin1(label), QString::fromLatin1(label), 0);
            const auto labelInk = [&](int width) {
                chip.resize(width, chip.sizeHint().height());
                QImage img(chip.size(), QImage::Format_ARGB32);
                img.fill(Qt::white);
                chip.render(&img);
                int left = width, right = -1;
                const int y0 = img.height() / 4, y1 = img.height() * 3 / 4;
                for (int x = 4; x < img.width() - 4; ++x)
                    for (int y = y0; y < y1; ++y)
                        if (qGray(img.pixel(x, y)) < 200) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                return right - left;
            };
            EXPECT_NEAR(labelInk(chip.sizeHint().width()), labelInk(chip.sizeHint().width() + 60), 1)
                << label << " at " << scale;
        }
    }
}

// A plain push button with an icon keeps its label inside its pill, with
// room on both sides, in either language and brightness.
TEST_F(KitTest, PlainButtonKeepsItsLabelInsideItsPill) {
    const QPixmap icon = [] {
        QPixmap p(16, 16);
        p.fill(Qt::red);
        return p;
    }();
    for (const bool dark : {false, true})
        for (const char *label : {"تصفير الجولة", "Reset round", "تصفير العدّاد والجولات"}) {
            SCOPED_TRACE(std::string(label) + (dark ? " dark" : " light"));
            Kit::applyAppearance(dark ? AppTheme::dark() : AppTheme::light(), 1.0);
            // The direction of the language, as the root view sets it.
            QApplication::setLayoutDirection(
                QString::fromUtf8(label).at(0).unicode() > 0x600 ? Qt::RightToLeft : Qt::LeftToRight);
            QWidget window;
            auto *button = new QPushButton(QIcon(icon), QString::fromUtf8(label), &window);
            button->resize(button->sizeHint());
            window.show();
            const QImage img = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int y0 = img.height() / 4, y1 = img.height() * 3 / 4;
            const QRgb fill = img.pixel(4, img.height() / 2); // the pill beside its content
            int left = img.width(), right = -1;
            for (int x = 0; x < img.width(); ++x)
                for (int y = y0; y < y1; ++y) {
                    const QRgb c = img.pixel(x, y);
                    if (std::abs(qGray(c) - qGray(fill)) > 40 || qRed(c) - qGray(c) > 60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            ASSERT_GE(right, 0) << "no label drawn";
            EXPECT_GE(left, 8) << "width " << img.width();
            EXPECT_LE(right, img.width() - 9) << "width " << img.width();
            // Icon and label together in the middle.
            EXPECT_NEAR(left + right, img.width(), 6);
        }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// A label's "&" is the word "and" (the application marks no shortcut
// letters): every kind of button draws it, and no key sequence is taken from it.
TEST_F(KitTest, EveryLabelWithAnAmpersandShowsIt) {
    EXPECT_EQ(Kit::shownText(QStringLiteral("Create & share")), QStringLiteral("Create & share"));
    EXPECT_TRUE(QKeySequence::mnemonic(QStringLiteral("Create & share")).isEmpty());
    // Drawn at one size, a label with "&" differs from the same label without it.
    const auto picture = [](QWidget &w, const QSize &size) {
        w.resize(size);
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::white);
        w.render(&img);
        return img;
    };
    const std::vector<std::pair<const char *, std::function<QWidget *(const QString &)>>> kinds = {
        {"kit button",
         [](const QString &t) { return new ActionButton(t, 0, ActionButton::Variant::Filled); }},
        {"kit chip", [](const QString &t) { return new Chip(t, t, 0); }},
        {"push button", [](const QString &t) { return new QPushButton(t); }},
        {"check box", [](const QString &t) { return new QCheckBox(t); }},
    };
    for (const auto &[kind, make] : kinds) {
        std::unique_ptr<QWidget> with(make(QStringLiteral("Create & share")));
        std::unique_ptr<QWidget> without(make(QStringLiteral("Create  share")));
        const QSize size(std::max(with->sizeHint().width(), without->sizeHint().width()) + 40,
                         with->sizeHint().height());
        EXPECT_NE(picture(*with, size), picture(*without, size)) << kind;
        // Its whole label fits the size it asks for.
        EXPECT_GE(with->sizeHint().width(), Kit::labelWidth(with->font(), QStringLiteral("Create & share")))
            << kind;
    }
}

// Emoji in texts (tips, results) need the colour emoji face with the UI faces.
TEST_F(KitTest, EmojiHaveAFace) {
    EXPECT_TRUE(QFontDatabase::families().contains(KitFonts::kEmoji));
    EXPECT_EQ(KitFonts::uiFamilies().constLast(), KitFonts::kEmoji);
    QFont font = Kit::font(Kit::TextStyle::Body);
    EXPECT_TRUE(font.families().contains(KitFonts::kEmoji));
    EXPECT_TRUE(QFontMetrics(QFont(KitFonts::kEmoji)).inFontUcs4(0x1F31F)); // 🌟
}

TEST_F(KitTest, SnackBarReplacesTheOneShown) {
    QWidget window;
    window.resize(420, 600);
    window.show();
    SnackBar::show(&window, QStringLiteral("one"));
    SnackBar::showWithAction(&window, QStringLiteral("two"), QStringLiteral("Undo"), [] {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto bars = window.findChildren<QLabel *>(QStringLiteral("snackBar"));
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->text(), QStringLiteral("two"));
    EXPECT_NE(window.findChild<QPushButton *>(QStringLiteral("snackBarAction")), nullptr);
    SnackBar::hide(&window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QLabel *>(QStringLiteral("snackBar")).isEmpty());
}
// A text held to a number of lines shows that many whole lines, the last one
// cut with an ellipsis, and the layout gives the label room for all of them
// (a height cap on a wrapped label cut its first and last lines in half).
TEST_F(KitTest, ClampedLabelShowsWholeLinesEndingInAnEllipsis) {
    const struct {
        const char *name;
        QString text;
        int maxLines;
        int width;
        bool cut;
    } cases[] = {
        {"long Arabic", QStringLiteral("كلمة ").repeated(80).trimmed(), 3, 260, true},
        {"long English", QStringLiteral("word ").repeated(80).trimmed(), 2, 260, true},
        {"fits", QStringLiteral("كلمة كلمة"), 3, 260, false},
        {"wider shows more", QStringLiteral("word ").repeated(80).trimmed(), 3, 600, true},
    };
    for (const auto &c : cases) {
        QWidget box;
        auto *column = new QVBoxLayout(&box);
        ElidedLabel *label =
            Kit::clampedTextLabel(c.text, c.maxLines, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, &box);
        column->addWidget(label);
        column->addStretch();
        box.resize(c.width, 800);
        box.show();
        QCoreApplication::processEvents();
        const QStringList lines = label->text().split(QChar::LineSeparator);
        EXPECT_EQ(label->fullText(), c.text) << c.name;
        EXPECT_LE(lines.size(), c.maxLines) << c.name;
        EXPECT_EQ(lines.constLast().endsWith(QChar(0x2026)), c.cut) << c.name;
        const QFontMetrics fm(label->font());
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), label->contentsRect().width())
                << c.name << ": " << line.toStdString();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.name << ": lines cut off";
        // No shown line wraps again when the label lays it out.
        int oneEach = 0;
        for (const QString &line : lines)
            oneEach += fm.boundingRect(QRect(0, 0, 100000, 100000), 0, line).height();
        EXPECT_EQ(label->heightForWidth(label->width()), oneEach) << c.name;
        if (c.cut)
            EXPECT_EQ(lines.size(), c.maxLines) << c.name;
    }
}

// The styled buttons draw no focus of their own: the kit's ring shows which
// one Space and Return press once the keyboard moved the focus, and a click
// shows none.
TEST_F(KitTest, KeyboardFocusShowsARingAndAClickDoesNot) {
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *first = new QPushButton(QStringLiteral("One"));
    auto *second = new QPushButton(QStringLiteral("Two"));
    auto *field = new QLineEdit;
    for (QWidget *w :
         {static_cast<QWidget *>(first), static_cast<QWidget *>(second), static_cast<QWidget *>(field)})
        row->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(FocusRing::target(), nullptr);

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(FocusRing::target(), second);
    QWidget *ring = nullptr;
    for (QWidget *w : window.findChildren<QWidget *>())
        if (w->isVisible() && w->geometry().contains(second->geometry()) && w != second &&
            w->parentWidget() == &window)
            ring = w;
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->geometry().contains(second->geometry()));

    // A text field shows its focus itself.
    QTest::keyClick(second, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(FocusRing::target(), nullptr);

    QTest::keyClick(field, Qt::Key_Backtab);
    EXPECT_EQ(FocusRing::target(), second);
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(FocusRing::target(), nullptr);
}
// A control flush with the window's edges (a page under a bar) or with its
// scrolled view's (a card in a list) shows the ring on all four sides: the
// ring goes inside where it would lie outside.
TEST_F(KitTest, TheRingOfAControlAtAnEdgeIsDrawnOnEverySide) {
    struct Case {
        const char *name;
        bool scrolled;
    } const cases[] = {{"flush with the window", false}, {"flush with its scrolled view", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(20);
        auto *bar = new QPushButton(QStringLiteral("bar"));
        col->addWidget(bar, 0, Qt::AlignCenter);
        auto *control = new QWidget;
        control->setFocusPolicy(Qt::StrongFocus);
        control->setMinimumHeight(120);
        if (c.scrolled) {
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            auto *list = new QWidget;
            auto *rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->addWidget(control);
            rows->addStretch();
            scroll->setWidget(list);
            col->addWidget(scroll, 1);
        } else {
            col->addWidget(control, 1);
        }
        window.resize(300, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        bar->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(bar, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FocusRing::target() == control; }, 3000));
        const QColor ring = Kit::color(FocusRing::kRole, control);
        const QRect box(control->mapTo(&window, QPoint(0, 0)), control->size());
        const QImage image = window.grab().toImage();
        // Somewhere within a few pixels of each side, in the middle of that side.
        const auto ringNear = [&](QPoint from, QPoint step) {
            for (int i = -6; i <= 6; ++i) {
                const QPoint p = from + step * i;
                if (!image.rect().contains(p))
                    continue;
                const QColor seen = image.pixelColor(p);
                if (std::abs(seen.red() - ring.red()) + std::abs(seen.green() - ring.green()) +
                        std::abs(seen.blue() - ring.blue()) <
                    60)
                    return true;
            }
            return false;
        };
        const int midX = box.center().x(), midY = box.center().y();
        EXPECT_TRUE(ringNear({box.left(), midY}, {1, 0})) << "left";
        EXPECT_TRUE(ringNear({box.right(), midY}, {1, 0})) << "right";
        EXPECT_TRUE(ringNear({midX, box.top()}, {0, 1})) << "top";
        EXPECT_TRUE(ringNear({midX, box.bottom()}, {0, 1})) << "bottom";
    }
}

// A layer over the whole window that takes the keyboard (a sheet's backdrop)
// gets no ring drawn round the window's edge.
TEST_F(KitTest, ALayerOverTheWholeWindowShowsNoRing) {
    QWidget window;
    auto *under = new QPushButton(QStringLiteral("under"), &window);
    auto *layer = new QWidget(&window);
    layer->setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 300);
    layer->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    under->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(under, Qt::Key_Tab);
    ASSERT_TRUE(layer->hasFocus());
    EXPECT_EQ(FocusRing::target(), nullptr);
}

// A bare field lies inside a box that draws its frame: a focused one draws
// no frame of its own over its text.
TEST_F(KitTest, BareFieldDrawsNoFrameWhenFocused) {
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    field->setProperty("kitBare", true);
    field->setText(QStringLiteral("word"));
    row->addWidget(field);
    window.resize(300, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    const QImage image = field->grab().toImage();
    // The field's edges are the colour of its middle's background: no frame.
    const QRgb inside = image.pixel(image.width() - 3, image.height() / 2);
    int framed = 0;
    for (int x = 4; x < image.width() - 4; ++x)
        for (int y : {0, image.height() - 1})
            framed += image.pixel(x, y) != inside;
    EXPECT_EQ(framed, 0) << image.width() << "x" << image.height();
}

// A page body over the art: the art stays under the whole page as it is
// resized, the page hides what lies below it, and clear() empties the column.
TEST_F(KitTest, ScrollColumnOverArtCoversItsPage) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    ScrollColumn *page = ScrollColumn::overArt(&window, 0.6, 10);
    layout->addWidget(page);
    for (int i = 0; i < 3; ++i)
        page->column()->addWidget(new QLabel(QStringLiteral("row")));
    window.resize(420, 600);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->autoFillBackground());
    EXPECT_EQ(page->column()->spacing(), 10);
    auto *art = page->findChild<FlowingArt *>();
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->geometry(), page->rect());
    window.resize(1440, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(art->geometry(), page->rect());
    page->clear();
    EXPECT_EQ(page->column()->count(), 0);
    EXPECT_EQ(page->findChildren<FlowingArt *>().size(), 1);
}
// A page body over the art at a narrow width: wrapped lines get the height
// they need (an aligned layout gave its items only their size hint's height,
// and cut them), and a short column keeps to the top with its own spacing.
TEST_F(KitTest, ScrollColumnOverArtGivesWrappedLinesTheirHeightAndKeepsToTheTop) {
    for (const int rows : {1, 6}) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        ScrollColumn *page = ScrollColumn::overArt(&window, 0.0, 10);
        layout->addWidget(page);
        QList<QLabel *> labels;
        for (int i = 0; i < rows; ++i) {
            auto *l = new QLabel(QStringLiteral("a line of words that wraps at a narrow width ").repeated(6));
            l->setWordWrap(true);
            page->column()->addWidget(l);
            labels << l;
        }
        window.resize(240, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto whole = [&] {
            return std::all_of(labels.cbegin(), labels.cend(),
                               [](QLabel *l) { return l->height() >= l->heightForWidth(l->width()); });
        };
        EXPECT_TRUE(QTest::qWaitFor(whole, 5000)) << rows << " rows: " << labels.first()->height() << " of "
                                                  << labels.first()->heightForWidth(labels.first()->width());
        if (rows == 1) {
            EXPECT_LE(labels.first()->height(), labels.first()->heightForWidth(labels.first()->width()));
            EXPECT_LT(labels.first()->mapTo(page, QPoint(0, 0)).y(), 40);
        }
    }
}

} // namespace

// The focus ring stands out from every surface a control lies on, in both
// brightnesses and with a design colour of the user's.
TEST_F(KitTest, FocusRingContrastsWithEverySurface) {
    using R = Kit::Role;
    for (const ThemeData &theme :
         {AppTheme::light(), AppTheme::dark(), AppTheme::light(QColor(0xFF00AA00), QColor(0xFF0055CC)),
          AppTheme::dark(QColor(0xFF00AA00), QColor(0xFF0055CC))})
        for (R surface :
             {R::Surface, R::SurfaceContainer, R::SurfaceContainerHigh, R::SurfaceVariant, R::Sheet})
            EXPECT_GE(contrast(Kit::color(FocusRing::kRole, theme.scheme), Kit::color(surface, theme.scheme)),
                      3.0)
                << "dark " << theme.scheme.dark << " surface " << int(surface);
}

// Each kind of control of the kit shows the keyboard's focus all around it,
// also when it sits flush at its parent's edge (a chip row, a title bar) and
// beside a neighbour a few pixels away (a segmented row), on a card, in both
// brightnesses.
TEST_F(KitTest, EveryKitControlShowsItsKeyboardFocusAllAround) {
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> controls{
        {"filled button",
         [] {
             return new ActionButton(QStringLiteral("حفظ"), QStringLiteral("Save"), 0,
                                     ActionButton::Variant::Filled);
         }},
        {"text button",
         [] {
             return new ActionButton(QStringLiteral("حفظ"), QStringLiteral("Save"), 0,
                                     ActionButton::Variant::Text);
         }},
        {"chip", [] { return new Chip(QStringLiteral("Sepia")); }},
        {"chosen chip",
         [] {
             auto *chip = new Chip(QStringLiteral("Light"), 0xf185);
             chip->setCheckable(true);
             chip->setChecked(true);
             return chip;
         }},
        {"icon button",
         [] { return Kit::iconButton(0xf013, Kit::Role::OnSurface, QStringLiteral("Settings")); }},
        {"tappable card",
         [] {
             auto *card = new Card;
             card->setTappable(true);
             card->setFixedSize(120, 48);
             return card;
         }},
        {"row button", [] { return Kit::rowButton(QStringLiteral("Makkah"), true); }},
        {"check box", [] { return new QCheckBox(QStringLiteral("Tajweed")); }},
        {"swatch", [] { return new Swatch(QColor(0xFF2E7D32), 32); }},
    };
    for (const ThemeData &theme : {AppTheme::light(), AppTheme::dark()}) {
        Kit::applyAppearance(theme, 1.0);
        for (const auto &[name, make] : controls)
            for (bool brand : {false, true}) {
                SCOPED_TRACE(std::string(name) + (theme.scheme.dark ? " dark" : " light") +
                             (brand ? " brand" : ""));
                QWidget window;
                window.setAutoFillBackground(true);
                auto *outer = new QVBoxLayout(&window);
                outer->setContentsMargins(24, 24, 24, 24);
                auto *start = new QPushButton(QStringLiteral("Start"));
                outer->addWidget(start);
                // On a card, or on the brand's violet panel (the language gate).
                QWidget *card = brand ? new QWidget : new Card;
                if (brand)
                    Kit::setBrandPanel(card, 0);
                outer->addWidget(card);
                auto *row = new QHBoxLayout(card);
                const int inset = brand ? 12 : 0; // the ring lies on the panel
                row->setContentsMargins(inset, inset, inset, inset);
                row->setSpacing(3);
                QWidget *control = make();
                row->addWidget(control);
                row->addWidget(new Chip(QStringLiteral("Next")));
                row->addStretch();
                window.resize(360, 160);
                window.show();
                QApplication::setActiveWindow(&window);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
                start->setFocus(Qt::OtherFocusReason);
                const QImage before = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
                QTest::keyClick(start, Qt::Key_Tab);
                ASSERT_TRUE(control->hasFocus());
                const QImage after = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QRect r(control->mapTo(&window, QPoint(0, 0)), control->size());
                // Outward from the middle of each side, some pixel changed from the
                // picture without focus, and changed enough to be seen.
                const struct {
                    const char *side;
                    QPoint from, step;
                } sides[] = {
                    {"left", {r.left() - 1, r.center().y()}, {-1, 0}},
                    {"right", {r.right() + 1, r.center().y()}, {1, 0}},
                    {"top", {r.center().x(), r.top() - 1}, {0, -1}},
                    {"bottom", {r.center().x(), r.bottom() + 1}, {0, 1}},
                };
                for (const auto &s : sides) {
                    double best = 1;
                    for (int i = 0; i < 8; ++i) {
                        const QPoint p = s.from + s.step * i;
                        if (before.rect().contains(p))
                            best = std::max(best, contrast(QColor(before.pixel(p)), QColor(after.pixel(p))));
                    }
                    EXPECT_GE(best, 3.0) << s.side;
                }
            }
    }
}

// Text and icons of the reader's bars and sheets against what they are drawn
// on, measured on the rendered picture in both themes and on both kinds of
// reading background.
#include "core/l10n/l10n.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/reading/reading_progress.h"
#include "core/settings/app_settings.h"
#include "core/theme/app_theme.h"
#include "core/ui/screen_awake.h"
#include "features/reader/quran_reader_screen.h"
#include "features/reader/reader_controls.h"
#include "features/reader/sheets/difficult_ayahs_sheet.h"
#include "features/reader/sheets/reader_tools_sheet.h"
#include "preference_store.h"
#include "tests/features/reader/reader_fakes.h"
#include "widgets/app_scope.h"
#include "widgets/kit_style.h"
#include "widgets/sheet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace {
double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

struct Reading {
    QString what;
    double ratio;
    bool icon; // 3:1 is enough for an icon, 4.5:1 for text
};

bool isGlyph(const QString &text) {
    // One character of the icon font's private area.
    return text.size() == 1 && text.at(0).unicode() >= 0xe000 && text.at(0).unicode() <= 0xf8ff;
}

// For each enabled text and icon shown inside area: the strongest contrast
// between one of its pixels and its background (the commonest colour of its
// rectangle), on the picture of the whole window.
QList<Reading> measure(QWidget *window, QWidget *area) {
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    QList<Reading> out;
    // The strongest contrast inside a rectangle of a widget against the
    // rectangle's commonest colour.
    const auto read = [&](QWidget *w, const QRect &local, const QString &what, bool icon) {
        if (local.width() < 6 || local.height() < 6)
            return;
        const QRect r = QRect(w->mapTo(window, local.topLeft()), local.size()) & window->rect();
        const QRect px(QPoint(qRound(r.left() * dpr), qRound(r.top() * dpr)),
                       QSize(qRound(r.width() * dpr), qRound(r.height() * dpr)));
        QHash<QRgb, int> counts;
        for (int y = px.top(); y <= px.bottom() && y < shot.height(); ++y)
            for (int x = px.left(); x <= px.right() && x < shot.width(); ++x)
                ++counts[shot.pixel(x, y)];
        if (counts.isEmpty())
            return;
        QRgb background = counts.begin().key();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(background))
                background = it.key();
        double best = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrast(it.key(), background));
        out << Reading{what, best, icon};
    };
    QList<QWidget *> items;
    for (QLabel *l : area->findChildren<QLabel *>())
        items << l;
    for (QAbstractButton *b : area->findChildren<QAbstractButton *>())
        items << b;
    for (QComboBox *c : area->findChildren<QComboBox *>())
        items << c;
    for (QWidget *w : items) {
        if (!w->isVisibleTo(window) || !w->isEnabled())
            continue;
        QString text;
        bool icon = false;
        if (auto *l = qobject_cast<QLabel *>(w)) {
            text = l->text();
            icon = (text.isEmpty() && !l->pixmap().isNull()) || isGlyph(text);
            if (text.isEmpty() && !icon)
                continue;
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            text = b->text();
            // A button drawn from its own glyph and label (the reader's pills) counts as text.
            icon = text.isEmpty() || isGlyph(text);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            text = c->currentText();
            if (text.isEmpty())
                continue;
        }
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        // Only the visible part: a scrolled sheet clips its rows.
        read(w, w->visibleRegion().boundingRect(),
             name + QStringLiteral(" \"") + text.left(24) + QLatin1Char('"'), icon);
    }
    // The first rows of a list (the surah picker).
    for (QListWidget *list : area->findChildren<QListWidget *>()) {
        if (!list->isVisibleTo(window))
            continue;
        for (int i = 0; i < list->count() && i < 6; ++i) {
            const QRect row = list->visualItemRect(list->item(i)) & list->viewport()->rect();
            read(list->viewport(), row, list->objectName() + QStringLiteral(" row ") + list->item(i)->text(),
                 false);
            // Its badge (the surah's number) is text on a fill of its own.
            if (list->item(i)->icon().isNull())
                continue;
            QStyleOptionViewItem opt;
            opt.initFrom(list->viewport());
            opt.rect = list->visualItemRect(list->item(i));
            opt.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
            opt.decorationSize = list->iconSize();
            opt.decorationPosition = QStyleOptionViewItem::Left;
            opt.icon = list->item(i)->icon();
            opt.text = list->item(i)->text();
            opt.font = list->font();
            opt.fontMetrics = QFontMetrics(list->font());
            const QRect badge = list->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, list);
            read(list->viewport(), badge & list->viewport()->rect(),
                 list->objectName() + QStringLiteral(" badge of ") + list->item(i)->text(), false);
        }
    }
    return out;
}

// Fails on every reading under its threshold; needs at least one reading.
void expectReadable(const QList<Reading> &readings, const QString &where) {
    EXPECT_FALSE(readings.isEmpty()) << where.toStdString() << ": nothing measured";
    for (const Reading &r : readings) {
        const double needed = r.icon ? 3.0 : 4.5;
        EXPECT_GE(r.ratio, needed) << where.toStdString() << ": " << r.what.toStdString() << " at " << r.ratio
                                   << ":1";
    }
}

class ToolsPort : public ReaderToolsPort {
  public:
    QuranDisplayMode displayMode() override { return QuranDisplayMode::defaultMode; }
    void setDisplayMode(QuranDisplayMode) override {}
    bool autoScrollActive() override { return false; }
    double autoScrollSpeed() override { return 9.0; }
    void updateAutoScrollSpeed(double) override {}
    void startAutoScroll(int) override {}
    void stopAutoScroll() override {}
    std::optional<int> selectedTafsirIndex() override { return 0; }
    QCoro::Task<> initCatalogue() override { co_return; }
    QList<ToolsCatalogueRow> catalogue() override {
        return {{"تفسير ابن كثير", true, "ar"}, {"English", false, "en"}};
    }
    QCoro::Task<bool> selectCatalogueRow(int) override { co_return true; }
    int currentPage() override { return 77; }
    int currentSurah() override { return 5; }
    int lastSurah() override { return 2; }
    QString lastTime() override { return QStringLiteral("00:01:05"); }
    QCoro::Task<bool> playLastPosition() override { co_return false; }
    void setPlayerSpeed(double) override {}
    void setPlayerRepeat(bool) override {}
    void openSurahInfo(bool, int) override {}
    void openWordStudy(bool) override {}
    void openDifficultAyahs(bool) override {}
    void openIndex(bool) override {}
};

struct Look {
    const char *name;
    bool dark;
};
constexpr Look kLooks[] = {{"light", false}, {"dark", true}};

class ReaderContrastTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    AppSettings settings{&prefs};
    ReadingProgress progress{&prefs};
    qint64 now = 1'750'000'000'000;
    DifficultAyahsStore difficult{&prefs, [this] { return now; }};
    std::unique_ptr<QWidget> window;
    AppScope *scope = nullptr;

    void SetUp() override {
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        window = std::make_unique<QWidget>();
        scope = new AppScope(&settings, window.get());
        scope->attachTo(window.get());
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(420, 860);
        window->show();
    }
    void TearDown() override {
        window.reset();
        Kit::applyAppearance(AppTheme::light(), 1.0);
        l10n::setCurrentLocale(std::nullopt);
    }

    void applyLook(bool dark) {
        const ThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        scope->setAppearance(theme, 1.0, false);
        Kit::applyAppearance(theme, 1.0);
        scope->notifyAppearanceChanged();
        QCoreApplication::processEvents();
    }

    QuranReaderScreen *openReader() {
        QuranReaderScreen::Deps deps;
        deps.mushaf = std::make_unique<FakeMushaf>();
        deps.engines = std::make_unique<FakeEngines>(std::make_shared<FakeEngines::Script>());
        deps.settings = &settings;
        deps.progress = &progress;
        deps.difficult = &difficult;
        auto *reader = new QuranReaderScreen({2, 255}, window.get(), std::move(deps));
        window->layout()->addWidget(reader);
        return reader;
    }
    // No background chosen: the theme's own paper.
    void forgetBackground() {
        prefs.remove(QStringLiteral("quran_bg"));
        settings.load();
    }
};
} // namespace

TEST_F(ReaderContrastTest, BarsReadOnEveryThemeAndReadingBackground) {
    for (const Look &look : kLooks) {
        for (const int bg : {-1, 0, 3}) { // the theme's own, cream and night paper
            const QString where = QStringLiteral("%1 theme, reading background %2").arg(look.name).arg(bg);
            SCOPED_TRACE(where.toStdString());
            applyLook(look.dark);
            if (bg < 0)
                forgetBackground();
            else
                settings.setQuranBg(bg);
            auto *reader = openReader();
            ASSERT_TRUE(QTest::qWaitFor([&] { return reader->initialJumpDone(); }, 5000));
            QTest::qWait(50);
            ASSERT_TRUE(reader->toolbar()->isVisible());
            ASSERT_TRUE(reader->controlBar()->isVisible());
            expectReadable(measure(window.get(), reader->toolbar()), where + QStringLiteral(", top bar"));
            expectReadable(measure(window.get(), reader->controlBar()),
                           where + QStringLiteral(", bottom bar"));
            delete reader;
        }
    }
}

TEST_F(ReaderContrastTest, SheetsReadInTheirOwnAndTheOtherBrightness) {
    difficult.toggle({262, 2, 255, 42, QStringLiteral("اللَّهُ لَا إِلَٰهَ إِلَّا هُوَ")});
    ToolsPort port;
    for (const Look &look : kLooks) {
        for (const bool darkSheet : {false, true}) {
            const QString where =
                QStringLiteral("%1 theme, %2 sheet").arg(look.name, darkSheet ? "dark" : "light");
            SCOPED_TRACE(where.toStdString());
            applyLook(look.dark);

            auto *tools = new ReaderToolsSheet(window.get(), darkSheet, &port, &settings);
            tools->exec();
            ASSERT_TRUE(QTest::qWaitFor([tools] { return tools->listReady(); }));
            QTest::qWait(50);
            expectReadable(measure(window.get(), tools->panel()), where + QStringLiteral(", reader tools"));
            delete tools;

            auto *hard =
                new DifficultAyahsSheet(window.get(), darkSheet, &difficult, {}, [this] { return now; });
            hard->exec();
            ASSERT_TRUE(QTest::qWaitFor([hard] { return !hard->isLoading(); }));
            QTest::qWait(50);
            expectReadable(measure(window.get(), hard->panel()), where + QStringLiteral(", difficult ayahs"));
            delete hard;
        }
        // The surah picker follows the application's brightness.
        const QString where = QStringLiteral("%1 theme, surah picker").arg(look.name);
        QPointer<QWidget> host(window.get());
        auto pick = [](QWidget *context) -> QCoro::Task<> { co_await pickSurah(context); };
        auto task = pick(window.get());
        Sheet *picker = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = window->findChild<Sheet *>()) != nullptr; }));
        QTest::qWait(50);
        expectReadable(measure(window.get(), picker->panel()), where);
        picker->dismiss();
        QCoro::waitFor(std::move(task));
    }
}

// One paper per theme under the reader's bars: without a choice the dark
// theme reads on night paper and the light one on cream, following a theme
// switch at once; a chosen background stays under both themes.
TEST_F(ReaderContrastTest, ThePaperIsTheChoiceElseTheThemesOwnAndFollowsLive) {
    forgetBackground();
    applyLook(true);
    auto *reader = openReader();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->initialJumpDone(); }, 5000));
    auto *column = reader->findChild<QWidget *>(QStringLiteral("readerColumn"));
    ASSERT_NE(column, nullptr);
    const auto paper = [column] { return column->palette().color(QPalette::Window).rgba(); };
    EXPECT_EQ(paper(), AppTheme::kReadingBackground[3]);
    EXPECT_TRUE(reader->readingDark());

    applyLook(false);
    EXPECT_EQ(paper(), AppTheme::kReadingBackground[0]);
    EXPECT_FALSE(reader->readingDark());

    settings.setQuranBg(2); // white, chosen under the light theme
    EXPECT_EQ(paper(), AppTheme::kReadingBackground[2]);
    applyLook(true);
    EXPECT_EQ(paper(), AppTheme::kReadingBackground[2]);
    EXPECT_FALSE(reader->readingDark());
    QTest::qWait(50);
    expectReadable(measure(window.get(), reader->toolbar()), QStringLiteral("dark theme on white paper"));
    delete reader;
}

#include "core/theme/styles.h"
#include "core/utils/download_failure.h"
#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"
#include "core/widgets/small_widgets.h"
#include "core/widgets/styled_spans.h"
#include "preference_store.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/widgets/get_single_ayah.h"
#include "quran/presentation/widgets/mode_views.h"
#include "quran/presentation/widgets/mushaf_port.h"
#include "quran/presentation/widgets/preload_page_view.h"
#include "service/asset_bundle.h"
#include "service/gzip_json_asset_service.h"
#include "tafsir/content_hosts.h"
#include "tafsir/tafsir_ctrl.h"
#include "tafsir/tajweed_aya.h"
#include "tafsir/widgets/font_size_menu.h"
#include "tafsir/widgets/tafsir_chooser.h"
#include "tafsir/widgets/tafsir_modes.h"
#include "tafsir/widgets/tafsir_sheet.h"
#include "tafsir/widgets/tajweed_aya_tab.h"
#include "tests/packages/surafolio_tafsir/content_host_test_support.h"
#include "tests/support/backend/test_backend.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGlyphRun>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QNetworkRequest>
#include <QPaintEngine>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QSlider>
#include <QSslConfiguration>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <memory>

using surafolio::MenuAyah;
using surafolio::TafsirChooserDialog;
using surafolio::TafsirItemWidget;
using surafolio::TafsirSheet;
using surafolio::TajweedAyaTab;

namespace {

// Keyed fixture for surah 2: ayah 2 has a footnote, ayah 3 an empty text,
// ayah 4 no entry at all. Made-up strings only.
const char *kKeyed =
    R"({"2:1":{"t":"fixture text 2:1"},)"
    R"("2:2":{"t":"fixture text 2:2<sup foot_note=\"77\">1</sup>","f":{"77":"fixture note"}},)"
    R"("2:3":{"t":"<br/>"},"2:5":{"t":"fixture text 2:5"}})";

class TafsirSheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        box = std::make_unique<PreferenceStore>(dir.filePath("box.sqlite"));
        PreferenceStore::setBoxInstance(box.get());
        QDir().mkpath(dir.filePath("docs"));
        QFile f(dir.filePath("docs/es.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kKeyed);
        f.close();
        // The Spanish row (29) is on disk and recorded as downloaded.
        box->setStringList("tafsirDownloadIndices", {"3", "28", "29"});
        TafsirCtrl::Config c;
        c.documentsDirectory = dir.filePath("docs");
        c.mirrors = {"https://127.0.0.1:1/a", "https://127.0.0.1:1/b"};
        c.loadBundledText = [this](const QString &, const QString &) {
            return QtFuture::makeReadyFuture(bundledRows);
        };
        ctrl = std::make_unique<TafsirCtrl>(c);
        QCoro::waitFor(ctrl->initTafsir());
        auto settings = TajweedAyaRepository::defaultSettings();
        settings.documentsDirectory = dir.filePath("docs");
        settings.mirrors = {"https://127.0.0.1:1/tajweed_aya.zip"};
        tajweed = std::make_unique<TajweedAyaCtrl>(settings);
        for (int a = 1; a <= 5; ++a)
            page << MenuAyah{7 + a, 2, a, 2, QStringLiteral("fixture ayah 2:%1").arg(a), {}};
    }
    void TearDown() override {
        tajweed.reset();
        ctrl.reset();
        PreferenceStore::setBoxInstance(nullptr);
    }
    QTemporaryDir dir;
    // The rows of the tafsir that ships, as its array-format file holds them.
    QString bundledRows =
        QStringLiteral(R"([{"index":8,"sura":2,"aya":1,"text":"fixture tafsir 2:1","PageNum":2}])");
    std::unique_ptr<PreferenceStore> box;
    std::unique_ptr<TafsirCtrl> ctrl;
    std::unique_ptr<TajweedAyaCtrl> tajweed;
    QList<MenuAyah> page;
};

TEST_F(TafsirSheetTest, OpensOnThePressedAyahWithinThePage) {
    for (auto [pressed, expected] : {std::pair{10, 2}, {8, 0}, {12, 4}, {999, 0}}) {
        TafsirSheet sheet(*ctrl, page, pressed, false, nullptr, tajweed.get());
        EXPECT_EQ(sheet.pageCount(), 5);
        EXPECT_EQ(sheet.currentIndex(), expected) << pressed;
        sheet.showIndex(-3);
        EXPECT_EQ(sheet.currentIndex(), 0);
        sheet.showIndex(40);
        EXPECT_EQ(sheet.currentIndex(), 4);
    }
}

TEST_F(TafsirSheetTest, TranslationCardsShowFootnotesTheNoticeAndNeverAnotherAyah) {
    QCoro::waitFor(ctrl->handleRadioValueChanged(29));
    TafsirSheet sheet(*ctrl, page, 9, true, nullptr, tajweed.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    EXPECT_TRUE(sheet.cardText(0).contains("fixture text 2:1"));
    const QString second = sheet.cardText(1);
    EXPECT_TRUE(second.contains("fixture text 2:2 (1)"));
    EXPECT_TRUE(second.contains(TafsirSheet::footnotesTitle()));
    EXPECT_TRUE(second.contains("(1) fixture note"));
    EXPECT_TRUE(sheet.cardText(2).contains(TafsirSheet::previousAyahsNotice()));
    const QString missing = sheet.cardText(3);
    EXPECT_TRUE(missing.contains("fixture ayah 2:4"));
    EXPECT_FALSE(missing.contains("fixture text"));

    EXPECT_FALSE(sheet.cardIsRightToLeft(0)); // the Spanish row reads left to right
    sheet.fontSizeControl()->slider()->setValue(44);
    EXPECT_EQ(ctrl->fontSize(), 44);
    EXPECT_EQ(box->getDouble("FONT_SIZE"), 44);
}

// On a wide window a card's lines keep a reading measure, centred; on a
// narrow one they take the card's width.
TEST_F(TafsirSheetTest, CardsHoldAReadingMeasure) {
    TafsirSheet sheet(*ctrl, page, 8, false, nullptr, tajweed.get());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    for (const int width : {420, 1440, 1920}) {
        sheet.resize(width, 800);
        // The shown ayah's card.
        QTextBrowser *card = nullptr;
        for (QTextBrowser *c : sheet.findChildren<QTextBrowser *>(QStringLiteral("tafsir_card")))
            if (c->isVisibleTo(&sheet))
                card = c;
        ASSERT_TRUE(card);
        const auto measured = [&] {
            const QRect text = card->viewport()->geometry();
            const int most = qRound(TafsirSheet::kMeasureEm * ctrl->fontSize()) + 1;
            const bool centred = std::abs(text.left() - (card->width() - text.right() - 1)) <= 1;
            return card->isVisible() && centred &&
                   (card->width() > most ? text.width() <= most : text.width() >= card->width() - 24);
        };
        EXPECT_TRUE(QTest::qWaitFor(measured, 5000))
            << width << " card " << card->width() << " text " << card->viewport()->width();
    }
}

TEST_F(TafsirSheetTest, ChooserSelectsARowAndTheCardsFollow) {
    TafsirSheet sheet(*ctrl, page, 8, false, nullptr, tajweed.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    EXPECT_TRUE(sheet.cardText(0).contains("fixture tafsir 2:1"));
    EXPECT_TRUE(sheet.cardIsRightToLeft(0));
    EXPECT_FALSE(sheet.cardText(1).contains("fixture tafsir"));

    TafsirChooserDialog *chooser = sheet.chooser()->openChooser();
    EXPECT_EQ(chooser->headings(), (QStringList{"التفسير", "الترجمة"}));
    TafsirItemWidget *row = chooser->rows().value(29);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isDownloaded());
    QSignalSpy closed(chooser, &TafsirChooserDialog::finished);
    row->pressRow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl->radioValue() == 29 && sheet.isLoaded(); }, 20000));
    EXPECT_EQ(sheet.chooser()->shownName(), ctrl->tafsirAndTranslationItems()[29].name);
    EXPECT_TRUE(closed.count() == 1 || QTest::qWaitFor([&] { return closed.count() == 1; }, 20000));
    EXPECT_TRUE(sheet.cardText(0).contains("fixture text 2:1"));
}

// The sheet's and the chooser's own labels speak the host's interface
// language and change with it while open; the tafsir stays as written.
TEST_F(TafsirSheetTest, LabelsFollowTheInterfaceLanguageLive) {
    bool arabic = false;
    HostLanguage::setProvider([&arabic] { return arabic; });
    TafsirSheet sheet(*ctrl, page, 8, false, nullptr, tajweed.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    TafsirChooserDialog *chooser = sheet.chooser()->openChooser();
    auto *title = sheet.findChild<QLabel *>(QStringLiteral("tafsir_title"));
    ASSERT_TRUE(title);
    const auto texts = [&] {
        return QStringList{sheet.tabs()->tabText(0), sheet.tabs()->tabText(1), title->text(),
                           chooser->windowTitle()} +
               chooser->headings();
    };
    EXPECT_EQ(texts(),
              (QStringList{"Tafsir", "Tajweed rules", "Tafsir", "Change tafsir", "Tafsir", "Translations"}));
    arabic = true;
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&sheet, &change);
    QCoreApplication::sendEvent(chooser, &change);
    EXPECT_EQ(texts(),
              (QStringList{"التفسير", "أحكام التجويد", "التفسير", "تغيير التفسير", "التفسير", "الترجمة"}));
    EXPECT_TRUE(sheet.cardText(0).contains("fixture tafsir 2:1"));
    HostLanguage::setProvider({});
    chooser->closeChooser();
}

// The sheet and its chooser run in the interface's direction (its title at
// the leading edge), and change with it while open; the Arabic tafsir on the
// cards stays right to left.
TEST_F(TafsirSheetTest, RunsInTheInterfacesDirectionWhileItsArabicTafsirStaysRightToLeft) {
    bool arabic = false;
    HostLanguage::setProvider([&arabic] { return arabic; });
    TafsirSheet sheet(*ctrl, page, 8, false, nullptr, tajweed.get());
    sheet.resize(900, 600);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    TafsirChooserDialog *chooser = sheet.chooser()->openChooser();
    auto *title = sheet.findChild<QLabel *>(QStringLiteral("tafsir_title"));
    ASSERT_TRUE(title);
    for (const bool ar : {false, true}) {
        SCOPED_TRACE(ar);
        if (ar != arabic) {
            arabic = ar;
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(&sheet, &change);
            QCoreApplication::sendEvent(chooser, &change);
        }
        const Qt::LayoutDirection dir = ar ? Qt::RightToLeft : Qt::LeftToRight;
        EXPECT_EQ(sheet.layoutDirection(), dir);
        EXPECT_EQ(chooser->layoutDirection(), dir);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QWidget *c = sheet.chooser();
                return title->isVisible() && (title->x() < c->x()) == !ar;
            },
            5000));
        const QTextDocument *card = sheet.cardDocument(0);
        ASSERT_TRUE(card);
        const QTextBlock tafsir = card->find(QStringLiteral("fixture tafsir 2:1")).block();
        ASSERT_TRUE(tafsir.isValid());
        EXPECT_EQ(tafsir.textDirection(), Qt::RightToLeft);
    }
    HostLanguage::setProvider({});
    chooser->closeChooser();
}

// Every text of the chooser reads on what it is drawn over, in both looks and
// whatever the window's palette gives for text on the primary colour.
TEST_F(TafsirSheetTest, ChooserTextsReadInBothLooks) {
    struct Look {
        const char *name;
        bool dark;
        QRgb primary, onPrimary;
    };
    const Look looks[] = {
        {"light", false, 0xFF6750A4, 0xFFFFFFFF},
        {"dark", true, 0xFFD0BCFF, 0xFF381E72},
        {"dark, white on primary", true, 0xFFD0BCFF, 0xFFFFFFFF},
    };
    for (const Look &l : looks) {
        surafolio::StyleContext ctx;
        ctx.primary = QColor::fromRgba(l.primary);
        ctx.onPrimary = QColor::fromRgba(l.onPrimary);
        const auto style = surafolio::TafsirStyle::defaults(ctx, l.dark);
        TafsirChooserDialog chooser(*ctrl, style, l.dark);
        ASSERT_FALSE(chooser.headings().isEmpty());
        for (QLabel *label : chooser.findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            const QColor behind = label->autoFillBackground() ? label->palette().color(QPalette::Window)
                                                              : style.dialogBackgroundColor;
            EXPECT_GE(surafolio::contrastRatio(label->palette().color(QPalette::WindowText), behind), 4.5)
                << l.name << ": " << label->text().toStdString();
        }
        auto *close = chooser.findChild<QWidget *>(QStringLiteral("tafsir_chooser_close"));
        ASSERT_TRUE(close);
        EXPECT_GE(surafolio::contrastRatio(close->palette().color(QPalette::ButtonText),
                                           style.dialogBackgroundColor),
                  3.0)
            << l.name;
    }
}

TEST_F(TafsirSheetTest, ChooserRowsFollowDownloadsAndDeletionRules) {
    TafsirChooserDialog chooser(*ctrl, surafolio::TafsirStyle::defaults({}, false), false);
    const auto rows = chooser.rows();
    ASSERT_EQ(rows.size(), ctrl->tafsirAndTranslationItems().size());
    using Lead = TafsirItemWidget::Lead;
    // Defaults keep the selection circle, other downloaded rows offer delete,
    // the rest a download button; a second line under the Arabic tafsirs (their
    // book) and under a translation named by its work (its language).
    const std::tuple<int, Lead, bool> cases[] = {
        {3, Lead::circle, true},   {28, Lead::circle, false},  {29, Lead::remove, false},
        {0, Lead::download, true}, {27, Lead::download, true}, {44, Lead::download, true},
    };
    for (const auto &[index, lead, book] : cases) {
        EXPECT_EQ(rows[index]->lead(), lead) << index;
        EXPECT_EQ(!rows[index]->bookNameLine().trimmed().isEmpty(), book) << index;
    }
    EXPECT_TRUE(rows[3]->isSelected());

    // A row that is not downloaded cannot be selected.
    rows[5]->pressRow();
    QTest::qWait(50);
    EXPECT_EQ(ctrl->radioValue(), 3);

    // While one row downloads only it shows the rings and hides its button;
    // pressing another row's button meanwhile starts nothing.
    rows[5]->pressLead(); // the mirrors here refuse connections
    EXPECT_EQ(ctrl->downloadIndex(), 5);
    if (ctrl->isDownloadStarting() || ctrl->isDownloading()) {
        EXPECT_TRUE(rows[5]->showsStartRing());
        EXPECT_FALSE(rows[5]->showsDownloadButton());
        EXPECT_TRUE(rows[6]->showsDownloadButton());
        EXPECT_FALSE(rows[6]->showsStartRing());
        rows[6]->pressLead();
        EXPECT_EQ(ctrl->downloadIndex(), 5);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !ctrl->isDownloading() && !ctrl->isDownloadStarting(); }, 20000));
    EXPECT_EQ(rows[5]->lead(), Lead::download);
    EXPECT_TRUE(rows[5]->showsDownloadButton());
    // Why, under the row's names; the other rows have nothing to tell.
    EXPECT_EQ(rows[5]->failureLine(), DownloadFailures::text(DownloadFailure::unreachable));
    EXPECT_TRUE(rows[6]->failureLine().isEmpty());

    // Deleting the selected row selects the default tafsir again.
    QCoro::waitFor(ctrl->handleRadioValueChanged(29));
    rows[29]->pressLead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows[29]->lead() == Lead::download; }, 20000));
    EXPECT_EQ(ctrl->radioValue(), 3);
    // The defaults offer no delete at all.
    rows[3]->pressLead();
    rows[28]->pressLead();
    QTest::qWait(50);
    EXPECT_EQ(rows[3]->lead(), Lead::circle);
    EXPECT_EQ(rows[28]->lead(), Lead::circle);
}

// The chooser by keys alone: a key opens it with the keyboard on the
// selected row, Down and Up walk the rows, Tab and Backtab go round the
// chooser's own controls and never to the window behind, Return or Space
// downloads a row that can be fetched and chooses a downloaded one (which
// closes it), and Escape closes it with the keyboard back on its button.
TEST_F(TafsirSheetTest, TheChooserIsWalkedByKeys) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *behind = new QPushButton(QStringLiteral("behind"), &window);
    col->addWidget(behind);
    auto *button =
        new surafolio::ChangeTafsirDialog(*ctrl, surafolio::TafsirStyle::defaults({}, false), false, &window);
    col->addWidget(button);
    window.resize(600, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto chooser = [&] { return window.findChild<TafsirChooserDialog *>(); };
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto open = [&](Qt::Key key) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
        return QTest::qWaitFor([&] { return chooser() && chooser()->isVisible(); });
    };
    for (const Qt::Key press : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(press == Qt::Key_Return ? "Return" : "Space");
        QCoro::waitFor(ctrl->handleRadioValueChanged(3));
        ASSERT_TRUE(open(press));
        TafsirChooserDialog *c = chooser();
        EXPECT_EQ(focused(), c->rows()[3]);
        QTest::keyClick(focused(), Qt::Key_Down);
        EXPECT_EQ(focused(), c->rows()[4]);
        QTest::keyClick(focused(), Qt::Key_Up);
        QTest::keyClick(focused(), Qt::Key_Up);
        EXPECT_EQ(focused(), c->rows()[2]);
        EXPECT_EQ(c->currentRow(), 2);
        for (const Qt::Key tab : {Qt::Key_Tab, Qt::Key_Backtab})
            for (int i = 0; i < 5; ++i) {
                QTest::keyClick(focused(), tab);
                EXPECT_TRUE(focused() && c->isAncestorOf(focused())) << i;
            }
        EXPECT_EQ(focused(), c->rows()[2]) << "Backtab retraces Tab";

        const auto downloadEnds = [&] {
            return QTest::qWaitFor([&] { return !ctrl->isDownloading() && !ctrl->isDownloadStarting(); },
                                   20000);
        };
        QTest::keyClick(focused(), press); // not downloaded: its download starts
        EXPECT_EQ(ctrl->downloadIndex(), 2);
        EXPECT_TRUE(ctrl->isDownloadStarting() || ctrl->isDownloading());
        ASSERT_TRUE(downloadEnds());
        // Its download control is the row's next stop and keeps the keyboard through a download.
        QAbstractButton *lead = c->rows()[2]->leadButton();
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), lead);
        QTest::keyClick(focused(), press);
        EXPECT_TRUE(ctrl->isDownloadStarting() || ctrl->isDownloading());
        EXPECT_EQ(focused(), lead);
        ASSERT_TRUE(downloadEnds());
        EXPECT_EQ(focused(), lead);
        QTest::keyClick(focused(), Qt::Key_Backtab);
        EXPECT_EQ(focused(), c->rows()[2]);
        for (int i = 0; i < 45 && c->currentRow() != 29; ++i)
            QTest::keyClick(focused(), Qt::Key_Down);
        ASSERT_EQ(c->currentRow(), 29);
        QPointer<TafsirChooserDialog> alive(c);
        QTest::keyClick(focused(), press); // downloaded: chosen, and the chooser closes
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 20000));
        EXPECT_EQ(ctrl->radioValue(), 29);
    }
    ASSERT_TRUE(open(Qt::Key_Return));
    QPointer<TafsirChooserDialog> alive(chooser());
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }));
    EXPECT_EQ(focused(), button);
}

// This build names no source of the tajweed notes: the tab says they are
// not available in it, in the interface's language, and offers no download.
TEST_F(TafsirSheetTest, TajweedNotesWithoutASourceSayTheyAreNotAvailable) {
    auto settings = TajweedAyaRepository::defaultSettings();
    settings.documentsDirectory = dir.filePath("docs");
    TajweedAyaCtrl unsourced(settings);
    for (const bool arabic : {true, false}) {
        HostLanguage::setProvider([arabic] { return arabic; });
        TajweedAyaTab tab(unsourced, page[1], false, surafolio::TafsirStyle::defaults({}, false));
        EXPECT_EQ(tab.state(), TajweedAyaTab::State::unavailable);
        EXPECT_EQ(tab.shownText(), arabic ? QStringLiteral("أحكام التجويد غير متاحة في هذا الإصدار.")
                                          : QStringLiteral("Tajweed notes are not available in this build."));
        EXPECT_EQ(tab.downloadButton(), nullptr);
        tab.pressDownload();
        EXPECT_FALSE(unsourced.isDownloading());
    }
    HostLanguage::setProvider(nullptr);
}

// By keys alone: from the sheet's tabs to the tajweed tab, Tab to its
// download button, and Return starts the download.
TEST_F(TafsirSheetTest, TheTajweedDownloadIsReachedAndPressedByKeys) {
    QWidget window;
    window.resize(900, 700);
    auto *sheet = new TafsirSheet(*ctrl, QList<MenuAyah>{page[1]}, page[1].uq, false, &window, tajweed.get());
    sheet->resize(window.size());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *tabs = sheet->findChild<QTabWidget *>(QStringLiteral("tafsir_tabs"));
    ASSERT_NE(tabs, nullptr);
    tabs->tabBar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs->tabBar(), Qt::Key_Left); // the second tab, right to left
    ASSERT_EQ(tabs->currentIndex(), 1);
    auto *tab = sheet->findChild<TajweedAyaTab *>();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->state(), TajweedAyaTab::State::notDownloaded);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab->downloadButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(tab->state(), TajweedAyaTab::State::downloading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tajweed->isDownloading(); }, 20000));
}

TEST_F(TafsirSheetTest, TajweedTabShowsItsStates) {
    const auto style = surafolio::TafsirStyle::defaults({}, false);
    {
        TajweedAyaTab tab(*tajweed, MenuAyah{0, 0, 0, 0, {}, {}}, false, style);
        EXPECT_EQ(tab.state(), TajweedAyaTab::State::surahNotFound);
        EXPECT_EQ(tab.shownText(), "تعذّر تحديد رقم السورة");
    }
    {
        // The style holds Arabic; the English interface reads its own texts.
        HostLanguage::setProvider([] { return false; });
        TajweedAyaTab en(*tajweed, page[1], false, style);
        EXPECT_EQ(en.shownText(), "Tajweed rules are not downloaded.\nDownload");
        HostLanguage::setProvider(nullptr);
    }
    TajweedAyaTab offer(*tajweed, page[1], false, style);
    EXPECT_EQ(offer.state(), TajweedAyaTab::State::notDownloaded);
    EXPECT_TRUE(offer.shownText().contains("بيانات أحكام التجويد غير محمّلة."));
    EXPECT_TRUE(offer.shownText().contains("تحميل"));
    ASSERT_TRUE(offer.downloadButton());
    // Two quick taps start one download; it fails here and the offer comes back.
    offer.pressDownload();
    EXPECT_EQ(offer.state(), TajweedAyaTab::State::downloading);
    EXPECT_TRUE(offer.shownText().contains("جاري التحميل...")) << offer.shownText().toStdString();
    EXPECT_TRUE(offer.shownText().contains("0%"));
    EXPECT_TRUE(offer.failureText().isEmpty());
    offer.pressDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tajweed->isDownloading(); }, 20000));
    EXPECT_EQ(offer.state(), TajweedAyaTab::State::notDownloaded);
    EXPECT_EQ(tajweed->downloadProgress(), 0);
    // Why, under the button: the notes' mirror does not answer here.
    EXPECT_EQ(offer.failureText(), DownloadFailures::text(DownloadFailure::unreachable));

    // Notes on disk: each ayah shows its note, a blank note or a missing one
    // the empty text, a broken file the failure.
    const QString folder = dir.filePath("docs/tajweed_aya/set");
    QDir().mkpath(folder);
    QFile notes(folder + "/sura_002.json");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(R"([{"aya_number":2,"content":"fixture note 2:2"},{"aya_number":3,"content":"   "}])");
    notes.close();
    QFile broken(folder + "/sura_003.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[{");
    broken.close();
    box->setBool("tajweed_aya_downloaded_v1", true);
    emit tajweed->updated("tajweed_data"); // what a finished download sends
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer.state() == TajweedAyaTab::State::note; }, 20000));
    EXPECT_EQ(offer.shownText(), "fixture note 2:2");

    struct Case {
        MenuAyah ayah;
        TajweedAyaTab::State state;
        QString text;
    } cases[] = {
        {page[2], TajweedAyaTab::State::empty, "لا توجد بيانات تجويد لهذه الآية."},
        {page[3], TajweedAyaTab::State::empty, "لا توجد بيانات تجويد لهذه الآية."},
        {MenuAyah{300, 3, 1, 50, {}, {}}, TajweedAyaTab::State::loadError, "تعذّر تحميل أحكام التجويد."},
        {MenuAyah{700, 4, 1, 77, {}, {}}, TajweedAyaTab::State::empty, "لا توجد بيانات تجويد لهذه الآية."},
    };
    for (const auto &c : cases) {
        TajweedAyaTab tab(*tajweed, c.ayah, false, style);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.state() == c.state; }, 20000)) << c.ayah.uq;
        EXPECT_TRUE(tab.shownText().startsWith(c.text)) << c.ayah.uq;
    }
}

// Pages of a made-up mushaf: page p holds running numbers 3p-2..3p; surah 2
// starts at running number 8 (page 3).
class FakePages : public surafolio::MushafPageSource {
  public:
    bool isLoaded() const override { return true; }
    QVector<surafolio::PageRow> rows(int) override { return {}; }
    bool isFontReady(int) const override { return true; }
    void ensurePagesLoaded(int, int) override {}
    qreal advance(int, const QString &, qreal) const override { return 0; }
    qreal ascent(int, qreal) const override { return 0; }
    qreal descent(int, qreal) const override { return 0; }
    void paint(QPainter &, int, QPointF, const QString &, qreal, surafolio::GlyphVariant,
               const QColor &) const override {}
    int juzOfPage(int) const override { return 1; }
    QVector<int> surahsOnPage(int) const override { return {}; }
    QString hizbQuarterLabel(int) const override { return {}; }
    bool hasSajda(int) const override { return false; }
    std::optional<MenuAyah> ayahByUq(int uq) const override {
        if (uq < 1 || uq > 6236)
            return std::nullopt;
        const int surah = uq < 8 ? 1 : 2;
        const int ayah = uq < 8 ? uq : uq - 7;
        return MenuAyah{
            uq, surah, ayah, (uq + 2) / 3, QStringLiteral("fixture ayah %1:%2").arg(surah).arg(ayah), {}};
    }
    std::optional<MenuAyah> ayahBySurah(int, int) const override { return std::nullopt; }
    std::optional<surafolio::SurahInfoData> surahInfo(int) const override { return std::nullopt; }
    QString surahNameArabic(int surah) const override {
        return QStringLiteral("fixture surah %1").arg(surah);
    }
};

TEST(TafsirModes, AyahsOfAPageAreFoundByRunningNumber) {
    FakePages pages;
    const std::tuple<int, int, int> cases[] = {{1, 1, 3}, {3, 7, 3}, {2079, 6235, 2}, {2080, 0, 0}};
    for (const auto &[page, first, count] : cases) {
        const auto list = surafolio::ayahsOfPage(pages, page);
        ASSERT_EQ(list.size(), count) << page;
        if (count)
            EXPECT_EQ(list.first().uq, first) << page;
    }
}

TEST_F(TafsirSheetTest, InlineCardsCollapseAndShowFootnotesOnlyWhenExpanded) {
    FakePages pages;
    QCoro::waitFor(ctrl->handleRadioValueChanged(29));
    surafolio::AyahTafsirInlinePage::Options options;
    surafolio::AyahTafsirInlinePage inline_(&pages, nullptr, *ctrl, 2, false, options); // page 3: 2:1 .. 2:2
    inline_.resize(420, 800);
    ASSERT_EQ(inline_.cardCount(), 3); // 1:7, 2:1, 2:2
    EXPECT_TRUE(inline_.cardTafsirText(1).contains("fixture text 2:1"));
    EXPECT_TRUE(inline_.cardTafsirText(2).contains("fixture text 2:2"));
    EXPECT_FALSE(inline_.cardTafsirText(2).contains("الحواشي"));
    EXPECT_FALSE(inline_.cardTafsirText(0).contains("fixture text")); // no entry: never another ayah's
    inline_.toggleExpanded(2);
    EXPECT_TRUE(inline_.isExpanded(2));
    EXPECT_TRUE(inline_.cardTafsirText(2).contains("الحواشي:"));
    EXPECT_TRUE(inline_.cardTafsirText(2).contains("(1) fixture note"));
    inline_.toggleExpanded(2);
    EXPECT_FALSE(inline_.cardTafsirText(2).contains("الحواشي"));

    // Choosing the array-format tafsir reloads the cards with it.
    QCoro::waitFor(ctrl->handleRadioValueChanged(3));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return inline_.cardTafsirText(1).contains("fixture tafsir 2:1"); }, 20000));
    EXPECT_FALSE(inline_.cardTafsirText(2).contains("fixture"));
}

// The content host gives an ayah's footnotes as one text that its words do
// not refer to; the ayah cards and the side panel of the page-with-tafsir
// mode show it, expanded, as the sheet does.
TEST_F(TafsirSheetTest, TheHostsFootnotesShowInTheAyahCardsAndTheSidePanel) {
    QFile f(dir.filePath("docs/es.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // As a download writes the host's surahs: the notes under one id no reference names.
    f.write(R"({"2:1":{"t":"fixture text 2:1"},)"
            R"("2:2":{"t":"fixture text 2:2[1]","f":{"notes":"[1] fixture host note 2:2"}}})");
    f.close();
    QCoro::waitFor(ctrl->handleRadioValueChanged(29));
    FakePages pages;
    using surafolio::AyahTafsirInlinePage;
    // Page 3: 1:7, 2:1, 2:2.
    AyahTafsirInlinePage cards(&pages, nullptr, *ctrl, 2, false, {});
    AyahTafsirInlinePage panel(&pages, nullptr, *ctrl, 2, false, AyahTafsirInlinePage::Options::sidePanel());
    for (AyahTafsirInlinePage *view : {&cards, &panel}) {
        SCOPED_TRACE(view->hasHeaderRows() ? "ayah cards" : "side panel");
        ASSERT_EQ(view->cardCount(), 3);
        EXPECT_TRUE(view->cardTafsirText(2).contains("fixture text 2:2"));
        EXPECT_FALSE(view->cardTafsirText(2).contains("fixture host note"));
        view->toggleExpanded(2);
        const QString expanded = view->cardTafsirText(2);
        EXPECT_TRUE(expanded.contains(TafsirSheet::footnotesTitle())) << expanded.toStdString();
        EXPECT_TRUE(expanded.contains("[1] fixture host note 2:2")) << expanded.toStdString();
        EXPECT_FALSE(view->cardTafsirText(1).contains("fixture host note"));
    }
}

// A card's "read more" speaks the interface language, also after the
// language changes under an open page.
TEST_F(TafsirSheetTest, InlineToggleFollowsTheInterfaceLanguage) {
    FakePages pages;
    QCoro::waitFor(ctrl->handleRadioValueChanged(29));
    HostLanguage::setProvider([] { return false; });
    surafolio::AyahTafsirInlinePage inline_(&pages, nullptr, *ctrl, 2, false, {});
    inline_.resize(420, 800);
    const auto toggles = [&] {
        QStringList out;
        for (QPushButton *b : inline_.findChildren<QPushButton *>(QStringLiteral("inline_toggle")))
            out << b->text();
        return out;
    };
    ASSERT_FALSE(toggles().isEmpty());
    EXPECT_TRUE(toggles().first().startsWith(QStringLiteral("Read more"))) << toggles().first().toStdString();
    HostLanguage::setProvider([] { return true; });
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&inline_, &change);
    ASSERT_FALSE(toggles().isEmpty());
    for (const QString &t : toggles())
        EXPECT_TRUE(t.startsWith(QStringLiteral("اقرأ المزيد"))) << t.toStdString();
    HostLanguage::setProvider(nullptr);
}

// The cards of a page are one Tab stop walked by the arrows: Up and Down go
// from card to card with the keyboard's mark, Return and the menu keys go to
// the card's tools, which follow it in the Tab order; a press that builds the
// cards again keeps the keyboard on its tool; Left and Right turn the page,
// the keyboard going with it, and the pages built beside stay out of reach.
TEST_F(TafsirSheetTest, TheCardsAreOneTabStopWalkedByTheArrows) {
    FakePages pages;
    QCoro::waitFor(ctrl->handleRadioValueChanged(29));
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *before = new QPushButton(QStringLiteral("before"), &window);
    col->addWidget(before);
    surafolio::PageController controller(2, 1.0);
    auto *view = surafolio::PatchedPreloadPageView::builder(
        &controller,
        [&](int index, QWidget *parent) -> QWidget * {
            return new surafolio::AyahTafsirInlinePage(&pages, nullptr, *ctrl, index, false, {}, parent);
        },
        nullptr, nullptr, 1, &window);
    view->animationMs = 0;
    col->addWidget(view, 1);
    auto *after = new QPushButton(QStringLiteral("after"), &window);
    col->addWidget(after);
    window.resize(420, 860);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto page = [&](int index) {
        return qobject_cast<surafolio::AyahTafsirInlinePage *>(view->cell(index));
    };
    const auto focused = [] { return QApplication::focusWidget(); };
    // Page 3: 1:7 without text, 2:1 and 2:2 with theirs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page(2) && page(2)->cardCount() == 3 && page(2)->cardTafsirText(1).contains("2:1"); },
        20000));
    view->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == page(2)->card(0); }, 5000))
        << "the view hands the keyboard to the first card";

    // From before to after: the page's stops, one card among them, its tools after it.
    const auto stops = [&] {
        QWidgetList out;
        before->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 40 && focused() != after; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            out << focused();
        }
        return out;
    };
    const auto checkStops = [&](int index, const char *when) {
        SCOPED_TRACE(when);
        const QWidgetList walked = stops();
        ASSERT_FALSE(walked.isEmpty());
        ASSERT_EQ(walked.last(), after);
        int cards = 0, cardAt = -1;
        for (int i = 0; i + 1 < walked.size(); ++i) {
            EXPECT_TRUE(page(index)->isAncestorOf(walked[i])) << walked[i]->objectName().toStdString();
            if (walked[i]->objectName() == QLatin1String("inline_card")) {
                ++cards;
                cardAt = i;
            }
        }
        EXPECT_EQ(cards, 1);
        ASSERT_GE(cardAt, 0);
        ASSERT_LT(cardAt + 1, walked.size() - 1) << "no tool after the card";
        EXPECT_EQ(walked[cardAt + 1]->objectName(), "inline_play");
        EXPECT_TRUE(walked[cardAt]->isAncestorOf(walked[cardAt + 1]));
    };
    checkStops(2, "on opening");

    page(2)->card(0)->setFocus(Qt::OtherFocusReason);
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    const struct {
        Qt::Key key;
        int card;
    } moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
    for (const auto &m : moves) {
        QTest::keyClick(focused(), m.key);
        EXPECT_EQ(focused(), page(2)->card(m.card));
        EXPECT_EQ(page(2)->currentCard(), m.card);
    }
    EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange))
        << "a card moved to by the keys shows no ring";
    checkStops(2, "on the second card");

    // Return, the Menu key and Shift+F10 go to the card's first tool.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } toTools[] = {{Qt::Key_Return, {}}, {Qt::Key_Menu, {}}, {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto &t : toTools) {
        page(2)->card(1)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(focused(), t.key, t.mods);
        ASSERT_TRUE(focused());
        EXPECT_EQ(focused()->objectName(), "inline_play") << std::hex << t.key;
        EXPECT_TRUE(page(2)->card(1)->isAncestorOf(focused())) << std::hex << t.key;
    }
    // Read more, pressed by Space, builds the cards again: the keyboard stays on it.
    auto *more = page(2)->card(1)->findChild<QPushButton *>("inline_toggle");
    ASSERT_NE(more, nullptr);
    more->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(more, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page(2)->isExpanded(1); }, 5000));
    ASSERT_TRUE(focused());
    EXPECT_EQ(focused()->objectName(), "inline_toggle");
    EXPECT_TRUE(page(2)->card(1)->isAncestorOf(focused()));

    // Left turns to the next page (the mushaf runs right to left), the keyboard with it.
    page(2)->card(1)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focused(), Qt::Key_Left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.page() == 3 && page(3); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == page(3)->keyboardEntry(); }, 5000));
    checkStops(3, "on the next page");
    page(3)->keyboardEntry()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focused(), Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.page() == 2; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page(2)->isAncestorOf(focused()); }, 5000));
}

// The tools' names are read in the interface's language.
TEST_F(TafsirSheetTest, TheCardsToolsAreNamedInTheInterfacesLanguage) {
    FakePages pages;
    const struct {
        bool arabic;
        const char *play, *from, *copy, *bookmark;
    } cases[] = {{true, "تشغيل", "تشغيل من هنا", "نسخ", "علامة ١"},
                 {false, "Play", "Play from here", "Copy", "Bookmark 1"}};
    for (const auto &c : cases) {
        HostLanguage::setProvider([&c] { return c.arabic; });
        surafolio::AyahTafsirInlinePage inline_(&pages, nullptr, *ctrl, 2, false, {});
        QWidget *card = inline_.card(0);
        ASSERT_NE(card, nullptr);
        const std::pair<const char *, const char *> tools[] = {{"inline_play", c.play},
                                                               {"inline_play_from_here", c.from},
                                                               {"inline_copy", c.copy},
                                                               {"inline_bookmark_0", c.bookmark}};
        for (const auto &[name, expected] : tools) {
            auto *tool = card->findChild<QPushButton *>(name);
            ASSERT_NE(tool, nullptr) << name;
            EXPECT_EQ(tool->accessibleName(), QString::fromUtf8(expected)) << name;
            EXPECT_EQ(tool->toolTip(), QString::fromUtf8(expected)) << name;
        }
    }
    HostLanguage::setProvider({});
}

// A bookmarked ayah's card shows the ribbon in its bookmark's colour: a red
// and a green bookmark are told apart at a glance.
TEST_F(TafsirSheetTest, AnInlineCardsRibbonTakesItsBookmarksColour) {
    FakePages pages;
    QuranCtrl quran(QuranTextSource::makeDefault(), box.get());
    BookmarksCtrl bookmarks(box.get());
    bookmarks.initBookmarks();
    surafolio::MushafState session(&quran, &bookmarks);
    const struct {
        int card, uq;
        QRgb colour;
    } cases[] = {{0, 7, 0xAAF36077}, {1, 8, 0xAA00CD00}, {2, 9, 0xAAFFD354}}; // page 3: 1:7, 2:1, 2:2
    for (const auto &c : cases)
        session.saveBookmark(c.uq, QColor::fromRgba(c.colour));
    surafolio::AyahTafsirInlinePage inline_(&pages, &session, *ctrl, 2, false, {});
    ASSERT_EQ(inline_.cardCount(), 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.card);
        auto *mark = inline_.card(c.card)->findChild<QLabel *>(QStringLiteral("inline_bookmark_mark"));
        ASSERT_NE(mark, nullptr);
        const QImage ribbon = mark->pixmap().toImage();
        ASSERT_FALSE(ribbon.isNull());
        // The ribbon's middle, drawn whole in the colour.
        const QColor middle = ribbon.pixelColor(ribbon.width() / 2, ribbon.height() / 3);
        EXPECT_EQ(middle.rgb(), QColor::fromRgba(c.colour).rgb()) << std::hex << middle.rgba();
        EXPECT_EQ(middle.alpha(), 255);
    }
}

namespace {
struct DrawnRun {
    QString text;
    QColor colour;
    QStringList families;
};

// The runs of text as a document draws them.
QList<DrawnRun> runsOf(const QTextDocument &doc) {
    QList<DrawnRun> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            out << DrawnRun{f.text().trimmed(), f.charFormat().foreground().color(),
                            f.charFormat().fontFamilies().toStringList()};
        }
    return out;
}

// The non-empty lines of a text, trimmed.
QStringList linesOf(const QString &text) {
    QStringList out;
    for (const QString &line :
         QString(text).replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}
} // namespace

// The array-format tafsir rows are marked-up fragments: the sheet and an
// expanded card show them styled (classes as colours, Quran quotations in
// the Quran font, breaks as new lines), a collapsed card their bare words;
// neither ever shows a tag.
TEST_F(TafsirSheetTest, MarkedUpRowsAreStyledAndNeverShowTheirTags) {
    surafolio::PackageFonts::registerPackagedFonts();
    const QString hafs = surafolio::PackageFonts::resolve(surafolio::PackageFonts::kHafs);
    ASSERT_FALSE(hafs.isEmpty());
    const QColor green = surafolio::SpanColors::green, brown = surafolio::SpanColors::brown;
    const struct {
        const char *markup;
        QStringList lines; // as drawn
        QString collapsed; // the collapsed card's words
        QString styled;    // a run with a style of its own
        QColor colour;     // its colour
        bool quranFont;    // drawn in the Quran font
    } cases[] = {
        {"<p>fixture one</p><p>fixture two</p>",
         {"fixture one", "fixture two"},
         "fixture one fixture two",
         {},
         {},
         false},
        {R"(<p>fixture <span class=\"c5\">green</span> end</p>)",
         {"fixture green end"},
         "fixture green end",
         "green",
         green,
         false},
        {R"(<p>fixture <span class=\"c2\">brown</span></p>)",
         {"fixture brown"},
         "fixture brown",
         "brown",
         brown,
         false},
        {"<p>fixture<br/>next</p>", {"fixture", "next"}, "fixture next", {}, {}, false},
        {R"(<p>fixture <span class=\"qpc-hafs\">quote</span></p>)",
         {"fixture quote"},
         "fixture quote",
         "quote",
         green,
         true},
        {"<p>fixture <qpc-hafs>quote</qpc-hafs></p>",
         {"fixture quote"},
         "fixture quote",
         "quote",
         green,
         true},
    };
    QStringList rows;
    for (int i = 0; i < int(std::size(cases)); ++i)
        rows << QStringLiteral(R"({"index":%1,"sura":2,"aya":%2,"text":"%3","PageNum":2})")
                    .arg(8 + i)
                    .arg(1 + i)
                    .arg(QString::fromUtf8(cases[i].markup));
    bundledRows = QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
    for (int i = 6; i <= 7; ++i)
        page << MenuAyah{7 + i, 2, i, 2, QStringLiteral("fixture ayah 2:%1").arg(i), {}};

    const auto check = [&](const auto &c, const QTextDocument &doc, const char *where) {
        SCOPED_TRACE(where);
        SCOPED_TRACE(c.markup);
        const QStringList lines = linesOf(doc.toPlainText());
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(QLatin1Char('<')) || line.contains(QLatin1Char('>')))
                << line.toStdString();
        for (const QString &line : c.lines)
            EXPECT_TRUE(lines.contains(line))
                << line.toStdString() << " in " << lines.join('|').toStdString();
        if (c.styled.isEmpty())
            return;
        bool found = false;
        for (const DrawnRun &r : runsOf(doc)) {
            if (r.text != c.styled)
                continue;
            found = true;
            EXPECT_EQ(r.colour, c.colour) << r.colour.name().toStdString();
            EXPECT_EQ(r.families.contains(hafs), c.quranFont) << r.families.join(',').toStdString();
        }
        EXPECT_TRUE(found) << c.styled.toStdString();
    };

    TafsirSheet sheet(*ctrl, page, 8, false, nullptr, tajweed.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        ASSERT_NE(sheet.cardDocument(i), nullptr);
        check(cases[i], *sheet.cardDocument(i), "the sheet");
    }

    // The inline cards of the page of each row's ayah.
    FakePages pages;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int uq = 8 + i, pageIndex = (uq + 2) / 3 - 1, card = uq - (3 * (pageIndex + 1) - 2);
        surafolio::AyahTafsirInlinePage inline_(&pages, nullptr, *ctrl, pageIndex, false, {});
        inline_.resize(420, 800);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inline_.cardTafsirText(card).contains("fixture"); }, 20000));
        EXPECT_EQ(inline_.cardTafsirText(card).simplified(), cases[i].collapsed) << cases[i].markup;
        inline_.toggleExpanded(card);
        QTextDocument expanded;
        expanded.setHtml(inline_.cardTafsirHtml(card));
        check(cases[i], expanded, "an expanded inline card");
    }
}

// A row nested past any real text's depth (a broken or hostile file) is shown
// as unreadable in the sheet and in the inline cards, collapsed or expanded,
// and the rows beside it as they are.
TEST_F(TafsirSheetTest, ARowThatCannotBeReadSaysSo) {
    const QString deep = QStringLiteral("<span>").repeated(50000) + QStringLiteral("fixture deep");
    bundledRows =
        QStringLiteral(R"([{"index":8,"sura":2,"aya":1,"text":"%1","PageNum":2},)"
                       R"({"index":9,"sura":2,"aya":2,"text":"<p>fixture tafsir 2:2</p>","PageNum":2}])")
            .arg(deep);
    TafsirSheet sheet(*ctrl, page, 8, false, nullptr, tajweed.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    EXPECT_TRUE(sheet.cardText(0).contains(TafsirSheet::unreadableText()));
    EXPECT_FALSE(sheet.cardText(0).contains("fixture deep"));
    EXPECT_TRUE(sheet.cardText(1).contains("fixture tafsir 2:2"));

    FakePages pages;
    surafolio::AyahTafsirInlinePage inline_(&pages, nullptr, *ctrl, 2, false, {}); // 1:7, 2:1, 2:2
    inline_.resize(420, 800);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return inline_.cardTafsirText(2).contains("fixture tafsir 2:2"); }, 20000));
    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        if (expanded)
            inline_.toggleExpanded(1);
        EXPECT_TRUE(inline_.cardTafsirText(1).contains(TafsirSheet::unreadableText()));
        EXPECT_FALSE(inline_.cardTafsirText(1).contains("fixture deep"));
    }
}

namespace {
// Records what a widget draws as text: each piece with the font it is drawn in.
class TextRecorder : public QPaintDevice {
  public:
    struct Piece {
        QString text;
        QFont font;
    };
    explicit TextRecorder(QSize size) : m_size(size), m_engine(this) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<Piece> pieces;

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    struct Engine : QPaintEngine {
        explicit Engine(TextRecorder *device) : QPaintEngine(AllFeatures), device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override {
            device->pieces.push_back({item.text(), item.font()});
        }
        Type type() const override { return User; }
        TextRecorder *device;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// The open tanween marks of the mushaf text (open fathatan, dammatan, kasratan).
bool isOpenTanween(QChar c) {
    return c == QChar(0x0657) || c == QChar(0x065E) || c == QChar(0x0656);
}

// How many open tanween marks a widget draws, and how many of them come from the bundled Quran font.
struct TanweenDrawn {
    int marks = 0;
    int bundled = 0;
};

TanweenDrawn tanweenDrawnBy(QWidget &w, const QByteArray &bundledCmap) {
    TextRecorder recorder(w.size());
    w.render(&recorder);
    TanweenDrawn out;
    for (const auto &piece : recorder.pieces) {
        QTextLayout layout(piece.text, piece.font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (int i = 0; i < piece.text.size(); ++i) {
            if (!isOpenTanween(piece.text.at(i)))
                continue;
            ++out.marks;
            const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
            out.bundled +=
                !runs.isEmpty() && std::all_of(runs.begin(), runs.end(), [&](const QGlyphRun &run) {
                    return run.rawFont().fontTable("cmap") == bundledCmap;
                });
        }
    }
    return out;
}

// The mushaf pages above with the text of 2:2 as the data pack holds it, drawn in
// the Quran font (no page fonts).
class QuranTextPages : public FakePages {
  public:
    explicit QuranTextPages(QString ayah22) : m_ayah22(std::move(ayah22)) {}
    bool usesPageFonts() const override { return false; }
    std::optional<MenuAyah> ayahByUq(int uq) const override {
        auto a = FakePages::ayahByUq(uq);
        if (a && uq == 9)
            a->text = m_ayah22;
        return a;
    }
    std::optional<MenuAyah> ayahBySurah(int surah, int ayah) const override {
        return surah == 2 && ayah == 2 ? ayahByUq(9) : std::nullopt;
    }

  private:
    QString m_ayah22;
};

// Ayah 2:2 as the data pack holds it; it has an open fathatan.
QString ayah22FromThePack() {
    QFuture<QString> text = GzipJsonAssetService::instance().loadText(
        QStringLiteral("packages/surafolio/assets/jsons/quranV4.json.gz"));
    text.waitForFinished();
    const QJsonObject doc = QJsonDocument::fromJson(text.result().toUtf8()).object();
    return doc["data"]["surahs"][1]["ayahs"][1]["text"].toString();
}
} // namespace

// The Quran text beside the mushaf (the tafsir sheet, the ayah cards, the
// tajweed tab, the single-ayah view) is drawn from the bundled Quran font,
// which draws the open tanween the mushaf text uses; never from another
// font of the same name on the system.
TEST_F(TafsirSheetTest, OpenTanweenIsDrawnFromTheBundledQuranFont) {
    surafolio::PackageFonts::registerPackagedFonts();
    QFile file(AssetBundle::resolve(QStringLiteral("packages/surafolio/assets/fonts/hafs.ttf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bundledCmap = QRawFont(file.readAll(), 24).fontTable("cmap");
    ASSERT_FALSE(bundledCmap.isEmpty());
    const QString ayah = ayah22FromThePack();
    ASSERT_TRUE(std::any_of(ayah.begin(), ayah.end(), isOpenTanween));
    const MenuAyah a22{9, 2, 2, 2, ayah, {}};
    QuranTextPages pages(ayah);

    // The tajweed note quotes the ayah.
    const QString folder = dir.filePath("docs/tajweed_aya");
    QDir().mkpath(folder);
    QFile notes(folder + "/sura_002.json");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(
        QJsonDocument(QJsonArray{QJsonObject{{"aya_number", 2}, {"content", "{" + ayah + "}"}}}).toJson());
    notes.close();
    box->setBool("tajweed_aya_downloaded_v1", true);

    const auto style = surafolio::TafsirStyle::defaults({}, false);
    const struct {
        const char *view;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<bool(QWidget &)> ready;
    } views[] = {
        {"the tafsir sheet",
         [&] {
             return std::make_unique<TafsirSheet>(*ctrl, QList<MenuAyah>{a22}, 9, false, nullptr,
                                                  tajweed.get());
         },
         [](QWidget &w) { return static_cast<TafsirSheet &>(w).isLoaded(); }},
        {"the ayah cards",
         [&] {
             return std::make_unique<surafolio::AyahTafsirInlinePage>(
                 &pages, nullptr, *ctrl, 2, false, surafolio::AyahTafsirInlinePage::Options{});
         },
         [](QWidget &w) { return static_cast<surafolio::AyahTafsirInlinePage &>(w).cardCount() == 3; }},
        {"the tajweed tab", [&] { return std::make_unique<TajweedAyaTab>(*tajweed, a22, false, style); },
         [](QWidget &w) { return static_cast<TajweedAyaTab &>(w).state() == TajweedAyaTab::State::note; }},
        {"the single-ayah view",
         [&] {
             return std::make_unique<surafolio::GetSingleAyah>(&pages, 2, 2, false, false, Qt::black, 24);
         },
         [](QWidget &w) {
             return static_cast<surafolio::GetSingleAyah &>(w).state() ==
                    surafolio::GetSingleAyah::State::plain;
         }},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        std::unique_ptr<QWidget> w = v.make();
        w->resize(600, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return v.ready(*w); }, 20000));
        const TanweenDrawn drawn = tanweenDrawnBy(*w, bundledCmap);
        EXPECT_GT(drawn.marks, 0);
        EXPECT_EQ(drawn.bundled, drawn.marks);
    }
}

// A selected row without text never leaves blank pages: each card says
// "لا يوجد تفسير متاح" under its ayah, a row that can be fetched offers its
// download, and the English translation that ships is one tap away.
TEST_F(TafsirSheetTest, ARowWithoutItsTextSaysSoAndOffersWhatItCan) {
    TafsirCtrl::Config c;
    c.documentsDirectory = dir.filePath("docs");
    c.mirrors = {"https://127.0.0.1:1/a", "https://127.0.0.1:1/b"};
    c.loadBundledText = [](const QString &asset, const QString &) {
        // The default tafsir is not shipped; the English translation is.
        return QtFuture::makeReadyFuture(asset.contains("en.json") ? QString::fromUtf8(kKeyed) : QString());
    };
    TafsirCtrl shipped(c);
    QCoro::waitFor(shipped.initTafsir());
    FakePages pages;
    struct Case {
        const char *what;
        int row;
        bool offersDownload;
    };
    // The default tafsir does not come with this build: its opening fetches
    // it, and a failed fetch is offered again with its reason.
    for (const Case &k : {Case{"the default tafsir, not shipped", 3, true},
                          Case{"a tafsir the mirrors cannot give", 0, true}}) {
        // The previous case's views may still be fetching their row.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shipped.isDownloading() && !shipped.isDownloadStarting(); },
                                    20000));
        QCoro::waitFor(shipped.handleRadioValueChanged(k.row));
        TafsirSheet sheet(shipped, page, 9, false, nullptr, tajweed.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded() && !shipped.isDownloading(); }, 20000))
            << k.what;
        for (int i = 0; i < sheet.pageCount(); ++i) {
            EXPECT_TRUE(sheet.cardText(i).contains(TafsirSheet::noTafsirText())) << k.what << " " << i;
            EXPECT_TRUE(sheet.cardText(i).contains(QStringLiteral("fixture ayah 2:%1").arg(i + 1))) << k.what;
        }
        EXPECT_FALSE(sheet.missingStrip()->isHidden()) << k.what;
        EXPECT_EQ(!sheet.downloadButton()->isHidden(), k.offersDownload) << k.what;
        // The load fetched the missing file and failed: the sheet says why.
        const QString why =
            k.offersDownload ? DownloadFailures::text(DownloadFailure::unreachable) : QString();
        EXPECT_EQ(sheet.downloadFailureText(), why) << k.what;

        surafolio::AyahTafsirInlinePage inline_(&pages, nullptr, shipped, 2, false, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shipped.isLoading() && !shipped.isDownloading(); }, 20000));
        (void)QTest::qWaitFor([&] { return inline_.cardTafsirText(1).contains(TafsirSheet::noTafsirText()); },
                              20000);
        EXPECT_TRUE(inline_.cardTafsirText(1).contains(TafsirSheet::noTafsirText())) << k.what;
        EXPECT_EQ(!inline_.downloadButton()->isHidden(), k.offersDownload) << k.what;
        EXPECT_EQ(inline_.downloadFailureText(), why) << k.what;
        {
            // The host's empty state takes the notice's place under each ayah,
            // in the sheet and on the ayah cards.
            TafsirSheet::noTafsirView = [](QWidget *parent) { return new QLabel("host empty", parent); };
            TafsirSheet hostedSheet(shipped, page, 9, false, nullptr, tajweed.get());
            hostedSheet.resize(420, 600);
            hostedSheet.show();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return hostedSheet.isLoaded() && !shipped.isDownloading(); }, 20000))
                << k.what;
            QLabel *shown = nullptr;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    for (auto *l : hostedSheet.findChildren<QLabel *>(QStringLiteral("tafsir_sheet_empty")))
                        if (l->isVisible())
                            shown = l;
                    return shown != nullptr;
                },
                20000))
                << k.what;
            EXPECT_TRUE(
                hostedSheet.cardText(hostedSheet.currentIndex()).contains(QStringLiteral("fixture ayah")));
            EXPECT_FALSE(
                hostedSheet.cardText(hostedSheet.currentIndex()).contains(TafsirSheet::noTafsirText()))
                << "said once, by the host's view";
            surafolio::AyahTafsirInlinePage hosted(&pages, nullptr, shipped, 2, false, {});
            hosted.show();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    auto *view = hosted.findChild<QLabel *>(QStringLiteral("inline_tafsir_empty"));
                    return view && view->isVisible() && view->text() == "host empty";
                },
                20000))
                << k.what;
            TafsirSheet::noTafsirView = nullptr;
        }
    }

    // The English translation: one tap in the chooser, and the cards read it.
    TafsirSheet sheet(shipped, page, 8, false, nullptr, tajweed.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
    TafsirChooserDialog *chooser = sheet.chooser()->openChooser();
    TafsirItemWidget *english = chooser->rows().value(shipped.translationsStartIndex());
    ASSERT_TRUE(english && english->isDownloaded());
    english->pressRow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.cardText(0).contains("fixture text 2:1"); }, 20000));
    EXPECT_TRUE(sheet.missingStrip()->isHidden());
}

// Every page built asks for a missing row's text again, and each failed
// fetch announces the row list several times: the cards, which would show
// the same, stand while the strip says why; the text arriving builds them anew.
TEST_F(TafsirSheetTest, TheCardsStandThroughAFailedFetchAndTakeTheTextWhenItComes) {
    FakePages pages;
    QCoro::waitFor(ctrl->handleRadioValueChanged(0)); // its file cannot be had here
    surafolio::AyahTafsirInlinePage cards(&pages, nullptr, *ctrl, 2, false, {}); // 1:7, 2:1, 2:2
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !ctrl->isLoading() && !ctrl->isDownloading() && !cards.downloadFailureText().isEmpty(); },
        20000));
    const QPointer<QWidget> card = cards.card(0);
    ASSERT_TRUE(card);
    QSignalSpy announced(ctrl.get(), &TafsirCtrl::updated);
    QCoro::waitFor(ctrl->fetchData()); // as the next page built does
    ASSERT_TRUE(announced.contains({QStringLiteral("tafsirs_menu_list")}));
    EXPECT_TRUE(card) << "the cards were built again for the same text";
    EXPECT_FALSE(cards.downloadFailureText().isEmpty());
    EXPECT_TRUE(cards.cardTafsirText(1).contains(TafsirSheet::noTafsirText()));

    QCoro::waitFor(ctrl->handleRadioValueChanged(29)); // on disk
    EXPECT_TRUE(QTest::qWaitFor([&] { return cards.cardTafsirText(1).contains("fixture text 2:1"); }, 20000));
}

// The text an earlier row left behind is never shown under another row.
TEST_F(TafsirSheetTest, AnEarlierRowsTextIsNotShownForARowWithoutText) {
    QCoro::waitFor(ctrl->fetchData());
    ASSERT_TRUE(ctrl->tafsirRowForAyah(2, 1));
    QCoro::waitFor(ctrl->handleRadioValueChanged(0)); // its file cannot be had here
    TafsirSheet sheet(*ctrl, page, 8, false, nullptr, tajweed.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded() && !ctrl->isDownloading(); }, 20000));
    EXPECT_FALSE(sheet.cardText(0).contains("fixture tafsir"));
    EXPECT_TRUE(sheet.cardText(0).contains(TafsirSheet::noTafsirText()));
}

// An ayah the content host's edition leaves blank reads, in the interface
// language, as having no text in this work: in the sheet, the inline cards
// and the side panel, never as a failure or as another ayah's text. An
// edition the host publishes no version of says so in the chooser.
TEST_F(TafsirSheetTest, ABlankAyahOfAnEditionIsShownAsHavingNoText) {
    TestBackend backend;
    ASSERT_TRUE(backend.start());
    backend.installContentHostRoutes();
    backend.contentUpdates["arabic_seraj"] = "1.0.0";
    backend.contentSura = [](const QString &key, int surah) {
        QJsonArray items = contentSuraItems(key, surah);
        if (surah == 2) {
            for (int i : {1, 2}) { // 2:2, and 2:3 with a note
                QJsonObject blank = items[i].toObject();
                blank["translation"] = "";
                if (i == 2)
                    blank["footnotes"] = "[1] fixture note 2:3";
                items[i] = blank;
            }
        }
        return contentSuraReply(items);
    };
    QTemporaryDir docs;
    TafsirCtrl::Config c = contentHostConfig(backend, docs.path());
    TafsirCtrl fetched(c);
    QCoro::waitFor(fetched.initTafsir());
    fetched.setDownloadIndex(6);
    QCoro::waitFor(fetched.tafsirAndTranslationDownload(6));
    ASSERT_EQ(fetched.radioValue(), 6);
    ASSERT_TRUE(fetched.selectedTextLoaded());
    FakePages pages; // page 3 holds 1:7, 2:1 and 2:2
    surafolio::AyahTafsirInlinePage::Options sidePanel;
    sidePanel.showHeaderRow = false;
    sidePanel.showAyahNumber = true;
    for (const bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        HostLanguage::setProvider([arabic] { return arabic; });
        const QString none = TafsirSheet::blankAyahText();
        EXPECT_EQ(none, arabic ? QStringLiteral("ليس في هذا العمل نصّ لهذه الآية")
                               : QStringLiteral("This work has no text for this ayah"));
        TafsirSheet sheet(fetched, page, 9, false, nullptr, tajweed.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isLoaded(); }, 20000));
        EXPECT_TRUE(sheet.cardText(1).contains(none));
        EXPECT_FALSE(sheet.cardText(1).contains(TafsirSheet::noTafsirText()));
        EXPECT_FALSE(sheet.cardText(1).contains("fixture arabic_seraj"));
        EXPECT_TRUE(sheet.cardText(0).contains("fixture arabic_seraj 2:1"));
        EXPECT_TRUE(sheet.cardText(2).contains(none)) << "and its notes below";
        EXPECT_TRUE(sheet.cardText(2).contains("[1] fixture note 2:3"));
        EXPECT_TRUE(sheet.cardText(3).contains("fixture arabic_seraj 2:4"));
        EXPECT_TRUE(sheet.missingStrip()->isHidden()) << "not a failure";
        for (const auto &options : {surafolio::AyahTafsirInlinePage::Options{}, sidePanel}) {
            surafolio::AyahTafsirInlinePage cards(&pages, nullptr, fetched, 2, false, options);
            ASSERT_EQ(cards.cardCount(), 3);
            EXPECT_TRUE(cards.cardTafsirText(2).contains(none));
            EXPECT_FALSE(cards.cardTafsirText(2).contains(TafsirSheet::noTafsirText()));
            EXPECT_TRUE(cards.cardTafsirText(1).contains("fixture arabic_seraj 2:1"));
            EXPECT_TRUE(cards.card(1)->findChild<QPushButton *>(QStringLiteral("inline_toggle")));
            EXPECT_FALSE(cards.card(2)->findChild<QPushButton *>(QStringLiteral("inline_toggle")))
                << "its one line has nothing more to show";
            EXPECT_TRUE(cards.downloadButton()->isHidden());
        }
    }

    // The Bengali translation: neither the host's record nor its list names a version.
    fetched.setDownloadIndex(30);
    QCoro::waitFor(fetched.tafsirAndTranslationDownload(30));
    ASSERT_TRUE(fetched.editionInfo(30));
    TafsirSheet sheet(fetched, page, 9, false, nullptr, tajweed.get());
    TafsirChooserDialog *chooser = sheet.chooser()->openChooser();
    for (const bool arabic : {true, false}) {
        HostLanguage::setProvider([arabic] { return arabic; });
        EXPECT_TRUE(chooser->rows().value(30)->noteLine().contains(fetched.editionInfo(30)->versionText()));
        EXPECT_TRUE(chooser->rows().value(30)->noteLine().contains(
            arabic ? QStringLiteral("لم ينشره المصدر") : QStringLiteral("not published by the source")));
    }
    HostLanguage::setProvider({});
    chooser->closeChooser();
}

TEST(TafsirSheetPage, PageAyahsAreFoundAroundThePressedOne) {
    auto byUq = [](int uq) -> std::optional<MenuAyah> {
        if (uq < 1 || uq > 20)
            return std::nullopt;
        return MenuAyah{uq, 1, uq, 1 + (uq - 1) / 7, {}, {}}; // pages of seven ayahs
    };
    struct Case {
        int pressed, first, count;
    } cases[] = {{1, 1, 7}, {10, 8, 7}, {14, 8, 7}, {19, 15, 6}};
    for (const auto &c : cases) {
        const auto list = surafolio::pageAyahsAround(*byUq(c.pressed), byUq);
        ASSERT_EQ(list.size(), c.count) << c.pressed;
        EXPECT_EQ(list.first().uq, c.first) << c.pressed;
    }
}

} // namespace

// The page keeps its tafsir beside it while both halves can be read; in a
// narrower window the page takes the column's width as a printed page fitted
// to it, and the tafsir follows below it in the same scroll.
TEST(TafsirSideArea, TheTafsirGoesBelowThePageWhereBothCannotBeRead) {
    const struct {
        int width, height;
        bool stacked;
    } cases[] = {{1440, 900, false}, {420, 860, true}, {719, 900, true}, {720, 900, false}};
    auto *page = new QWidget;
    auto *panel = new QWidget;
    surafolio::TafsirSideArea area(page, panel, 5, Qt::gray, 1);
    area.show();
    // One area resized through the widths, as a window is.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        area.resize(c.width, c.height);
        area.layout()->activate();
        EXPECT_EQ(area.isStacked(), c.stacked);
        if (c.stacked) {
            // The column lays its content out once it has its new width.
            EXPECT_TRUE(QTest::qWaitFor([&] { return page->width() >= c.width - 20; }, 5000))
                << page->width(); // beside the column's scroll bar at most
            EXPECT_EQ(panel->width(), page->width());
            EXPECT_GE(panel->y(), page->geometry().bottom());
            // A full page at the column's width, not a share of the height
            // (on a phone's width, a printed page's proportions).
            EXPECT_GE(page->height(), surafolio::pageCellHeightForWidth(page->width()));
            if (c.width <= 420)
                EXPECT_GT(page->height(), 1.4 * page->width());
        } else {
            EXPECT_NEAR(page->width(), c.width / 2, 2);
            EXPECT_GT(page->x(), panel->x()); // the page on the right, as printed
            EXPECT_EQ(page->height(), c.height);
        }
    }
}

namespace {
// The loopback content host's settings, with nothing shipped in the build.
TafsirCtrl::Config unshippedHostConfig(const TestBackend &backend, const QString &docs) {
    TafsirCtrl::Config c = contentHostConfig(backend, docs);
    c.loadBundledText = [](const QString &, const QString &) { return QtFuture::makeReadyFuture(QString()); };
    return c;
}
} // namespace

// Runs the event loop until the condition holds (or the time is up); unlike
// QTest::qWaitFor it never sleeps between turns, so a download of many
// short replies is not slowed by the waiting.
static bool spinUntil(const std::function<bool()> &condition, int ms) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return condition();
}

// A new user reads a row fetched from the content host: the downloaded
// translation on 2:255 with its footnote, the chooser naming its source and
// version, rows without a source said so, and a newer version offered.
TEST_F(TafsirSheetTest, ARowFromTheContentHostIsReadWithItsSourceAndVersion) {
    TestBackend backend;
    ASSERT_TRUE(backend.start());
    backend.installContentHostRoutes();
    backend.contentEditions["es"] = {{"spanish_garcia", "1.0.3"}};
    backend.contentSura = [](const QString &key, int surah) {
        return contentSuraReply(contentSuraItems(key, surah));
    };
    QTemporaryDir docs;
    TafsirCtrl::Config c = unshippedHostConfig(backend, docs.path());
    QDateTime now(QDate(2026, 3, 1), QTime(9, 0));
    c.now = [&now] { return now; };
    TafsirCtrl fetched(c);
    QCoro::waitFor(fetched.initTafsir());
    const QList<MenuAyah> kursiPage = {MenuAyah{261, 2, 254, 42, QStringLiteral("fixture ayah 2:254"), {}},
                                       MenuAyah{262, 2, 255, 42, QStringLiteral("fixture ayah 2:255"), {}}};
    for (const bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        HostLanguage::setProvider([arabic] { return arabic; });
        TafsirSheet sheet(fetched, kursiPage, 262, false, nullptr, tajweed.get());
        ASSERT_TRUE(spinUntil([&] { return sheet.isLoaded() && !fetched.isDownloading(); }, 60000));
        TafsirChooserDialog *chooser = sheet.chooser()->openChooser();
        TafsirItemWidget *unsourced = chooser->rows().value(0);
        ASSERT_TRUE(unsourced);
        EXPECT_EQ(unsourced->lead(), TafsirItemWidget::Lead::none);
        EXPECT_FALSE(unsourced->showsDownloadButton());
        EXPECT_EQ(chooser->headingOf(0), arabic ? QStringLiteral("غير متاح في هذا الإصدار")
                                                : QStringLiteral("Not available in this build"));
        TafsirItemWidget *spanish = chooser->rows().value(29);
        ASSERT_TRUE(spanish);
        if (!spanish->isDownloaded()) {
            EXPECT_TRUE(spanish->showsDownloadButton());
            EXPECT_TRUE(spanish->noteLine().isEmpty());
            spanish->pressLead();
            ASSERT_TRUE(
                spinUntil([&] { return fetched.radioValue() == 29 && !fetched.isDownloading(); }, 60000));
        }
        ASSERT_TRUE(
            spinUntil([&] { return sheet.cardText(1).contains("fixture spanish_garcia 2:255"); }, 60000));
        const QString kursi = sheet.cardText(1);
        EXPECT_TRUE(kursi.contains(arabic ? QStringLiteral("الحواشي") : QStringLiteral("Footnotes")));
        EXPECT_TRUE(kursi.contains("[1] fixture note 2:255"));
        EXPECT_FALSE(sheet.cardText(0).contains("fixture note"));
        EXPECT_TRUE(spanish->isDownloaded());
        EXPECT_TRUE(spanish->noteLine().contains("QuranEnc.com"));
        EXPECT_EQ(spanish->titleLine(), "fixture edition spanish_garcia");
        EXPECT_TRUE(spanish->noteLine().contains(arabic ? QStringLiteral("الإصدار 1.0.3")
                                                        : QStringLiteral("version 1.0.3")));
        EXPECT_TRUE(spanish->updateButton()->isHidden());
        chooser->closeChooser();
    }

    // The source lists a newer version: the next day's opening of the chooser offers it.
    backend.contentEditions["es"]["spanish_garcia"] = "1.0.4";
    now = now.addDays(1);
    TafsirSheet sheet(fetched, kursiPage, 262, false, nullptr, tajweed.get());
    ASSERT_TRUE(spinUntil([&] { return sheet.isLoaded(); }, 60000));
    TafsirChooserDialog *chooser = sheet.chooser()->openChooser();
    TafsirItemWidget *spanish = chooser->rows().value(29);
    ASSERT_TRUE(spinUntil([&] { return !spanish->updateButton()->isHidden(); }, 60000));
    EXPECT_TRUE(spanish->noteLine().contains("1.0.4"));
    spanish->updateButton()->click();
    ASSERT_TRUE(
        spinUntil([&] { return spanish->updateButton()->isHidden() && !fetched.isDownloading(); }, 60000));
    EXPECT_EQ(fetched.editionInfo(29)->version, "1.0.4");
    HostLanguage::setProvider({});
    chooser->closeChooser();
}

// With the content host as the source, the rows with a text come first under
// their two headings and those without one last under a heading of their
// own. A translation is named by its work and translator as the host titles
// it, with its language under; the host's titles and versions are drawn as
// text, whatever markup they hold.
TEST_F(TafsirSheetTest, TheChooserPutsRowsWithATextFirstAndNamesTranslationsByTheirSource) {
    TestBackend backend;
    ASSERT_TRUE(backend.start());
    backend.installContentHostRoutes();
    const QString hostile =
        QStringLiteral("<b style=\"font-size:72px;color:red\">fixture</b><img src=\"file:///etc/hostname\">");
    backend.route(
        "GET", "/content/api/v1/translations/list/:language", Access::Public, [](const BackendRequest &r) {
            QJsonArray list;
            if (r.params.value("language") == QLatin1String("tr"))
                for (const char *key : {"turkish_rwwad", "turkish_mokhtasar"})
                    list.append(QJsonObject{{"key", key},
                                            {"version", "1.0.0"},
                                            {"title", QStringLiteral("fixture title %1").arg(key)}});
            return BackendReply::json(QJsonObject{{"translations", list}});
        });
    // The Spanish translation is here, stored with a title and version of markup.
    box->setString("tafsirEditions",
                   QString::fromUtf8(QJsonDocument(QJsonObject{{"es", QJsonObject{{"host", "QuranEnc.com"},
                                                                                  {"key", "spanish_garcia"},
                                                                                  {"version", "<i>1.0.3</i>"},
                                                                                  {"title", hostile}}}})
                                         .toJson(QJsonDocument::Compact)));
    TafsirCtrl fetched(unshippedHostConfig(backend, dir.filePath("docs")));
    QCoro::waitFor(fetched.initTafsir());
    HostLanguage::setProvider([] { return true; });
    TafsirChooserDialog chooser(fetched, surafolio::TafsirStyle::defaults({}, false), false);
    const auto rows = chooser.rows();
    ASSERT_TRUE(spinUntil([&] { return rows[35]->titleLine() != "Türkçe"; }, 60000));

    EXPECT_EQ(chooser.headings(), (QStringList{"التفسير", "الترجمة", "غير متاح في هذا الإصدار"}));
    QList<int> shown, withText{3, 5, 6, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 40}, without;
    for (TafsirItemWidget *row : chooser.shownRows())
        shown << row->index();
    for (int i = 0; i < 45; ++i)
        if (!withText.contains(i))
            without << i;
    EXPECT_EQ(shown, withText + without);
    EXPECT_EQ(chooser.headingOf(5), "التفسير");
    EXPECT_EQ(chooser.headingOf(40), "الترجمة");
    EXPECT_EQ(chooser.headingOf(39), "غير متاح في هذا الإصدار");

    const std::tuple<int, QString, QString> names[] = {
        {29, hostile, "Español"},                          // from the stored edition
        {35, "fixture title turkish_rwwad", "Türkçe"},     // from the host's list
        {38, "fixture title turkish_mokhtasar", "Türkçe"}, // a tafsir in that language
        {30, "বাংলা", " "},                                // the list does not name it
        {6, fetched.tafsirAndTranslationItems()[6].name, fetched.tafsirAndTranslationItems()[6].bookName},
    };
    for (const auto &[index, title, second] : names) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rows[index]->titleLine(), title);
        EXPECT_EQ(rows[index]->bookNameLine(), second);
    }
    // Drawn as text: the markup shows as written, in the row's own size.
    const auto labelShowing = [&](const QString &text) -> QLabel * {
        for (QLabel *l : rows[29]->findChildren<QLabel *>())
            if (l->text().contains(text))
                return l;
        return nullptr;
    };
    for (const QString &text : {hostile, QStringLiteral("<i>1.0.3</i>")}) {
        SCOPED_TRACE(text.toStdString());
        QLabel *label = labelShowing(text);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        const int height = label->wordWrap() ? label->heightForWidth(2000) : label->sizeHint().height();
        EXPECT_LT(height, 2 * label->fontMetrics().height());
    }
    HostLanguage::setProvider({});
}

// The first opening of the default tafsir fetches it from the content host:
// from the sheet's first frame a line says what is fetched and from where,
// and its bar and percent follow the download; cut short, the line gives way
// to the download offered again.
TEST_F(TafsirSheetTest, TheFirstDownloadSaysWhatItFetchesFromTheFirstFrame) {
    TestBackend backend;
    ASSERT_TRUE(backend.start());
    backend.installContentHostRoutes();
    backend.contentEditions["ar"] = {{"arabic_moyassar", "1.0.1"}};
    backend.contentSura = [](const QString &key, int surah) {
        return contentSuraReply(contentSuraItems(key, surah));
    };
    backend.addFault("GET", "/content/api/v1/translation/sura/arabic_moyassar/3", Fault{Fault::Stall});
    QTemporaryDir docs;
    TafsirCtrl fetched(unshippedHostConfig(backend, docs.path()));
    QCoro::waitFor(fetched.initTafsir());
    ASSERT_EQ(fetched.radioValue(), 3);
    HostLanguage::setProvider([] { return true; });
    TafsirSheet sheet(fetched, page, 8, false, nullptr, tajweed.get());
    // Before any event is handled.
    ASSERT_TRUE(sheet.fetchingLine()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.fetchingText().contains(fetched.tafsirAndTranslationItems()[3].name));
    EXPECT_TRUE(sheet.fetchingText().contains("QuranEnc.com"));
    EXPECT_TRUE(sheet.fetchingText().endsWith(QStringLiteral("0٪")));
    EXPECT_EQ(sheet.fetchingProgress(), 0);
    EXPECT_TRUE(sheet.cardText(0).contains("fixture ayah 2:1")) << "the ayah stands under the line";
    EXPECT_TRUE(sheet.missingStrip()->isHidden());

    // Two surahs in (the third is held back), the bar and the percent have moved.
    ASSERT_TRUE(spinUntil([&] { return sheet.fetchingProgress() > 0; }, 60000));
    const int percent = qRound(fetched.downloadProgress() * 100);
    EXPECT_TRUE(sheet.fetchingText().endsWith(QStringLiteral("%1٪").arg(percent)))
        << sheet.fetchingText().toStdString();
    EXPECT_NEAR(sheet.fetchingProgress(), fetched.downloadProgress(), 0.001);

    fetched.cancelDownload();
    ASSERT_TRUE(spinUntil([&] { return !fetched.isDownloading() && sheet.isLoaded(); }, 60000));
    EXPECT_TRUE(sheet.fetchingLine()->isHidden());
    EXPECT_FALSE(sheet.missingStrip()->isHidden());
    EXPECT_FALSE(sheet.downloadButton()->isHidden());
    HostLanguage::setProvider({});
}

// Opens the mushaf screen for use by hand, or writes a screenshot.
//   surafolio_demo [--page N] [--mode 0..4] [--dark] [--no-tajweed] [--size WxH]
//                  [--select AYAH_UQ] [--bookmark AYAH_UQ] [--mask] [--menu] [--sheet SURAH]
//                  [--scale S] [--paper #RRGGBB] [--auto-scroll] [--shot file.png]
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_auto_scroll_host.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "service/asset_bundle.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "quran/presentation/widgets/surah_info_sheet.h"
#include "sample_pages.h"

#include "preference_store.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

using namespace surafolio;

// Sets up the stores, the page source, the controllers and the screen in that order, then polls
// until the page can be drawn before applying the options that need its ayahs. The locals live
// until exec() has returned, which is why the lambdas may capture them by reference.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"page", "Page number 1..604.", "n", "1"});
    cli.addOption({"mode", "Display mode 0..4.", "m", "0"});
    cli.addOption({"dark", "Dark mode."});
    cli.addOption({"no-tajweed", "Plain glyph colours."});
    cli.addOption({"size", "Window size WxH.", "size", "420x860"});
    cli.addOption({"select", "Select the k-th ayah of the page.", "k"});
    cli.addOption({"bookmark", "Bookmark the k-th ayah of the page.", "k"});
    cli.addOption({"mask", "Memorisation masks on the page: the first ayah shown, the second struggled."});
    cli.addOption({"menu", "Open the ayah menu on the selected ayah."});
    cli.addOption({"sheet", "Open the surah information sheet.", "surah"});
    cli.addOption({"scale", "Text scale.", "s", "1"});
    cli.addOption({"paper", "Reading background as #RRGGBB.", "colour"});
    cli.addOption({"hide-controls", "Start with the controls hidden."});
    cli.addOption({"hand-scroll", "Open the continuous hand-scrolled list."});
    cli.addOption({"auto-scroll-paused", "Start auto-scroll and pause it (the speed panel shows)."});
    cli.addOption({"assets", "Folder holding packages/surafolio/assets (the data pack).", "dir"});
    cli.addOption({"shot", "Write a PNG and quit.", "file"});
    // process() ends the program itself on --help or an unknown option, so no store is opened in
    // that case.
    cli.process(app);

    // The demo keeps its own stores, closed before the application goes away.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    PreferenceStore prefs(dataDir + QStringLiteral("/surafolio_demo_prefs.sqlite"));
    PreferenceStore box(dataDir + QStringLiteral("/surafolio_demo_box.sqlite"));
    PreferenceStore::setInstance(&prefs);
    PreferenceStore::setBoxInstance(&box);

    // The root has to be set before resolve() looks for the data pack below.
    if (cli.isSet("assets"))
        AssetBundle::setRoots({cli.value("assets")});
    MushafPageSource *src = nullptr;
    if (!AssetBundle::resolve(QStringLiteral("packages/surafolio/assets/jsons/quranV4.json.gz")).isEmpty()) {
        PackageFonts::registerPackagedFonts();
        // The application owns this source, as it does the sample one below. Loading may still be
        // under way after start(), so the timer further down asks isLoaded().
        auto *engine = new EnginePageSource(nullptr, &app);
        engine->start();
        src = engine;
    } else {
        // Without the data pack: the opening pages drawn with a system font.
        auto *sample = new TextPageSource(&app);
        demo::loadSamplePages(*sample);
        src = sample;
    }
    // The reading state lives in the controllers, kept in a box of this run only.
    QTemporaryDir stateDir;
    // Declared after stateDir, so it is destroyed first and the SQLite file is closed before its
    // folder is removed.
    PreferenceStore stateBox(stateDir.filePath(QStringLiteral("box.sqlite")));
    QuranCtrl quran(QuranTextSource::makeDefault(), &stateBox);
    BookmarksCtrl bookmarks(&stateBox);
    quran.state.isTajweedEnabled.set(!cli.isSet("no-tajweed"));
    // Text that is no number reads as 0 and is then clamped, so --page abc opens page 1 and --page
    // 900 opens page 604. The mode works the same way: 9 becomes 4.
    quran.state.currentPageNumber.set(std::clamp(cli.value("page").toInt(), 1, 604));
    quran.state.displayMode.set(QuranDisplayMode(std::clamp(cli.value("mode").toInt(), 0, 4)));
    quran.state.scaleFactor.set(cli.value("scale").toDouble());
    quran.isShowControl.set(!cli.isSet("hide-controls"));
    auto *session = new MushafState(&quran, &bookmarks, &app);
    MushafState::setInstance(session);
    QuranCtrlAutoScrollHost host(&quran);
    AutoScrollCtrl scroll(&host, nullptr);
    AutoScrollCtrl::setInstance(&scroll);

    const bool dark = cli.isSet("dark");
    SurafolioScreenParams params;
    params.isDark = dark;
    params.backgroundColor = dark ? kDarkSurface : kLightSurface;
    // An unreadable colour is ignored and the surface of the chosen theme stays.
    if (cli.isSet("paper") && QColor(cli.value("paper")).isValid())
        params.backgroundColor = QColor(cli.value("paper"));
    params.surahNameStyle = {dark ? QColor(Qt::white) : QColor(Qt::black), 34};
    params.showAyahBookmarkedIcon = true;
    // value() returns an empty string for a missing part, so "420" gives a height of 0 instead of
    // reading past the end of the list.
    const QStringList wh = cli.value("size").split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    QPalette pal = app.palette();
    pal.setColor(QPalette::Highlight, QColor::fromRgba(0xFF8D6E3F)); // the host's primary colour
    app.setPalette(pal);
    SurafolioScreen screen(src, session, &scroll, params);
    screen.resize(size);
    screen.show();

    // Selection, bookmark and masks name the page's ayahs in order, once the page is built.
    auto pageAyahs = [&] {
        // An ayah has many words and may run over several lines, yet it is listed once, at its
        // first word. Index k - 1 is therefore the k-th ayah of the page.
        QVector<int> uqs;
        for (const auto &row : src->rows(session->currentPageNumber()))
            for (const auto &w : row.words)
                if (!uqs.contains(w.ayahUq))
                    uqs << w.ayahUq;
        return uqs;
    };
    // Once the page is drawable: apply the options, open what was asked, then shoot.
    const int page = session->currentPageNumber();
    auto ready = [&] { return src->isLoaded() && src->isFontReady(page) && !src->rows(page).isEmpty(); };
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Adds the timer's interval on each tick. After 600 ticks, about 30 seconds, the options
        // are applied even if the page is not ready, so that --shot can still finish.
        waited += 50;
        if (!ready() && waited < 30000)
            return;
        // Stopped before anything else so that the steps below run once.
        poll.stop();
        const auto uqs = pageAyahs();
        if (!uqs.isEmpty()) {
            if (cli.isSet("select"))
                quran.toggleAyahSelection(uqs.value(cli.value("select").toInt() - 1, uqs.first()));
            if (cli.isSet("bookmark"))
                session->saveBookmark(uqs.value(cli.value("bookmark").toInt() - 1, uqs.first()),
                                      QColor::fromRgba(0xAAF36077));
            if (cli.isSet("mask")) {
                quran.hifzActive = true;
                // value() gives 0 when the page has fewer ayahs, so no index goes past the end.
                // The third ayah gets a word count of 2.
                quran.hifzRevealedAyahs = {uqs.value(0)};
                quran.hifzStruggledAyahs = {uqs.value(1)};
                quran.hifzRevealedWordCounts = {{uqs.value(2), 2}};
            }
            quran.update({QStringLiteral("_pageViewBuild")});
        }
        if (cli.isSet("hand-scroll"))
            scroll.enableManualScroll(page);
        if (cli.isSet("auto-scroll-paused")) {
            scroll.startAutoScroll(page);
            scroll.pauseAutoScroll();
        }
        // The menu needs a selected ayah; the one asked for with --select was applied above in
        // this same pass.
        if (cli.isSet("menu") && !session->selectedAyahs().isEmpty()) {
            if (auto a = src->ayahByUq(session->selectedAyahs().first())) {
                auto *pageWidget = screen.findChild<PageCanvasBase *>();
                // Pressed on the selected ayah, as a long press would be.
                const QRectF words = pageWidget ? pageWidget->ayahGlobalRect(a->uq) : QRectF();
                // The menu opens at the centre of the ayah's words. When their rectangle is empty
                // it opens at half the width and a third of the height, (210, 286) in the default
                // 420x860 window. The page is passed as an index from 0.
                showAyahMenuDialog(
                    *a, pageWidget ? static_cast<QWidget *>(pageWidget) : &screen, session, dark, a->page - 1,
                    words.isEmpty() ? QPointF(screen.mapToGlobal(QPoint(size.width() / 2, size.height() / 3)))
                                    : words.center());
            }
        }
        if (cli.isSet("sheet"))
            SurahInfoExtension::surahInfoBottomSheetWidget(&screen, src, cli.value("sheet").toInt() - 1, dark,
                                                            styleOf<SurahInfoStyle>(&screen, dark),
                                                            QSizeF(size));
        // The delay gives what was just opened time to paint before grab() copies the screen;
        // quit() then makes exec() return.
        if (cli.isSet("shot"))
            QTimer::singleShot(400, [&] {
                screen.grab().save(cli.value("shot"));
                app.quit();
            });
    });
    poll.start(50);
    const int rc = app.exec();
    // The stores are locals of main, so the global pointers to them are cleared before they are
    // destroyed.
    PreferenceStore::setInstance(nullptr);
    PreferenceStore::setBoxInstance(nullptr);
    return rc;
}

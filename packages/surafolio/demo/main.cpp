// Opens the mushaf screen for use by hand, or writes a screenshot.
//   surafolio_demo [--page N] [--mode 0..4] [--dark] [--no-tajweed] [--size WxH]
//                  [--select AYAH_UQ] [--bookmark AYAH_UQ] [--mask] [--menu] [--sheet SURAH]
//                  [--scale S] [--auto-scroll] [--shot file.png]
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "service/asset_bundle.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "quran/presentation/widgets/surah_info_sheet.h"
#include "sample_pages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

using namespace surafolio;

namespace {

// Auto-scroll's view of the sample session.
struct DemoHost : AutoScrollHost {
    MushafSession *s;
    explicit DemoHost(MushafSession *session) : s(session) {}
    std::optional<int> highestHizbQuarterOnPage(int) const override { return std::nullopt; }
    int hizbStartPage(int) const override { return 0; }
    int juzOfPage(int) const override { return 1; }
    int juzStartPage(int juz) const override { return juz; }
    void setShowControl(bool show, bool notify) override {
        s->isShowControl = show;
        if (notify)
            s->notify(QStringLiteral("isShowControl"));
    }
    void setCurrentPageNumber(int page) override { s->setCurrentPage(page); }
    void saveLastPage(int page) override { s->saveLastPage(page); }
    void jumpToPage(int) override {}
    qreal scaleFactor() const override { return s->scaleFactor; }
    void setScaleFactor(qreal f) override { s->scaleFactor = f; }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"page", "Page number 1..604.", "n", "1"});
    cli.addOption({"mode", "Display mode 0..4.", "m", "0"});
    cli.addOption({"dark", "Dark mode."});
    cli.addOption({"no-tajweed", "Plain glyph colours."});
    cli.addOption({"size", "Window size WxH.", "size", "420x860"});
    cli.addOption({"select", "Select an ayah (running number).", "uq"});
    cli.addOption({"bookmark", "Bookmark an ayah (running number).", "uq"});
    cli.addOption({"mask", "Memorisation masks on surah 2 with ayah 3 struggled."});
    cli.addOption({"menu", "Open the ayah menu on the selected ayah."});
    cli.addOption({"sheet", "Open the surah information sheet.", "surah"});
    cli.addOption({"scale", "Text scale.", "s", "1"});
    cli.addOption({"hide-controls", "Start with the controls hidden."});
    cli.addOption({"assets", "Folder holding packages/surafolio/assets (the data pack).", "dir"});
    cli.addOption({"shot", "Write a PNG and quit.", "file"});
    cli.process(app);

    if (cli.isSet("assets"))
        AssetBundle::setRoots({cli.value("assets")});
    MushafPageSource *src = nullptr;
    if (!AssetBundle::resolve(QStringLiteral("packages/surafolio/assets/jsons/quranV4.json.gz")).isEmpty()) {
        PackageFonts::registerPackagedFonts();
        auto *engine = new EnginePageSource(nullptr, &app);
        engine->start();
        src = engine;
    } else {
        // Without the data pack: the opening pages drawn with a system font.
        auto *sample = new TextPageSource(&app);
        demo::loadSamplePages(*sample);
        src = sample;
    }
    auto *session = new MushafSession(&app);
    MushafSession::setInstance(session);
    session->isTajweedEnabled = !cli.isSet("no-tajweed");
    session->currentPageNumber = std::clamp(cli.value("page").toInt(), 1, 604);
    session->displayMode = std::clamp(cli.value("mode").toInt(), 0, 4);
    session->scaleFactor = cli.value("scale").toDouble();
    session->isShowControl = !cli.isSet("hide-controls");
    if (cli.isSet("select"))
        session->selectedAyahs = {cli.value("select").toInt()};
    if (cli.isSet("bookmark"))
        session->saveBookmark(cli.value("bookmark").toInt(), QColor::fromRgba(0xAAF36077));
    if (cli.isSet("mask")) {
        session->hifzActive = true;
        session->hifzSurah = 2;
        session->hifzRevealedAyahs = {8, 9};
        session->hifzStruggledAyahs = {10};
        session->hifzRevealedWordCounts = {{11, 3}};
    }
    DemoHost host(session);
    AutoScrollCtrl scroll(&host, nullptr);
    AutoScrollCtrl::setInstance(&scroll);

    const bool dark = cli.isSet("dark");
    SurafolioScreenParams params;
    params.isDark = dark;
    params.backgroundColor = dark ? kDarkSurface : kLightSurface;
    params.surahNameStyle = {dark ? QColor(Qt::white) : QColor(Qt::black), 34};
    params.showAyahBookmarkedIcon = true;
    const QStringList wh = cli.value("size").split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    QPalette pal = app.palette();
    pal.setColor(QPalette::Highlight, QColor::fromRgba(0xFF8D6E3F)); // the host's primary colour
    app.setPalette(pal);
    SurafolioScreen screen(src, session, &scroll, params);
    screen.resize(size);
    screen.show();

    QTimer::singleShot(cli.isSet("assets") ? 1200 : 30, [&] {
        if (cli.isSet("menu") && !session->selectedAyahs.isEmpty()) {
            const int uq = *session->selectedAyahs.begin();
            if (auto a = src->ayahByUq(uq)) {
                QWidget *page = screen.findChild<PageCanvasBase *>();
                showAyahMenuDialog(*a, page ? page : &screen, session, dark, a->page - 1,
                                   screen.mapToGlobal(QPoint(size.width() / 2, size.height() / 3)));
            }
        }
        if (cli.isSet("sheet"))
            SurahInfoExtension::surahInfoBottomSheetWidget(&screen, src, cli.value("sheet").toInt() - 1, dark,
                                                            styleOf<SurahInfoStyle>(&screen, dark),
                                                            QSizeF(size));
    });
    if (cli.isSet("shot")) {
        QTimer::singleShot(cli.isSet("assets") ? 1500 : 150, [&] {
            screen.grab().save(cli.value("shot"));
            app.quit();
        });
    }
    return app.exec();
}

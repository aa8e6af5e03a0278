// Opens the mushaf views at a page for use by hand, or writes a screenshot.
//   surafolio_demo [--page N] [--dark] [--no-tajweed] [--size WxH] [--shot file.png]
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"
#include "quran/presentation/widgets/page_frame.h"
#include "sample_pages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

using namespace surafolio;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"page", "Page number 1..604.", "n", "1"});
    cli.addOption({"dark", "Dark mode."});
    cli.addOption({"no-tajweed", "Plain glyph colours."});
    cli.addOption({"size", "Window size WxH.", "size", "420x860"});
    cli.addOption({"shot", "Write a PNG and quit.", "file"});
    cli.process(app);

    PackageFonts::installSubstitutions();
    auto *src = new TextPageSource(&app);
    demo::loadSamplePages(*src);
    auto *session = new MushafSession(&app);
    session->isTajweedEnabled = !cli.isSet("no-tajweed");
    const QStringList wh = cli.value("size").split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    ScreenScale::setWindowSize(size);

    const bool dark = cli.isSet("dark");
    PageInputs in;
    in.look.isDark = dark;
    in.look.tajweed = session->isTajweedEnabled;
    in.look.surahNameStyle = {dark ? QColor(Qt::white) : QColor(Qt::black), 34};
    in.look.banner = BannerStyle::downloadFonts(StyleContext{kTeal, Qt::white, size}, dark);
    in.look.basmala = BasmalaStyle::downloadFonts(StyleContext{kTeal, Qt::white, size}, dark);
    const int page = std::clamp(cli.value("page").toInt(), 1, 604);
    PageViewBuild view(src, session, page - 1, in);
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, dark ? kDarkSurface : kLightSurface);
    view.setPalette(pal);
    view.setAutoFillBackground(true);
    view.resize(size);
    view.show();
    if (cli.isSet("shot")) {
        QTimer::singleShot(50, [&] {
            view.grab().save(cli.value("shot"));
            app.quit();
        });
    }
    return app.exec();
}

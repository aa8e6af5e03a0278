// Draws pages of the mushaf data pack to PNG files, for looking at the pack.
// Usage: datapack_preview <assets dir> <out dir> <page>...
#include "tools/datapack/preview/pack_reader.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "usage: datapack_preview <assets dir> <out dir> <page>...\n";
        return 2;
    }
    datapack::Pack pack(args[1]);
    QString error;
    if (!pack.load(&error)) {
        err << error << "\n";
        return 1;
    }
    for (int i = 3; i < args.size(); ++i) {
        const int page = args[i].toInt();
        const QImage img = pack.drawPage(page, 900, nullptr, &error);
        const QString out = QStringLiteral("%1/page%2.png").arg(args[2]).arg(page, 3, 10, QLatin1Char('0'));
        if (img.isNull() || !img.save(out)) {
            err << "page " << page << ": " << (error.isEmpty() ? QStringLiteral("cannot write ") + out : error) << "\n";
            return 1;
        }
    }
    return 0;
}

// Page fonts read back from the cache: the colour tables and painting.
#include "quran/core/cpal_palette.h"
#include "quran/core/quran_page_font.h"
#include "tests/fuzz/fuzz_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PageFontData d;
    d.page = 3;
    d.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    // As the fonts service does: tables only from bytes the engine accepts.
    if (!FontBytes::usable(d.bytes, QuranPageFont::kBaseSize))
        return 0;
    d.layers = ColrTable::read(d.bytes);
    const QList<QRgb> palette = CpalPalette::readFirstPalette(d.bytes);
    d.palettes = {palette, CpalPalette::applyBaseColourRule(palette), CpalPalette::setAllColours(palette, 0xFF000000),
                  CpalPalette::setAllColours(palette, 0xFFFFFFFF), {}};
    const auto font = QuranPageFont::create(std::move(d));
    if (!font)
        return 0;
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QList<quint32> glyphs;
    for (quint32 g = 0; g < 8; ++g)
        glyphs << g;
    font->paintGlyphs(p, QPointF(2, 30), glyphs, 20, PageFontVariant::tajweed, Qt::black);
    font->paintGlyphs(p, QPointF(2, 30), glyphs, 20, PageFontVariant::dark, Qt::white);
    QuranPageFont::clearGlyphImageCache();
    return 0;
}

/*
 * Reads palettes, colour layers, character maps and advances straight from a font's bytes, and
 * checks whether such bytes can be used at all. Each reader opens its own HarfBuzz face over the
 * caller's bytes and drops it before returning, so nothing is cached and only plain Qt values come
 * out. The usability check works the other way round: it walks the table directory by hand before
 * QRawFont parses anything. The two palette rules work on lists of colours alone and need no font.
 */
#include "quran/core/cpal_palette.h"

#include <QRawFont>
#include <QtEndian>
#include <hb-ot.h>
#include <hb.h>
#include <memory>
#include <vector>

namespace {
struct FaceDeleter {
    void operator()(hb_face_t *f) const { hb_face_destroy(f); }
};
using Face = std::unique_ptr<hb_face_t, FaceDeleter>;

// A face over the bytes (no copy; the bytes outlive it).
Face faceOf(const QByteArray &bytes) {
    hb_blob_t *blob = hb_blob_create(bytes.constData(), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    Face face(hb_face_create(blob, 0));
    // The face holds its own reference to the blob, so ours can go at once and the blob is freed
    // with the face.
    hb_blob_destroy(blob);
    return face;
}

unsigned tableLength(hb_face_t *face, hb_tag_t tag) {
    // HarfBuzz gives an empty blob for a table the font lacks, so the length is then 0.
    hb_blob_t *table = hb_face_reference_table(face, tag);
    const unsigned length = hb_blob_get_length(table);
    hb_blob_destroy(table);
    return length;
}
} // namespace

QList<QRgb> CpalPalette::setAllColours(QList<QRgb> palette, QRgb colour) {
    for (QRgb &c : palette)
        c = colour;
    return palette;
}

QList<QRgb> CpalPalette::applyBaseColourRule(QList<QRgb> palette) {
    for (QRgb &c : palette)
        if (qRed(c) <= 30 && qGreen(c) <= 30 && qBlue(c) <= 30 && qAlpha(c) >= 200)
            c = qRgba(255, 255, 255, 255);
    return palette;
}

QList<QRgb> CpalPalette::readFirstPalette(const QByteArray &fontBytes) {
    QList<QRgb> colours;
    const Face face = faceOf(fontBytes);
    if (hb_ot_color_palette_get_count(face.get()) == 0)
        return colours;
    // Without a buffer the call only returns how many colours the palette has; the second call
    // fills a buffer of that size and sets count to the number written.
    unsigned count = hb_ot_color_palette_get_colors(face.get(), 0, 0, nullptr, nullptr);
    std::vector<hb_color_t> raw(count);
    hb_ot_color_palette_get_colors(face.get(), 0, 0, &count, raw.data());
    colours.reserve(qsizetype(count));
    for (unsigned i = 0; i < count; ++i)
        colours.append(qRgba(hb_color_get_red(raw[i]), hb_color_get_green(raw[i]), hb_color_get_blue(raw[i]),
                             hb_color_get_alpha(raw[i])));
    return colours;
}

ColrLayers ColrTable::read(const QByteArray &fontBytes) {
    ColrLayers layers;
    const Face face = faceOf(fontBytes);
    if (!hb_ot_color_has_layers(face.get()))
        return layers;
    // Each layer record takes four bytes of the table: a font that names more
    // than that in all repeats ranges, which only costs memory and time.
    const quint64 budget = tableLength(face.get(), HB_TAG('C', 'O', 'L', 'R')) / 4;
    quint64 total = 0;
    // Layers are keyed by 16-bit glyph ids, so the walk stops at 65536 glyphs; a higher id would
    // wrap round onto a lower one.
    const unsigned glyphs = std::min(hb_face_get_glyph_count(face.get()), 0x10000u);
    std::vector<hb_ot_color_layer_t> buffer;
    for (unsigned g = 0; g < glyphs; ++g) {
        const unsigned count = hb_ot_color_glyph_get_layers(face.get(), g, 0, nullptr, nullptr);
        if (count == 0)
            continue;
        total += count;
        // Checked before the layers are fetched, so the buffer never grows past the budget. A
        // table of 4000 bytes allows 1000 layers; at the 1001st the layers gathered so far are
        // dropped too, so a font has all its layers or none.
        if (total > budget)
            return {};
        buffer.resize(count);
        unsigned got = count;
        hb_ot_color_glyph_get_layers(face.get(), g, 0, &got, buffer.data());
        QList<ColrLayer> list;
        list.reserve(qsizetype(got));
        for (unsigned i = 0; i < got; ++i)
            list.append({quint16(buffer[i].glyph), quint16(buffer[i].color_index)});
        layers.insert(quint16(g), list);
    }
    return layers;
}

bool FontBytes::tablesInside(const QByteArray &fontBytes) {
    const qint64 size = fontBytes.size();
    // The header takes 12 bytes, and a 16-byte record for each table follows it.
    if (size < 12)
        return false;
    const auto *data = reinterpret_cast<const uchar *>(fontBytes.constData());
    const quint32 version = qFromBigEndian<quint32>(data);
    // Other signatures are refused, font collections among them, since their header has another
    // layout.
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */)
        return false;
    const qint64 tables = qFromBigEndian<quint16>(data + 4);
    // Ten tables need 12 + 160 = 172 bytes for the directory alone; this check keeps the reads in
    // the loop below inside the bytes.
    if (tables == 0 || 12 + tables * 16 > size)
        return false;
    for (qint64 i = 0; i < tables; ++i) {
        const uchar *record = data + 12 + i * 16;
        const qint64 offset = qFromBigEndian<quint32>(record + 8);
        const qint64 length = qFromBigEndian<quint32>(record + 12);
        // Both values are 32-bit in the file but are added in 64 bits, so a huge offset cannot
        // wrap round to a small sum. A table that ends exactly at the last byte passes.
        if (offset + length > size)
            return false;
    }
    return true;
}

bool FontBytes::usable(const QByteArray &fontBytes, qreal pixelSize) {
    // The order matters: QRawFont is built only once the tables are known to lie inside the bytes.
    return tablesInside(fontBytes) && QRawFont(fontBytes, pixelSize).isValid();
}

QString FontCmap::characters(const QByteArray &fontBytes) {
    const Face face = faceOf(fontBytes);
    hb_set_t *set = hb_set_create();
    hb_face_collect_unicodes(face.get(), set);
    QString out;
    out.reserve(qsizetype(hb_set_get_population(set)));
    // Starting from the invalid value makes hb_set_next give the smallest member first; it returns
    // false after the last.
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(set, &c);)
        if (c > 0x20)
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
    hb_set_destroy(set);
    return out;
}

QList<std::pair<char32_t, quint32>> FontCmap::mapping(const QByteArray &fontBytes) {
    const Face face = faceOf(fontBytes);
    hb_font_t *font = hb_font_create(face.get());
    hb_set_t *set = hb_set_create();
    hb_face_collect_unicodes(face.get(), set);
    QList<std::pair<char32_t, quint32>> out;
    out.reserve(qsizetype(hb_set_get_population(set)));
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(set, &c);) {
        hb_codepoint_t glyph = 0;
        // A character for which HarfBuzz finds no glyph is left out, so the list can be shorter
        // than the set.
        if (hb_font_get_nominal_glyph(font, c, &glyph))
            out.append({char32_t(c), quint32(glyph)});
    }
    hb_set_destroy(set);
    hb_font_destroy(font);
    return out;
}

QList<qreal> FontAdvances::read(const QByteArray &fontBytes, const QList<quint32> &glyphs, qreal pixelSize) {
    const Face face = faceOf(fontBytes);
    const qint64 upem = hb_face_get_upem(face.get());
    hb_font_t *font = hb_font_create(face.get()); // its scale is the em: advances in font units
    // FreeType's scale (16.16, 26.6 pixels per unit), its linear advance
    // (16.16 pixels, rounded) and Qt's cut of it to 26.6.
    const qint64 size26 = qRound64(pixelSize * 64);
    // Example for the whole sum: at 20 pixels and 1000 units per em, size26 is 1280 and scale
    // 83886. An advance of 500 units gives 41943000, then linear 655359, and the cut leaves 639/64
    // = 9.984375, not 10. Plain floating-point arithmetic would miss that step of 1/64.
    const qint64 scale = upem > 0 ? ((size26 << 16) + upem / 2) / upem : 0;
    QList<qreal> out;
    out.reserve(glyphs.size());
    for (quint32 glyph : glyphs) {
        const qint64 product = qint64(hb_font_get_glyph_h_advance(font, glyph)) * scale;
        // The magnitude is rounded and the sign put back, because integer division cuts towards
        // zero and would treat negative advances differently.
        const qint64 linear = product >= 0 ? (product + 32) / 64 : -((-product + 32) / 64);
        out.append(qreal(linear >> 10) / 64.0);
    }
    hb_font_destroy(font);
    return out;
}

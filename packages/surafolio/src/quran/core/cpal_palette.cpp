#include "quran/core/cpal_palette.h"

#include <QColor>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {
quint16 u16(const QByteArray &b, qsizetype at) {
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(b.constData() + at));
}
quint32 u32(const QByteArray &b, qsizetype at) {
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}

struct TableRef {
    qsizetype offset = -1;
    qsizetype length = 0;
};

// The first table record with the tag, or offset -1.
TableRef findTable(const QByteArray &bytes, const char tag[4]) {
    TableRef ref;
    if (bytes.size() < 12)
        return ref;
    const int count = u16(bytes, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 12 + qsizetype(i) * 16;
        if (rec + 16 > bytes.size())
            break;
        if (memcmp(bytes.constData() + rec, tag, 4) == 0) {
            ref.offset = u32(bytes, rec + 8);
            ref.length = u32(bytes, rec + 12);
            return ref;
        }
    }
    return ref;
}

struct ColourRecords {
    qsizetype first = -1; // absolute offset of record 0
    int count = 0;
};

ColourRecords cpalRecords(const QByteArray &bytes) {
    ColourRecords r;
    const TableRef cpal = findTable(bytes, "CPAL");
    if (cpal.offset < 0 || cpal.offset + cpal.length > bytes.size() || cpal.offset + 12 > bytes.size())
        return r;
    r.count = u16(bytes, cpal.offset + 6);
    r.first = cpal.offset + qsizetype(u32(bytes, cpal.offset + 8));
    return r;
}

// Visits each colour record (b, g, r, a bytes) that lies inside the bytes.
template <typename Fn> void forEachRecord(QByteArray &bytes, Fn fn) {
    const ColourRecords r = cpalRecords(bytes);
    if (r.first < 0)
        return;
    uchar *data = reinterpret_cast<uchar *>(bytes.data());
    for (int i = 0; i < r.count; ++i) {
        const qsizetype at = r.first + qsizetype(i) * 4;
        if (at < 0 || at + 4 > bytes.size())
            break;
        fn(data + at);
    }
}
} // namespace

QByteArray CpalPalette::setAllColours(QByteArray fontBytes, QRgb colour) {
    const QColor c = QColor::fromRgba(colour);
    const uchar bgra[4] = {uchar(std::lround(c.blueF() * 255)), uchar(std::lround(c.greenF() * 255)),
                           uchar(std::lround(c.redF() * 255)), uchar(std::lround(c.alphaF() * 255))};
    forEachRecord(fontBytes, [&](uchar *rec) { memcpy(rec, bgra, 4); });
    return fontBytes;
}

QByteArray CpalPalette::applyBaseColourRule(QByteArray fontBytes) {
    forEachRecord(fontBytes, [](uchar *rec) {
        if (rec[0] <= 30 && rec[1] <= 30 && rec[2] <= 30 && rec[3] >= 200)
            rec[0] = rec[1] = rec[2] = rec[3] = 255;
    });
    return fontBytes;
}

QList<QRgb> CpalPalette::readFirstPalette(const QByteArray &fontBytes) {
    QList<QRgb> colours;
    const TableRef cpal = findTable(fontBytes, "CPAL");
    if (cpal.offset < 0 || cpal.offset + 14 > fontBytes.size() ||
        cpal.offset + cpal.length > fontBytes.size())
        return colours;
    const int entries = u16(fontBytes, cpal.offset + 2);
    const qsizetype records = cpal.offset + qsizetype(u32(fontBytes, cpal.offset + 8));
    const int firstIndex = u16(fontBytes, cpal.offset + 12); // palette 0's first record
    for (int i = 0; i < entries; ++i) {
        const qsizetype at = records + qsizetype(firstIndex + i) * 4;
        if (at + 4 > fontBytes.size())
            break;
        const auto *p = reinterpret_cast<const uchar *>(fontBytes.constData() + at);
        colours.append(qRgba(p[2], p[1], p[0], p[3]));
    }
    return colours;
}

ColrLayers ColrTable::read(const QByteArray &bytes) {
    ColrLayers layers;
    const TableRef colr = findTable(bytes, "COLR");
    if (colr.offset < 0 || colr.offset + 14 > bytes.size() || colr.offset + colr.length > bytes.size())
        return layers;
    const int baseCount = u16(bytes, colr.offset + 2);
    const qsizetype baseAt = colr.offset + qsizetype(u32(bytes, colr.offset + 4));
    const qsizetype layerAt = colr.offset + qsizetype(u32(bytes, colr.offset + 8));
    const int layerCount = u16(bytes, colr.offset + 12);
    layers.reserve(baseCount);
    for (int i = 0; i < baseCount; ++i) {
        const qsizetype rec = baseAt + qsizetype(i) * 6;
        if (rec + 6 > bytes.size())
            break;
        const quint16 glyph = u16(bytes, rec);
        const int firstLayer = u16(bytes, rec + 2);
        const int num = u16(bytes, rec + 4);
        QList<ColrLayer> list;
        list.reserve(num);
        for (int l = firstLayer; l < firstLayer + num && l < layerCount; ++l) {
            const qsizetype lr = layerAt + qsizetype(l) * 4;
            if (lr + 4 > bytes.size())
                break;
            list.append({u16(bytes, lr), u16(bytes, lr + 2)});
        }
        layers.insert(glyph, list);
    }
    return layers;
}

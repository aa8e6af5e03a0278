#pragma once

#include "arabic_normalizer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <zlib.h>

// Ayahs of the packaged mushaf text, as hosts hand them to voice follow.
namespace shipped_text {

inline QByteArray gunzip(const QByteArray &in) {
    z_stream zs{};
    inflateInit2(&zs, 16 + MAX_WBITS);
    QByteArray out;
    char buf[1 << 16];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, int(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    return out;
}

struct Ayah {
    PageAyah ayah;
    int page = 0;
};

inline const QList<Ayah> &all() {
    static const QList<Ayah> ayahs = [] {
        QFile f(QStringLiteral(NURAVO_SOURCE_DIR "/packages/surafolio/assets/jsons/quranV4.json.gz"));
        QList<Ayah> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QJsonObject root = QJsonDocument::fromJson(gunzip(f.readAll())).object();
        for (const QJsonValue &s : root.value("data").toObject().value("surahs").toArray()) {
            const int surah = s.toObject().value("number").toInt();
            for (const QJsonValue &a : s.toObject().value("ayahs").toArray()) {
                const QJsonObject o = a.toObject();
                Ayah x;
                x.ayah.ayahId = o.value("number").toInt();
                x.ayah.surah = surah;
                x.ayah.ayah = o.value("numberInSurah").toInt();
                x.ayah.words = ArabicNormalizer::words(o.value("text").toString());
                x.page = o.value("page").toInt();
                out << x;
            }
        }
        return out;
    }();
    return ayahs;
}

inline QList<PageAyah> page(int page) {
    QList<PageAyah> out;
    for (const Ayah &a : all())
        if (a.page == page)
            out << a.ayah;
    return out;
}

inline PageAyah ayah(int surah, int number) {
    for (const Ayah &a : all())
        if (a.ayah.surah == surah && a.ayah.ayah == number)
            return a.ayah;
    return {};
}

} // namespace shipped_text

#pragma once

#include "core/voice/arabic_normalizer.h"
#include "gunzip.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

// Ayahs of the packaged mushaf text, as hosts hand them to voice follow.
namespace shipped_text {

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
        const QJsonObject root =
            QJsonDocument::fromJson(Gunzip::inflate(f.readAll(), 64 * 1024 * 1024).value_or(QByteArray()))
                .object();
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

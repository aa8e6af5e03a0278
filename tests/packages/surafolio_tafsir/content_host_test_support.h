#pragma once

#include "tafsir/ayah_table.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A surah of an edition in the content host's reply shape, made for the
// tests: every ayah reads "fixture <key> s:a"; 2:255 has a footnote. The
// host writes the surah as text and the ayah as a number, as both occur.
inline QJsonArray contentSuraItems(const QString &key, int surah) {
    QJsonArray items;
    for (int a = 1; a <= AyahTable::ayahsInSurah(surah); ++a)
        items.append(QJsonObject{
            {"id", QString::number(AyahTable::runningNumber(surah, a))},
            {"sura", QString::number(surah)},
            {"aya", a},
            {"arabic_text", QStringLiteral("fixture ayah %1:%2").arg(surah).arg(a)},
            {"translation", QStringLiteral("fixture %1 %2:%3").arg(key).arg(surah).arg(a)},
            {"footnotes", surah == 2 && a == 255 ? QJsonValue(QStringLiteral("[1] fixture note 2:255"))
                                                 : QJsonValue(QJsonValue::Null)}});
    return items;
}

inline QByteArray contentSuraReply(const QJsonArray &items) {
    return QJsonDocument(QJsonObject{{"result", items}}).toJson(QJsonDocument::Compact);
}

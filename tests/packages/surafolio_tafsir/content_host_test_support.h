#pragma once

#include "tafsir/ayah_table.h"
#include "tafsir/content_hosts.h"
#include "tafsir/tafsir_ctrl.h"
#include "tests/support/backend/test_backend.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>

// A surah of an edition in the content host's reply shape, made for the
// tests: every ayah reads "fixture <key> s:a"; 2:255 has a footnote, the
// others an empty one, as the host writes them. The host writes numbers as
// text: the surah always, the ayah here in odd ayahs (both occur).
inline QJsonArray contentSuraItems(const QString &key, int surah) {
    QJsonArray items;
    for (int a = 1; a <= AyahTable::ayahsInSurah(surah); ++a)
        items.append(QJsonObject{
            {"id", QString::number(AyahTable::runningNumber(surah, a))},
            {"sura", QString::number(surah)},
            {"aya", a % 2 ? QJsonValue(QString::number(a)) : QJsonValue(a)},
            {"arabic_text", QStringLiteral("fixture ayah %1:%2").arg(surah).arg(a)},
            {"translation", QStringLiteral("fixture %1 %2:%3").arg(key).arg(surah).arg(a)},
            {"footnotes", surah == 2 && a == 255 ? QStringLiteral("[1] fixture note 2:255") : QString()}});
    return items;
}

inline QByteArray contentSuraReply(const QJsonArray &items) {
    return QJsonDocument(QJsonObject{{"result", items}}).toJson(QJsonDocument::Compact);
}

// A controller's settings for the tests' loopback content host: its files in
// `documents`, the host trusted, no pause at the end of a download.
inline TafsirCtrl::Config contentHostConfig(const TestBackend &backend, const QString &documents) {
    TafsirCtrl::Config c;
    c.documentsDirectory = documents;
    c.contentHosts = ContentHosts::bundled().withApiBase(backend.contentApiBase());
    c.prepareRequest = [](QNetworkRequest &r) {
        QSslConfiguration conf = r.sslConfiguration();
        conf.addCaCertificate(TestCertificate::trusted().certificate);
        r.setSslConfiguration(conf);
    };
    c.finishHoldMs = 0;
    return c;
}

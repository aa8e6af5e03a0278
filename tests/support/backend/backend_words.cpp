// Word study: the two archive mirrors of the word-study data sets and the
// word-by-word audio. The archives are built here at test time from a few
// surahs of synthetic entries (never real word data).
#include "tests/support/backend/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

QByteArray TestBackend::zipArchive(const QList<QPair<QString, QByteArray>> &entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create a zip");
    for (const auto &[name, bytes] : entries) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            qFatal("cannot add %s", qPrintable(name));
        f.write(bytes);
        f.close();
    }
    zip.close();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray TestBackend::wordStudySurahJson(const QString &kind, int surah, const QList<int> &wordsPerAyah) {
    QJsonArray ayahs;
    for (int a = 1; a <= wordsPerAyah.size(); ++a) {
        QJsonArray words;
        for (int w = 1; w <= wordsPerAyah[a - 1]; ++w) {
            const QString id = QStringLiteral("%1:%2:%3").arg(surah).arg(a).arg(w);
            QJsonObject o{{QStringLiteral("sura_number"), surah},
                          {QStringLiteral("aya_number"), a},
                          {QStringLiteral("word_number"), w},
                          {QStringLiteral("word"), QStringLiteral("w") + id},
                          {QStringLiteral("content"), kind + QStringLiteral(" entry @") + id +
                                                         QStringLiteral("/ (gloss) {quote}")}};
            // Every third word differs between the readings.
            if (w % 3 == 0)
                o.insert(QStringLiteral("has_khilaf"), true);
            words.append(o);
        }
        ayahs.append(QJsonObject{{QStringLiteral("aya_number"), a}, {QStringLiteral("words"), words}});
    }
    return QJsonDocument(ayahs).toJson(QJsonDocument::Compact);
}

QByteArray TestBackend::wordStudyArchive(const QString &kind) {
    // Surah 1 at the top, the others in a sub-folder as some archives have them.
    return zipArchive({{QStringLiteral("sura_001.json"), wordStudySurahJson(kind, 1, {4, 4, 2, 3, 3, 5, 10})},
                       {QStringLiteral("data/sura_002.json"), wordStudySurahJson(kind, 2, {1, 6, 5})},
                       {QStringLiteral("data/sura_114.json"), wordStudySurahJson(kind, 114, {3, 2, 2, 4, 5, 3})},
                       {QStringLiteral("README.txt"), "fixture"}});
}

void TestBackend::installWordStudyRoutes() {
    auto serve = [this](const BackendRequest &r) {
        const QString key = r.params.value(QStringLiteral("folder")) + QLatin1Char('/') + r.params.value(QStringLiteral("file"));
        const bool release = r.path.startsWith(QLatin1String("/wordstudy-release/"));
        const auto &archives = release && releaseWordArchives.contains(key) ? releaseWordArchives : wordArchives;
        const auto it = archives.constFind(key);
        if (it == archives.constEnd())
            return BackendReply::error(404, "no such archive");
        BackendReply reply;
        reply.body = *it;
        reply.contentType = "application/zip";
        return reply;
    };
    route("GET", "/wordstudy-release/releases/download/:folder/:file", Access::Public, serve);
    route("GET", "/wordstudy-packages/packages/generic/:folder/1.0.0/:file", Access::Public, serve);
    route("GET", "/wbw/:file", Access::Public, [this](const BackendRequest &r) {
        if (wordAudio.isEmpty())
            return BackendReply::error(404, "no word audio");
        Q_UNUSED(r);
        BackendReply reply;
        reply.body = wordAudio;
        reply.contentType = "audio/mpeg";
        return reply;
    });
}

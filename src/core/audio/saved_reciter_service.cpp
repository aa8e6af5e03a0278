#include "core/audio/saved_reciter_service.h"

#include "core/api/tls_trust.h"
#include "core/reading/surah_table.h"
#include "core/recording/recording_store.h"
#include "network_access.h"
#include "preference_store.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSavedReciter, "nuravo.audio.saved_reciter")

namespace {
QString arAyah(int n) {
    return QStringLiteral("آية ") + QString::number(n);
}

// The first bytes of an MP3 file: an ID3 tag or an MPEG audio frame sync.
bool looksLikeMp3(const QByteArray &head) {
    if (head.size() < 3)
        return false;
    if (head.startsWith("ID3"))
        return true;
    return uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0;
}
} // namespace

SavedReciterService::SavedReciterService(RecordingStore *store, PreferenceStore *prefs, const QString &folder)
    : m_store(store), m_prefs(prefs),
      m_folder(folder.isEmpty() ? RecordingStore::savedFolder(RecordingStore::defaultFolder()) : folder) {}

void SavedReciterService::setTimeouts(std::chrono::milliseconds headers, std::chrono::milliseconds stall) {
    m_headerTimeout = headers;
    m_stallTimeout = stall;
}

QString SavedReciterService::_pad3(int n) {
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

int SavedReciterService::runningNumber(int surah, int ayah) {
    if (surah < 1 || surah > int(surahTable.size()) || ayah < 1 || ayah > surahTable[surah - 1].ayahCount)
        return 0;
    int n = ayah;
    for (int s = 1; s < surah; ++s)
        n += surahTable[s - 1].ayahCount;
    return n;
}

QString SavedReciterService::_slug(const QString &text) {
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9]+"));
    QString s = text;
    s.replace(others, QStringLiteral("_"));
    while (s.startsWith(QLatin1Char('_')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('_')))
        s.chop(1);
    return s;
}

QCoro::Task<std::optional<Recording>> SavedReciterService::saveAyah(const SavedReciter &reciter, int surah,
                                                                    int ayah, const QString &surahName) {
    QString base = reciter.ayahBaseUrl;
    if (base.isEmpty()) {
        PreferenceStore &prefs = m_prefs ? *m_prefs : PreferenceStore::instance();
        QString host = prefs.getString(QString::fromLatin1(kAyahHostKey))
                           .value_or(QString::fromLatin1(kDefaultAyahHost));
        while (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        base = host + QStringLiteral("/data/");
    }
    const int number = reciter.ayahByNumber ? runningNumber(surah, ayah) : 0;
    if (reciter.ayahByNumber && number == 0) {
        qCWarning(lcSavedReciter).noquote() << "[saved-reciter] download failed: no ayah" << surah << ayah;
        co_return std::nullopt;
    }
    const QString code = reciter.ayahByNumber ? QString::number(number) : _pad3(surah) + _pad3(ayah);
    const QString url = base + reciter.ayahFolder + QLatin1Char('/') + code + QStringLiteral(".mp3");
    // A folder may have levels ("128/ar.x"); the saved file stays in one folder.
    const QString file = QStringLiteral("saved_") +
                         QString(reciter.ayahFolder).replace(QLatin1Char('/'), QLatin1Char('_')) +
                         QLatin1Char('_') + code + QStringLiteral(".mp3");
    const QString title =
        surahName + QStringLiteral(" • ") + arAyah(ayah) + QStringLiteral(" — ") + reciter.name;
    co_return co_await _download(ayah, file, reciter.name, surah, surahName, title, url);
}

QCoro::Task<std::optional<Recording>> SavedReciterService::saveSurah(const SavedReciter &reciter, int surah,
                                                                     const QString &surahName) {
    if (reciter.surahBaseUrl.isEmpty())
        co_return std::nullopt;
    const QString url = reciter.surahBaseUrl + reciter.surahPath + _pad3(surah) + QStringLiteral(".mp3");
    const QString file = QStringLiteral("saved_surah_") + _slug(reciter.surahPath) + QLatin1Char('_') +
                         _pad3(surah) + QStringLiteral(".mp3");
    const QString title = QStringLiteral("سورة ") + surahName + QStringLiteral(" — ") + reciter.name;
    co_return co_await _download(1, file, reciter.name, surah, surahName, title, url);
}

QCoro::Task<bool> SavedReciterService::fetch(const QString &url, const QString &partPath) {
    const QUrl target(url);
    // Safe form: audio comes only over https.
    if (!target.isValid() || target.scheme() != QLatin1String("https") || target.host().isEmpty()) {
        qCWarning(lcSavedReciter).noquote()
            << "[saved-reciter] download failed: not an https address:" << url;
        co_return false;
    }
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcSavedReciter).noquote() << "[saved-reciter] download failed:" << part.errorString();
        co_return false;
    }
    const std::unique_ptr<QNetworkAccessManager> nam(NetworkAccess::create());
    QNetworkRequest request(target);
    TlsTrust::apply(request);
    // The body arrives as sent, so its length can be checked against the header.
    request.setRawHeader("Accept-Encoding", "identity");
    std::unique_ptr<QNetworkReply> reply(nam->get(request));
    QNetworkReply *raw = reply.get();

    QString refusal; // set when we give up; the reply is then aborted
    bool headers = false;
    qint64 announced = -1; // Content-Length, when given
    qint64 received = 0;
    // Every byte must reach the file: a short write is a full disk.
    auto keep = [&](const QByteArray &chunk) {
        received += chunk.size();
        if (part.write(chunk) == chunk.size())
            return true;
        refusal = QStringLiteral("download failed: could not write: ") + part.errorString();
        return false;
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, raw, [&] {
        refusal = headers ? QStringLiteral("download failed: stalled download")
                          : QStringLiteral("download failed: no response within %1 s")
                                .arg(m_headerTimeout.count() / 1000.0);
        raw->abort();
    });
    auto onHeaders = [&] {
        if (headers)
            return;
        headers = true;
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString type = raw->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            announced = length.toLongLong();
        if (status != 200)
            refusal = QStringLiteral("HTTP %1 for %2").arg(status).arg(url);
        else if (type.contains(QLatin1String("text/html")))
            refusal = QStringLiteral("non-audio content-type \"%1\" for %2").arg(type, url);
        if (!refusal.isEmpty()) {
            raw->abort();
            return;
        }
        watchdog.start(m_stallTimeout);
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, onHeaders);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        onHeaders();
        if (!refusal.isEmpty())
            return;
        if (!keep(raw->readAll())) {
            raw->abort();
            return;
        }
        watchdog.start(m_stallTimeout);
    });
    watchdog.start(m_headerTimeout);
    co_await qCoro(raw).waitForFinished();
    watchdog.stop();
    if (refusal.isEmpty() && raw->error() == QNetworkReply::NoError) {
        onHeaders(); // a reply without a body
        if (refusal.isEmpty() && raw->bytesAvailable() > 0)
            keep(raw->readAll());
    }
    if (refusal.isEmpty() && raw->error() != QNetworkReply::NoError)
        refusal = QStringLiteral("download failed: ") + raw->errorString();
    // The last bytes may still sit in the file's buffer; a full disk shows
    // only when they are written out.
    const bool flushed = part.flush();
    part.close();
    if (refusal.isEmpty() && (!flushed || part.error() != QFileDevice::NoError))
        refusal = QStringLiteral("download failed: could not write: ") + part.errorString();
    if (refusal.isEmpty() && announced >= 0 && received != announced)
        refusal =
            QStringLiteral("download failed: %1 of %2 bytes for %3").arg(received).arg(announced).arg(url);
    if (refusal.isEmpty() && received == 0)
        refusal = QStringLiteral("empty body for ") + url;
    if (refusal.isEmpty()) {
        QFile check(partPath);
        if (!check.open(QIODevice::ReadOnly) || !looksLikeMp3(check.read(3)))
            refusal = QStringLiteral("body is not MP3 for ") + url;
    }
    if (!refusal.isEmpty()) {
        qCWarning(lcSavedReciter).noquote() << "[saved-reciter]" << refusal;
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<Recording>> SavedReciterService::_download(int ayah, QString fileName,
                                                                     QString reciterName, int surah,
                                                                     QString surahName, QString title,
                                                                     QString url) {
    QDir().mkpath(m_folder);
    const QString target = QDir(m_folder).filePath(fileName);
    if (!QFileInfo::exists(target)) {
        const QString part = target + QStringLiteral(".part");
        const bool ok = co_await fetch(url, part);
        if (!ok || !QFile::rename(part, target)) {
            QFile::remove(part);
            if (ok)
                qCWarning(lcSavedReciter).noquote()
                    << "[saved-reciter] download failed: could not keep" << target;
            co_return std::nullopt;
        }
    }
    RecordingStore &store = m_store ? *m_store : RecordingStore::instance();
    store.load();
    for (const Recording &r : store.items()) {
        if (r.filePath == target)
            co_return r;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    Recording r;
    r.id = QStringLiteral("saved_") + QString::number(micros);
    r.filePath = target;
    r.surahNumber = surah;
    r.surahName = surahName;
    r.ayahNumber = ayah;
    r.title = title;
    r.durationMs = 0;
    r.createdAt = QDateTime::currentDateTime();
    r.kind = QStringLiteral("saved");
    r.reciter = reciterName;
    if (!store.add(r)) {
        qCWarning(lcSavedReciter).noquote()
            << "[saved-reciter] download failed: the recordings list could not be saved";
        co_return std::nullopt;
    }
    co_return r;
}

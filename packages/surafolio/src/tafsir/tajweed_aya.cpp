#include "tafsir/tajweed_aya.h"

#include "core/utils/download_failure.h"

#include "json_number.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

Q_LOGGING_CATEGORY(lcTajweed, "TajweedAyaCtrl")

TajweedAyahInfo TajweedAyahInfo::fromJson(const QJsonObject &o) {
    TajweedAyahInfo info;
    const QJsonValue number = o.value(QLatin1String("aya_number"));
    if (number.isDouble()) {
        // Out of range counts as no number.
        const std::optional<int> n =
            JsonNumber::toIntIn(number, -999999, 999999, JsonNumber::Fraction::Truncate);
        if (n)
            info.ayahNumber = *n;
    } else if (number.isString()) {
        bool ok = false;
        const int n = number.toString().trimmed().toInt(&ok, 10);
        info.ayahNumber = ok ? n : 0;
    }
    const QJsonValue content = o.value(QLatin1String("content"));
    if (content.isString())
        info.content = content.toString();
    else if (content.isDouble())
        info.content = QString::number(content.toDouble());
    else if (content.isBool())
        info.content = content.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (content.isArray() || content.isObject())
        info.content = QString::fromUtf8(
            content.isArray() ? QJsonDocument(content.toArray()).toJson(QJsonDocument::Compact)
                              : QJsonDocument(content.toObject()).toJson(QJsonDocument::Compact));
    return info;
}

TajweedSurahAyahs TajweedSurahAyahs::fromJson(const QJsonArray &array) {
    TajweedSurahAyahs out;
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            continue;
        const TajweedAyahInfo info = TajweedAyahInfo::fromJson(v.toObject());
        if (info.ayahNumber != 0)
            out.ayahs.insert(info.ayahNumber, info);
    }
    return out;
}

std::optional<TajweedAyahInfo> TajweedSurahAyahs::lookup(int ayahNumber) const {
    const auto it = ayahs.constFind(ayahNumber);
    return it == ayahs.constEnd() ? std::nullopt : std::optional<TajweedAyahInfo>(*it);
}

TajweedAyaRepository::TajweedAyaRepository(SuraJsonFilesService::Settings settings)
    : m_files(std::move(settings)) {}

SuraJsonFilesService::Settings TajweedAyaRepository::defaultSettings() {
    SuraJsonFilesService::Settings s;
    s.availabilityKey = QStringLiteral("tajweed_aya_downloaded_v1");
    s.archiveFileName = QStringLiteral("tajweed_aya.zip");
    s.unpackFolderName = QStringLiteral("tajweed_aya");
    // No source of the notes is published: a build that has one sets its mirrors.
    s.mirrors = {};
    s.minArchiveBytes = 51200;
    s.logLabel = QStringLiteral("TajweedAyaDownload");
    return s;
}

QCoro::Task<void> TajweedAyaRepository::download(std::function<void(double)> onProgress) {
    if (isDownloaded())
        co_return;
    m_cache.clear();
    QCoro::Task<void> fetching = m_files.downloadAndEnable(std::move(onProgress));
    co_await fetching;
}

QCoro::Task<std::optional<TajweedSurahAyahs>> TajweedAyaRepository::ensureSurahLoaded(int surahNumber) {
    if (const auto it = m_cache.constFind(surahNumber); it != m_cache.constEnd())
        co_return *it;
    const std::weak_ptr<int> life = m_life;
    const std::optional<QJsonArray> list = co_await m_files.loadSurahJsonList(surahNumber);
    if (!list || life.expired())
        co_return std::nullopt;
    TajweedSurahAyahs parsed = TajweedSurahAyahs::fromJson(*list);
    m_cache.insert(surahNumber, parsed);
    co_return parsed;
}

QCoro::Task<std::optional<TajweedAyahInfo>> TajweedAyaRepository::getAyahInfo(int ayahNumber,
                                                                              int surahNumber) {
    if (!isDownloaded())
        co_return std::nullopt;
    const auto surah = co_await ensureSurahLoaded(surahNumber);
    if (!surah)
        co_return std::nullopt;
    co_return surah->lookup(ayahNumber);
}

QCoro::Task<void> TajweedAyaRepository::prewarmSurah(int surahNumber) {
    if (!isDownloaded() || m_cache.contains(surahNumber) || m_prewarming.contains(surahNumber))
        co_return;
    m_prewarming.insert(surahNumber);
    const std::weak_ptr<int> life = m_life;
    try {
        co_await ensureSurahLoaded(surahNumber);
    } catch (...) {
        if (!life.expired())
            m_prewarming.remove(surahNumber);
        throw;
    }
    if (!life.expired())
        m_prewarming.remove(surahNumber);
}

TajweedAyaCtrl::TajweedAyaCtrl(SuraJsonFilesService::Settings settings, QObject *parent)
    : QObject(parent), m_repository(std::move(settings)) {}

namespace {
QPointer<TajweedAyaCtrl> &instanceSlot() {
    static QPointer<TajweedAyaCtrl> ctrl;
    return ctrl;
}
} // namespace

void TajweedAyaCtrl::setInstance(TajweedAyaCtrl *ctrl) { instanceSlot() = ctrl; }

TajweedAyaCtrl &TajweedAyaCtrl::instance() {
    // Owned by the application object, like the tafsir controller.
    QPointer<TajweedAyaCtrl> &ctrl = instanceSlot();
    if (!ctrl)
        ctrl = new TajweedAyaCtrl(TajweedAyaRepository::defaultSettings(), QCoreApplication::instance());
    return *ctrl;
}

QCoro::Task<void> TajweedAyaCtrl::download() {
    if (m_downloading)
        co_return;
    m_preparing = true;
    m_downloading = true;
    m_progress = 0;
    m_failure.clear();
    emit updated(QStringLiteral("tajweed_download"));
    QPointer<TajweedAyaCtrl> self(this);
    try {
        std::function<void(double)> onProgress = [self](double percent) {
            if (!self)
                return;
            self->m_preparing = false;
            self->m_progress = percent;
            emit self->updated(QStringLiteral("tajweed_download"));
        };
        QCoro::Task<void> fetching = m_repository.download(std::move(onProgress));
        co_await fetching;
    } catch (const std::exception &e) {
        qCWarning(lcTajweed).noquote() << "[TajweedAyaDownload] download failed:" << e.what();
        if (self) {
            m_preparing = false;
            m_downloading = false;
            m_progress = 0;
            const auto *typed = dynamic_cast<const DownloadError *>(&e);
            m_failure = DownloadFailures::text(typed ? typed->failure() : DownloadFailure::damaged);
            emit updated(QStringLiteral("tajweed_download"));
        }
        throw;
    }
    if (!self)
        co_return;
    m_preparing = false;
    m_downloading = false;
    m_progress = 100;
    emit updated(QStringLiteral("tajweed_download"));
    emit updated(QStringLiteral("tajweed_data"));
}

QCoro::Task<void> TajweedAyaCtrl::prewarmSurah(int surahNumber) {
    QPointer<TajweedAyaCtrl> self(this);
    co_await m_repository.prewarmSurah(surahNumber);
    if (self)
        emit updated(QStringLiteral("tajweed_data"));
}

QCoro::Task<std::optional<TajweedAyahInfo>> TajweedAyaCtrl::getAyahInfo(int ayahNumber, int surahNumber) {
    co_return co_await m_repository.getAyahInfo(ayahNumber, surahNumber);
}

#include "tafsir/sura_json_files_service.h"

#include "audio/zip_download_service.h"
#include "quran/data/surafolio_box.h"
#include "service/work_pool.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent>
#include <stdexcept>

SuraJsonFilesService::SuraJsonFilesService(Settings settings) : m_settings(std::move(settings)) {}

bool SuraJsonFilesService::isEnabled() const {
    return SurafolioBox::readBool(m_settings.availabilityKey).value_or(false);
}

QString SuraJsonFilesService::documentsDirectory() const {
    if (!m_settings.documentsDirectory.isEmpty())
        return m_settings.documentsDirectory;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString SuraJsonFilesService::archivePath() const {
    return QDir(documentsDirectory()).filePath(m_settings.archiveFileName);
}

QString SuraJsonFilesService::unpackPath() const {
    return QDir(documentsDirectory()).filePath(m_settings.unpackFolderName);
}

QString SuraJsonFilesService::noFilesMessage() {
    return QStringLiteral("تم التحميل لكن لم يتم العثور على ملفات sura_###.json");
}

int SuraJsonFilesService::surahOfFileName(const QString &fileName) {
    static const QRegularExpression pattern(QStringLiteral("^sura_([0-9]{3})\\.json$"));
    const auto m = pattern.match(fileName);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void SuraJsonFilesService::buildIndex() {
    if (m_indexed)
        return;
    m_index.clear();
    const QString root = unpackPath();
    if (QDir(root).exists()) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (const int surah = surahOfFileName(it.fileName()))
                m_index.insert(surah, path);
        }
    }
    m_indexed = true;
}

QCoro::Task<std::optional<QJsonArray>> SuraJsonFilesService::loadSurahJsonList(int surah) {
    if (!isEnabled())
        co_return std::nullopt;
    buildIndex();
    const QString path = m_index.value(surah);
    if (path.isEmpty())
        co_return std::nullopt;
    // Reading and decoding happen off the event loop; errors come back as text.
    struct Read {
        std::optional<QJsonArray> array;
        QString error;
    };
    // Named, not a temporary of the co_await expression (the compiler mishandles those).
    QFuture<Read> reading = QtConcurrent::run(surafolio::workPool(), [path]() -> Read {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {std::nullopt, QStringLiteral("cannot read ") + QDir::toNativeSeparators(path)};
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        if (err.error != QJsonParseError::NoError)
            return {std::nullopt, err.errorString()};
        if (!doc.isArray())
            return {};
        return {doc.array(), {}};
    });
    const Read read = co_await reading;
    if (!read.error.isEmpty())
        throw std::runtime_error(read.error.toStdString());
    co_return read.array;
}

QCoro::Task<void> SuraJsonFilesService::downloadAndEnable(std::function<void(double)> onProgress) {
    if (isEnabled())
        co_return;
    m_indexed = false;
    m_index.clear();
    QCoro::Task<void> fetching = ZipDownloadService::downloadAndExtract(
        m_settings.mirrors, unpackPath(), archivePath(), m_settings.minArchiveBytes, std::move(onProgress),
        m_settings.logLabel);
    co_await fetching;
    buildIndex();
    if (m_index.isEmpty()) {
        m_indexed = false;
        throw std::runtime_error(noFilesMessage().toStdString());
    }
    SurafolioBox::write(m_settings.availabilityKey, true);
}

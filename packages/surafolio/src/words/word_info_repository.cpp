#include "words/word_info_repository.h"

#include "audio/zip_download_service.h"
#include "core/utils/download_failure.h"
#include "quran/data/surafolio_box.h"
#include "service/asset_bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

Q_LOGGING_CATEGORY(lcWordInfo, "WordInfoRepository")

WordStudyMirrors &WordStudyMirrors::current() {
    // No source of these data sets is published: a build that has one sets its bases.
    static WordStudyMirrors m{QString(), QString(), 51200, {}};
    return m;
}

QStringList WordStudyMirrors::urlsFor(const QString &folder, const QString &archive) const {
    QStringList urls;
    if (!releaseBase.isEmpty())
        urls << releaseBase + QStringLiteral("/releases/download/") + folder + QLatin1Char('/') + archive;
    if (!packageBase.isEmpty())
        urls << packageBase + QStringLiteral("/packages/generic/") + folder + QStringLiteral("/1.0.0/") +
                    archive;
    return urls;
}

QString WordStudyMirrors::documents() const {
    return documentsDirectory ? documentsDirectory() : SurafolioPaths::documentsDirectory();
}

QString WordStudyMirrors::legacyDocuments() const {
    if (legacyDocumentsDirectory)
        return legacyDocumentsDirectory();
    return documentsDirectory ? QString() : SurafolioPaths::legacyDocumentsDirectory();
}

WordInfoRepository::WordInfoRepository(WordStudyMirrors mirrors) : _mirrors(std::move(mirrors)) {
    for (WordInfoKind k : kWordInfoKinds)
        _kinds[k] = {};
}

QString WordInfoRepository::folderPath(WordInfoKind kind) const {
    return QDir(_mirrors.documents()).filePath(WordInfoKindConfig::of(kind).folder);
}

QString WordInfoRepository::archivePath(WordInfoKind kind) const {
    return QDir(_mirrors.documents()).filePath(WordInfoKindConfig::of(kind).archiveFile);
}

QSet<QString> WordInfoRepository::storedKinds() const {
    const QStringList list = SurafolioBox::read(QString::fromLatin1(kDownloadedKey)).toStringList();
    return QSet<QString>(list.begin(), list.end());
}

void WordInfoRepository::storeKinds(const QSet<QString> &kinds) {
    QStringList list;
    for (WordInfoKind k : kWordInfoKinds)
        if (kinds.contains(WordInfoKindConfig::of(k).name))
            list << WordInfoKindConfig::of(k).name;
    SurafolioBox::write(QString::fromLatin1(kDownloadedKey), list);
}

bool WordInfoRepository::isKindDownloaded(WordInfoKind kind) {
    const QString name = WordInfoKindConfig::of(kind).name;
    if (!storedKinds().contains(name))
        return false;
    KindState &st = _kinds[kind];
    if (!st.verified) {
        st.verified = true;
        // Downloaded by an older build into the user's Documents: its folder moves here.
        if (const QString legacy = _mirrors.legacyDocuments(); !legacy.isEmpty())
            SurafolioPaths::moveLegacyFolder(legacy, _mirrors.documents(),
                                             WordInfoKindConfig::of(kind).folder);
        buildIndex(kind);
        if (st.index.isEmpty()) {
            // The folder was removed or damaged: offer the download again.
            qCWarning(lcWordInfo).noquote()
                << "[WordInfo] data of" << name << "missing on disk; download offered again";
            QSet<QString> kinds = storedKinds();
            kinds.remove(name);
            storeKinds(kinds);
            st.indexed = false;
            return false;
        }
    }
    return true;
}

void WordInfoRepository::buildIndex(WordInfoKind kind) {
    KindState &st = _kinds[kind];
    if (st.indexed)
        return;
    st.indexed = true;
    const QString folder = folderPath(kind);
    if (!QFileInfo(folder).isDir())
        return;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (const auto n = suraFileNumber(it.fileName()))
            st.index.insert(*n, path);
    }
}

QCoro::Task<QString> WordInfoRepository::downloadKind(WordInfoKind kind,
                                                      std::function<void(double percent)> onProgress) {
    if (isKindDownloaded(kind))
        co_return QString();
    const WordInfoKindConfig cfg = WordInfoKindConfig::of(kind);
    {
        KindState &st = _kinds[kind];
        st.indexed = false;
        st.index.clear();
        st.loaded.clear();
    }
    if (!_mirrors.hasSource())
        co_return DownloadFailures::text(DownloadFailure::noSource);
    QString error;
    DownloadFailure why = DownloadFailure::damaged;
    try {
        co_await ZipDownloadService::downloadAndExtract(
            _mirrors.urlsFor(cfg.folder, cfg.archiveFile), folderPath(kind), archivePath(kind),
            _mirrors.minArchiveBytes, std::move(onProgress), QStringLiteral("WordInfoDownload:") + cfg.name);
    } catch (const DownloadError &e) {
        error = QString::fromUtf8(e.what());
        why = e.failure();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        qCWarning(lcWordInfo).noquote() << "[WordInfo] download of" << cfg.name << "failed:" << error;
        co_return DownloadFailures::text(why);
    }
    buildIndex(kind);
    KindState &st = _kinds[kind];
    if (st.index.isEmpty()) {
        qCWarning(lcWordInfo).noquote()
            << "[WordInfo] download of" << cfg.name << "held no sura_###.json files once unpacked";
        co_return DownloadFailures::text(DownloadFailure::damaged);
    }
    st.verified = true;
    QSet<QString> kinds = storedKinds();
    kinds.insert(cfg.name);
    storeKinds(kinds);
    co_return QString();
}

const QiraatSurahWords *WordInfoRepository::loadSurah(WordInfoKind kind, int surah) {
    KindState &st = _kinds[kind];
    if (auto it = st.loaded.find(surah); it != st.loaded.end())
        return &it->second;
    buildIndex(kind);
    const QString path = st.index.value(surah);
    if (path.isEmpty())
        return nullptr;
    QFile f(path);
    if (!f.exists())
        return nullptr;
    ++_fileReads;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path + ": " + f.errorString()).toStdString());
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError)
        throw std::runtime_error(
            ("damaged " + QFileInfo(path).fileName() + ": " + err.errorString()).toStdString());
    if (!doc.isArray())
        return nullptr;
    return &(st.loaded[surah] = QiraatSurahWords::fromJson(doc.array()));
}

QCoro::Task<std::optional<QiraatWordInfo>> WordInfoRepository::getWordInfo(WordInfoKind kind, WordRef ref) {
    if (!isKindDownloaded(kind))
        co_return std::nullopt;
    const QiraatSurahWords *surah = loadSurah(kind, ref.surahNumber);
    if (!surah)
        co_return std::nullopt;
    co_return surah->lookup(ref);
}

std::optional<QiraatWordInfo> WordInfoRepository::getRecitationWordInfoSync(const WordRef &ref) const {
    const KindState &st = _kinds.at(WordInfoKind::recitations);
    const auto it = st.loaded.find(ref.surahNumber);
    if (it == st.loaded.end())
        return std::nullopt;
    return it->second.lookup(ref);
}

QCoro::Task<bool> WordInfoRepository::prewarmRecitationsSurah(int surah) {
    constexpr WordInfoKind kind = WordInfoKind::recitations;
    if (!isKindDownloaded(kind))
        co_return false;
    KindState &st = _kinds[kind];
    if (st.loaded.count(surah) || st.loading.contains(surah))
        co_return false;
    st.loading.insert(surah);
    const QiraatSurahWords *loaded = nullptr;
    std::exception_ptr failure;
    try {
        loaded = loadSurah(kind, surah);
    } catch (...) {
        failure = std::current_exception();
    }
    st.loading.remove(surah);
    if (failure)
        std::rethrow_exception(failure);
    co_return loaded != nullptr;
}

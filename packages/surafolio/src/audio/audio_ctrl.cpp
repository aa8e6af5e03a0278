/*
 * Finds a surah's recitation on disk, downloads it when missing, plays it and stores the place
 * reached. SurahState holds the player, the observable values and the player connections;
 * AudioCtrl drives them and takes clock, folders, stores and network from an AudioEnvironment or
 * from defaults. onInit() starts a coroutine that loads the stored reciters, moves old files,
 * checks which files exist and then follows the current page. File checks run on a worker pool, so
 * code that touches the controller after a wait first checks that it still exists. Playback
 * failures become one text, shown by a registered view or a toast.
 */
#include "audio/audio_ctrl.h"

#include "core/utils/host_language.h"
#include "core/utils/internet_connection.h"
#include "core/utils/toast_utils.h"
#include "network_access.h"
#include "preference_store.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "service/asset_bundle.h"
#include "service/work_pool.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QWidget>
#include <QtConcurrent>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAudioCtrl, "AudioCtrl")
Q_LOGGING_CATEGORY(lcAudioController, "AudioController")
Q_LOGGING_CATEGORY(lcAudioTimer, "AudioTimer")

QString AudioKeys::surahFullyDownloaded(int surah, int ayahReaderIndex) {
    // The separator is the character U+0640, not an underscore. Stored flags are found by this
    // exact key, so changing it would lose them.
    return QStringLiteral("surah_%1\u0640%2").arg(surah).arg(ayahReaderIndex);
}

namespace {
// A stored number brought back into its table's range.
int clampStored(std::optional<qint64> v, int lo, int hi) {
    // A missing value counts as 0. The clamp is done in 64 bits before the cast, so a huge stored
    // number ends at the upper bound instead of wrapping round.
    return int(std::clamp<qint64>(v.value_or(0), lo, hi));
}

std::function<AudioEnvironment()> &environmentFactory() {
    // A static inside the function is built on first use, so the factory can be set at any point
    // of the program's start.
    static std::function<AudioEnvironment()> factory;
    return factory;
}

// The file name of an ayah in a reciter's folder; only the running-number
// host needs the mushaf data.
QString ayahFileNameIn(const ReaderInfo &row, const QList<SurahModel> &surahs, int surahNumber,
                       int ayahNumber) {
    // Stays 0 for rows that do not use running numbers and for a surah or ayah outside the data.
    // The lookup expects the surahs and ayahs in order, with number n at index n - 1.
    int running = 0;
    if (ReadersConstants::isRunningNumberRow(row) && surahNumber >= 1 && surahNumber <= surahs.size()) {
        const auto &ayahs = surahs.at(surahNumber - 1).ayahs;
        if (ayahNumber >= 1 && ayahNumber <= ayahs.size())
            running = ayahs.at(ayahNumber - 1).ayahUQNumber;
    }
    return ReadersConstants::ayahFileName(row, surahNumber, ayahNumber, running);
}

// Which of the files exist, looked up off the UI thread.
QFuture<QVector<bool>> checkFiles(QStringList paths) {
    // The list is moved into the task, so the worker shares nothing with the caller. Result i
    // belongs to path i.
    return QtConcurrent::run(surafolio::workPool(), [paths = std::move(paths)] {
        QVector<bool> out(paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            out[i] = QFileInfo::exists(paths.at(i));
        return out;
    });
}
} // namespace

// ---------------------------------------------------------------- SurahState

namespace {
// Recitation files follow one another without gaps, whatever their encoder
// left at their ends.
MpvPlayer::Options recitationPlayer(MpvPlayer::Options options) {
    options.trimUntoldPadding = true;
    return options;
}
} // namespace

SurahState::SurahState(const MpvPlayer::Options &playerOptions, QObject *parent)
    : QObject(parent), audioPlayer(new MpvPlayer(recitationPlayer(playerOptions), this)) {}

SurahState::~SurahState() {
    cancelAllSubscriptions();
}

void SurahState::stopAllAudio() {
    audioPlayer->stop();
    isPlaying.set(false);
    cancelAllSubscriptions();
}

void SurahState::cancelAllSubscriptions() {
    // Disconnecting a connection that is empty or already cut does nothing, so this may be called
    // again at any time, as the destructor does after a stop.
    QObject::disconnect(playerStateSubscription);
    for (const auto &c : std::as_const(sequenceStateSubscription))
        QObject::disconnect(c);
    sequenceStateSubscription.clear();
    QObject::disconnect(positionSubscription);
}

bool SurahState::isSurahDownloadedByNumber(int surahNumber) const {
    // The key is reciter index, underscore, surah number: reciter 3 and surah 18 give "3_18". It
    // has to match the keys made in checkAllSurahsDownloaded(). A key not in the map, as before
    // the first check, counts as not downloaded.
    return surahDownloadStatus.value().value(
        QStringLiteral("%1_%2").arg(surahReaderIndex.value()).arg(surahNumber), false);
}

// ---------------------------------------------------------------- AudioCtrl

bool AudioCtrl::audioServiceActive = false;
std::function<std::optional<MpvPlayer::LoopMode>()> AudioCtrl::loopModeResolver;
std::function<QCoro::Task<void>(QWidget *, int)> AudioCtrl::downloadSheetOpener;

AudioEnvironment AudioCtrl::defaultEnvironment() {
    if (environmentFactory())
        return environmentFactory()();
    return {};
}

void AudioCtrl::setEnvironmentFactory(std::function<AudioEnvironment()> factory) {
    environmentFactory() = std::move(factory);
}

// state has to be initialised before m_env, because it reads the player options from env, which is
// then moved away.
AudioCtrl::AudioCtrl(AudioEnvironment env, QObject *parent)
    : SurafolioController(parent), state(env.playerOptions), m_env(std::move(env)),
      m_saver([this] { return nowMs(); }) {
    // Position, buffered position and duration combined; the buffered
    // position only wakes the stream.
    MpvPlayer *player = state.audioPlayer;
    // The latest data is stored as well as emitted, so it can be read between two signals. A
    // negative duration is passed on as 0.
    auto push = [this, player] {
        const PackagePositionData data{player->positionMs(), qMax<qint64>(0, player->durationMs())};
        m_positionData = data;
        emit positionDataChanged(data);
    };
    connect(player, &MpvPlayer::positionChanged, this, push);
    connect(player, &MpvPlayer::durationChanged, this, push);
    connect(player, &MpvPlayer::bufferedPositionChanged, this, push);
    // A recitation that plays ends the message of an earlier failure.
    connect(&state.isPlaying, &ObservableBase::changed, this, [this] {
        // Only the shown text is cleared; m_failure keeps its last value, which is why
        // playbackErrorText() looks at the text first.
        if (state.isPlaying.value())
            state.playbackError.set(QString());
    });
}

AudioCtrl::~AudioCtrl() {
    state.cancelAllSubscriptions();
}

AudioCtrl &AudioCtrl::instance() {
    return *ControllerRegistry::instance().findOrPut<AudioCtrl>(
        [] { return std::make_unique<AudioCtrl>(defaultEnvironment()); });
}

QuranCtrl &AudioCtrl::quran() const {
    return m_env.quranCtrl ? *m_env.quranCtrl : QuranCtrl::instance();
}

PreferenceStore &AudioCtrl::box() const {
    return m_env.box ? *m_env.box : PreferenceStore::boxInstance();
}

qint64 AudioCtrl::nowMs() const {
    return m_env.clockMs ? m_env.clockMs() : QDateTime::currentMSecsSinceEpoch();
}

QString AudioCtrl::documentsDirectory() const {
    // An environment without a folder function, or one that returns an empty path, falls back to
    // the default folder.
    const QString dir = m_env.documentsDirectory ? m_env.documentsDirectory() : QString();
    return dir.isEmpty() ? SurafolioPaths::documentsDirectory() : dir;
}

namespace {
// The number in a file name "<digits>.mp3" of exactly `width` digits (any
// width when 0), or 0.
int numberedMp3(const QString &name, int width) {
    // With a width of 6, "002255.mp3" gives 2255 and "12.mp3" gives 0. Zero means no match, so
    // "000.mp3" is refused too. At most six digits are allowed, which keeps toInt() in range, and
    // the comparison takes ASCII digits alone, where QChar::isDigit() would also take Arabic ones.
    if (!name.endsWith(QLatin1String(".mp3")))
        return 0;
    const QString digits = name.chopped(4);
    if (digits.isEmpty() || (width > 0 && digits.size() != width) || digits.size() > 6)
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return digits.toInt();
}

// Whether a file of a reciter row's folder is one the downloads name.
bool isRecitationFile(const QString &name, bool surahRow, bool runningNumbers) {
    // Surah files have three digits, 001 to 114. Running numbers go from 1 to 6236 without leading
    // zeros, so "7.mp3" fits and "007.mp3" does not. The rest are three digits of surah and three
    // of ayah: 002255 splits into 2 and 255. The bound of 286, the length of the longest surah, is
    // used for all surahs.
    if (surahRow) {
        const int n = numberedMp3(name, 3);
        return n >= 1 && n <= 114;
    }
    if (runningNumbers) {
        const int n = numberedMp3(name, 0);
        return n >= 1 && n <= 6236 && !name.startsWith(QLatin1Char('0'));
    }
    const int n = numberedMp3(name, 6);
    return n / 1000 >= 1 && n / 1000 <= 114 && n % 1000 >= 1 && n % 1000 <= 286;
}
} // namespace

QCoro::Task<void> AudioCtrl::moveLegacyRecitations() {
    // The environment's own legacy folder comes first. A host that sets just its documents folder
    // gets no legacy folder, so files from the default place are not pulled into it.
    const QString legacy = m_env.legacyDocumentsDirectory ? m_env.legacyDocumentsDirectory()
                           : m_env.documentsDirectory     ? QString()
                                                          : SurafolioPaths::legacyDocumentsDirectory();
    const QString target = documentsDirectory();
    // With no old folder, or the same one under another spelling, there is nothing to move.
    if (legacy.isEmpty() || QDir::cleanPath(legacy) == QDir::cleanPath(target))
        co_return;
    struct Folder {
        QString path;
        bool surahRow;
        bool runningNumbers;
    };
    QList<Folder> folders;
    for (int i = 0; i < ReadersConstants::surahReaderCount; ++i)
        folders.append({ReadersConstants::surahReader(i).readerNamePath, true, false});
    for (int i = 0; i < ReadersConstants::ayahReaderCount; ++i) {
        const ReaderInfo &row = ReadersConstants::ayahReader(i);
        folders.append({row.readerNamePath, false, ReadersConstants::isRunningNumberRow(row)});
    }
    // Renames (or copies, across file systems) off the UI thread.
    QFuture<int> moving = QtConcurrent::run(surafolio::workPool(), [legacy, target, folders] {
        int moved = 0;
        for (const Folder &f : folders) {
            // An empty path would name the legacy folder itself and scan files that belong to no
            // reciter.
            if (f.path.isEmpty() || !QFileInfo(QDir(legacy).filePath(f.path)).isDir())
                continue;
            const QStringList names =
                QDir(QDir(legacy).filePath(f.path)).entryList(QDir::Files | QDir::NoSymLinks);
            for (const QString &name : names)
                if (isRecitationFile(name, f.surahRow, f.runningNumbers) &&
                    SurafolioPaths::moveLegacyFile(legacy, target, QDir(f.path).filePath(name)))
                    ++moved;
        }
        return moved;
    });
    // What follows uses locals of the coroutine alone, so no check for a destroyed controller is
    // needed here.
    const int moved = co_await moving;
    if (moved > 0)
        qCInfo(lcAudioCtrl) << "Moved" << moved << "recitation files from" << legacy;
}

void AudioCtrl::toast(QWidget *context, const QString &text) const {
    if (m_env.toast)
        m_env.toast(context, text);
    else
        ToastUtils::instance().showToast(context, text);
}

PlaybackFailure AudioCtrl::playbackFailureOf(DownloadFailure cause) {
    switch (cause) {
    case DownloadFailure::offline:
        return PlaybackFailure::offline;
    case DownloadFailure::unreachable:
        return PlaybackFailure::unreachable;
    case DownloadFailure::notOnServer:
        return PlaybackFailure::notOnServer;
    // Causes without a playback kind of their own end up as the general message.
    default:
        return PlaybackFailure::cannotPlay;
    }
}

QString AudioCtrl::failureText(PlaybackFailure kind) {
    // A cause on the way to the file says it in the download's own words,
    // so play from the bar, play from the menu and a download tell it alike.
    const auto causeText = [](DownloadFailure cause) {
        // The reason is written for the middle of a sentence, so its first letter is raised. The
        // check for an empty text protects the access to text[0].
        QString text = DownloadFailures::reason(cause);
        if (!text.isEmpty())
            text[0] = text.at(0).toUpper();
        return text;
    };
    switch (kind) {
    case PlaybackFailure::offline:
        return causeText(DownloadFailure::offline);
    case PlaybackFailure::unreachable:
        return causeText(DownloadFailure::unreachable);
    case PlaybackFailure::notOnServer:
        return causeText(DownloadFailure::notOnServer);
    case PlaybackFailure::incomplete:
        return HostLanguage::pick(QStringLiteral("لم تُحمَّل آيات السورة كلها بعد"),
                                  QStringLiteral("Not all of this surah's ayahs are downloaded yet"));
    case PlaybackFailure::cannotPlay:
        break;
    }
    return HostLanguage::pick(QStringLiteral("تعذّر تشغيل التلاوة"),
                              QStringLiteral("The recitation could not be played"));
}

QString AudioCtrl::playbackErrorText() const {
    // The stored text is in the language of the moment it failed. While a message is showing, it
    // is built again from m_failure and so follows a later change of language.
    const QString shown = state.playbackError.value();
    if (shown.isEmpty() || !m_failure)
        return shown;
    return failureText(*m_failure);
}

void AudioCtrl::reportPlaybackFailure(QWidget *context, PlaybackFailure kind) {
    const QString text = failureText(kind);
    qCWarning(lcAudioController).noquote() << "recitation or its download failed:" << text;
    m_failure = kind;
    state.playbackError.set(text);
    bool shown = false;
    for (auto it = m_messageViews.begin(); it != m_messageViews.end();) {
        // A view that has been destroyed is dropped here, before its callback could run on a dead
        // object.
        if (!it->first) {
            it = m_messageViews.erase(it);
            continue;
        }
        // Once one view shows the message, the others are not asked any more, but the loop goes on
        // to remove dead entries.
        shown = shown || it->second();
        ++it;
    }
    // One message: the bar's line when a bar is on screen, else a toast.
    if (!shown)
        toast(context, text);
}

void AudioCtrl::addMessageView(QObject *view, std::function<bool()> isShown) {
    m_messageViews.append({QPointer<QObject>(view), std::move(isShown)});
}

PlaybackFailure AudioCtrl::missingFileFailure() const {
    // Being offline now outweighs an older download failure. Without any recorded cause, the
    // server counts as unreachable.
    if (!InternetConnectionController::instance().isConnected())
        return PlaybackFailure::offline;
    return m_lastDownloadFailure.value_or(PlaybackFailure::unreachable);
}

QNetworkAccessManager &AudioCtrl::network() {
    // Made on first use and kept, so later requests share one manager.
    if (!m_nam)
        m_nam = m_env.network ? m_env.network(this) : NetworkAccess::create(this);
    return *m_nam;
}

// ---- start

void AudioCtrl::onInit() {
    ++m_initRuns;
    // Set before runInit(), which runs at once up to its first wait and could even finish there.
    // The returned task is dropped on purpose; the coroutine goes on without it.
    m_initRunning = true;
    runInit();
}

QCoro::Task<void> AudioCtrl::waitForInit() {
    // The flag is checked first because initFinished is emitted once per run; waiting after it has
    // gone by would not end.
    if (m_initRunning)
        co_await qCoro(this, &AudioCtrl::initFinished);
}

QCoro::Task<void> AudioCtrl::runInit() {
    // The controller may be destroyed during any wait, so self is tested after each one before a
    // member is touched. A controller that is closed but still alive has to go through finish(),
    // or waitForInit() would go on waiting.
    QPointer<AudioCtrl> self(this);
    auto finish = [self] {
        if (self) {
            self->m_initRunning = false;
            emit self->initFinished();
        }
    };
    try {
        // The order matters: the reciter index decides which files are checked, and old files have
        // to be moved before the check so that they count as downloaded.
        loadReaderIndex();
        co_await moveLegacyRecitations();
        if (!self)
            co_return;
        co_await initializeSurahDownloadStatus();
        if (!self)
            co_return;
        if (isClosed()) {
            finish();
            co_return;
        }
        // Another start has already taken the service, so this one ends with the surah statuses
        // and does not follow the page.
        if (audioServiceActive) {
            qCDebug(lcAudioCtrl) << "Audio service already active, skipping initialization";
            finish();
            co_return;
        }
        quran();
        co_await _updateDownloadedAyahsMap();
        if (!self)
            co_return;
        if (isClosed()) {
            finish();
            co_return;
        }
        startPageFollower();
        state.selectedSurahIndex.set(0);
        audioServiceActive = true;
    } catch (const std::exception &e) {
        qCWarning(lcAudioCtrl) << "start failed:" << e.what();
    }
    // Reached after an exception too, so that waiting callers are released even when the start
    // failed.
    finish();
}

void AudioCtrl::onClose() {
    // The connections are cut before the player stops, so the signals of the stop no longer change
    // the state. Clearing the flag lets another controller start.
    state.cancelAllSubscriptions();
    QObject::disconnect(m_pageWatch);
    QObject::disconnect(m_errorWatch);
    if (m_pageFollow)
        m_pageFollow->stop();
    state.audioPlayer->pause();
    state.audioPlayer->stop();
    audioServiceActive = false;
    SurafolioController::onClose();
}

void AudioCtrl::loadReaderIndex() {
    // Stored rows outside the tables (an older build, a damaged box) fall back into range.
    state.surahReaderIndex.set(
        clampStored(box().getInt(AudioKeys::surahReaderIndex), 0, ReadersConstants::surahReaderCount - 1));
    state.ayahReaderIndex.set(
        clampStored(box().getInt(AudioKeys::ayahReaderIndex), 0, ReadersConstants::ayahReaderCount - 1));
}

void AudioCtrl::startPageFollower() {
    // The page number counts from 1, the lookup from 0. The first page is taken at once; later
    // changes go through the timer.
    getAyahUQNumber(quran().state.currentPageNumber.value() - 1);
    if (!m_pageFollow) {
        m_pageFollow = new QTimer(this);
        // Each page change starts the single-shot timer anew, so while someone leafs quickly just
        // the last page is looked up.
        m_pageFollow->setSingleShot(true);
        m_pageFollow->setInterval(m_env.pageFollowDebounceMs);
        connect(m_pageFollow, &QTimer::timeout, this,
                [this] { getAyahUQNumber(quran().state.currentPageNumber.value() - 1); });
    }
    // A second call first drops the earlier connection, so that a page change does not start the
    // timer twice.
    QObject::disconnect(m_pageWatch);
    m_pageWatch = connect(&quran().state.currentPageNumber, &ObservableBase::changed, m_pageFollow,
                          qOverload<>(&QTimer::start));
}

void AudioCtrl::getAyahUQNumber(int pageIndex) {
    const auto runs = quran().getCurrentPageAyahsSeparatedForBasmalah(pageIndex);
    // Takes the first ayah of the page's first run. A page without ayahs leaves the current ayah
    // as it was.
    if (!runs.isEmpty() && !runs.first().isEmpty())
        state.currentAyahUQNumber.set(runs.first().first().ayahUQNumber);
}

QCoro::Task<void> AudioCtrl::initializeSurahDownloadStatus() {
    QPointer<AudioCtrl> self(this);
    auto map = co_await checkAllSurahsDownloaded();
    if (self)
        state.surahDownloadStatus.set(std::move(map));
}

QCoro::Task<QHash<QString, bool>> AudioCtrl::checkAllSurahsDownloaded() {
    if (state.dir().isEmpty())
        state.setDir(documentsDirectory());
    // Read before the wait, so the keys name the reciter whose paths were checked even if another
    // one is chosen in the meantime.
    const int reader = state.surahReaderIndex.value();
    QStringList paths;
    for (int n = 1; n <= 114; ++n)
        paths << ReadersConstants::localSurahPath(state.dir(), surahReader(), n);
    const QVector<bool> exists = co_await checkFiles(paths);
    QHash<QString, bool> map;
    // Surah n was added to the list as item n - 1.
    for (int n = 1; n <= 114; ++n)
        map.insert(QStringLiteral("%1_%2").arg(reader).arg(n), exists.value(n - 1));
    co_return map;
}

QCoro::Task<void> AudioCtrl::_updateDownloadedAyahsMap() {
    QPointer<AudioCtrl> self(this);
    if (state.dir().isEmpty())
        state.setDir(documentsDirectory());
    const int reader = state.ayahReaderIndex.value();
    // Six thousand paths are named and looked up on a worker: named here they
    // held the UI thread (and the splash) for tens of milliseconds.
    QFuture<QList<std::pair<int, bool>>> looking = QtConcurrent::run(
        surafolio::workPool(), [row = ayahReader(), dir = state.dir(), surahs = quran().surahs] {
            QList<std::pair<int, bool>> found;
            for (const SurahModel &surah : surahs)
                for (const AyahModel &ayah : surah.ayahs) {
                    const QString name = ayahFileNameIn(row, surahs, surah.surahNumber, ayah.ayahNumber);
                    found.append(
                        {ayah.ayahUQNumber, QFileInfo::exists(ReadersConstants::localAyahPath(dir, name))});
                }
            return found;
        });
    co_await QFuture<void>(looking);
    // If the reciter has changed during the wait, these results belong to the old one and are
    // thrown away.
    if (!self || reader != state.ayahReaderIndex.value())
        co_return; // a newer reciter's check is on its way
    // The ayah's running number is the index itself, without a shift, so numbers outside the list
    // are skipped.
    for (const auto &[number, exists] : looking.result())
        if (number >= 1 && number < state.ayahsDownloadStatus.size())
            state.ayahsDownloadStatus[number] = exists;
    update({QStringLiteral("ayahDownloadManager")});
}

bool AudioCtrl::requestAudioFocus() {
    // Refuses when the service is active and this is not the registered controller; the registered
    // one may play while it is active. This is a rule between controllers and asks the operating
    // system nothing.
    if (audioServiceActive && ControllerRegistry::instance().peek<AudioCtrl>() != this) {
        qCDebug(lcAudioCtrl) << "Another audio service is already active";
        return false;
    }
    return true;
}

bool AudioCtrl::canPlayAudio(QWidget *context) {
    if (requestAudioFocus())
        return true;
    toast(context, QStringLiteral("يتم تشغيل صوت آخر في التطبيق. يرجى إيقافه أولاً."));
    return false;
}

void AudioCtrl::disableSurahAutoNextListener() {
    // This is the connection that clears isPlaying at the end of a file, so after this call that
    // no longer happens by itself.
    QObject::disconnect(state.playerStateSubscription);
}

// ---- names

QString AudioCtrl::_ayahFileNameFor(int surahNumber, int ayahNumber) const {
    return ayahFileNameIn(ayahReader(), quran().surahs, surahNumber, ayahNumber);
}

QString AudioCtrl::currentAyahFileName() const {
    const AyahModel ayah = currentAyah();
    return ReadersConstants::ayahFileName(ayahReader(), ayah.surahNumber, ayah.ayahNumber, ayah.ayahUQNumber);
}

QString AudioCtrl::currentAyahUrl() const {
    return ayahDownloadSource() + currentAyahFileName();
}

QStringList AudioCtrl::selectedSurahAyahsFileNames() const {
    const SurahModel surah = currentAyahsSurah();
    QStringList out;
    for (const AyahModel &a : surah.ayahs)
        out << ReadersConstants::ayahFileName(ayahReader(), surah.surahNumber, a.ayahNumber, a.ayahUQNumber);
    return out;
}

QString AudioCtrl::urlSurahFilePath() const {
    // selectedSurahIndex counts from 0 and surah numbers from 1: index 17 is surah 18.
    return ReadersConstants::surahStreamUrl(surahReader(), state.selectedSurahIndex.value() + 1);
}

QString AudioCtrl::localSurahFilePath() const {
    // The folder may not be set yet when no file check has run, so the path is then built from the
    // documents folder.
    return ReadersConstants::localSurahPath(state.dir().isEmpty() ? documentsDirectory() : state.dir(),
                                            surahReader(), state.selectedSurahIndex.value() + 1);
}

QString AudioCtrl::localAyahPath(const QString &relativeName) const {
    return ReadersConstants::localAyahPath(state.dir().isEmpty() ? documentsDirectory() : state.dir(),
                                           relativeName);
}

// ---- getters

AyahModel AudioCtrl::currentAyah() const {
    const QuranCtrl &q = quran();
    const int uq = state.currentAyahUQNumber.value();
    // The index table is tried first and its position checked against the list. If that fails the
    // list is searched, and an unknown number gives the first ayah. With no data at all it throws,
    // so callers get a real ayah or an exception.
    if (auto it = q.ayahIndexByUq.constFind(uq);
        it != q.ayahIndexByUq.cend() && *it < q.state.allAyahs.size())
        return q.state.allAyahs.at(*it);
    for (const AyahModel &a : q.state.allAyahs)
        if (a.ayahUQNumber == uq)
            return a;
    if (q.state.allAyahs.isEmpty())
        throw std::runtime_error("mushaf data not loaded");
    return q.state.allAyahs.first();
}

SurahModel AudioCtrl::currentAyahsSurah() const {
    const int number = currentAyah().surahNumber;
    const auto &surahs = quran().surahs;
    // The direct access holds for a list in surah order; the number is compared to make sure, and
    // otherwise the list is searched.
    if (number >= 1 && number <= surahs.size() && surahs.at(number - 1).surahNumber == number)
        return surahs.at(number - 1);
    for (const SurahModel &s : surahs)
        if (s.surahNumber == number)
            return s;
    if (surahs.isEmpty())
        throw std::runtime_error("mushaf data not loaded");
    return surahs.first();
}

AudioMediaItem AudioCtrl::mediaItem() const {
    const int number = state.selectedSurahIndex.value() + 1;
    const auto &surahs = quran().surahs;
    // While the surahs are not loaded the title stays empty, so this does not throw as
    // currentAyahsSurah() does.
    const QString title = number <= surahs.size() ? surahs.at(number - 1).arabicName : QString();
    return {QString::number(number), title, surahReader().name, state.appIconUrl.value()};
}

QList<AudioMediaItem> AudioCtrl::mediaItemsForCurrentSurah() const {
    QList<AudioMediaItem> out;
    for (const AyahModel &a : currentAyahsSurah().ayahs)
        out.append({QString::number(a.ayahUQNumber), a.text, ayahReader().name, {}});
    return out;
}

bool AudioCtrl::isLastAyahInPage() const {
    const int uq = state.currentAyahUQNumber.value();
    const SurahModel &surah = quran().getSurahDataByAyahUQ(uq);
    // Compares with the last ayah of the surah that holds the current ayah, not with the last one
    // on the page.
    return !surah.ayahs.isEmpty() && surah.ayahs.last().ayahUQNumber == uq;
}

bool AudioCtrl::isFirstAyahInPage() const {
    const int uq = state.currentAyahUQNumber.value();
    const SurahModel &surah = quran().getSurahDataByAyahUQ(uq);
    return !surah.ayahs.isEmpty() && surah.ayahs.first().ayahUQNumber == uq;
}

QString AudioCtrl::formatDuration(qint64 seconds) {
    // 3725 seconds give "01:02:05". Negative values count as 0, and hours above 99 simply take
    // more digits.
    seconds = qMax<qint64>(0, seconds);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + ':' + two(seconds / 60 % 60) + ':' + two(seconds % 60);
}

// ---- surah playback

void AudioCtrl::pausePlayer() {
    state.isPlaying.set(false);
    state.audioPlayer->pause();
    state.cancelAllSubscriptions();
    // Called last to write the exact second reached, as the regular saving skips positions in
    // between.
    disableSurahPositionSaving();
}

QCoro::Task<void> AudioCtrl::startDownloadOrPlayExistsSurah(QWidget *context) {
    state.stopAllAudio();
    co_await downloadSurah(context);
}

QCoro::Task<void> AudioCtrl::downloadSurah(QWidget *context) {
    QPointer<AudioCtrl> self(this);
    const bool connected = InternetConnectionController::instance().isConnected();
    state.stopAllAudio();
    // Surah playback keeps its place so the reader can resume it.
    state.isSurahMode = true;
    enableSurahPositionSaving();
    // Set before the path is built, because localSurahFilePath() reads this index.
    state.selectedSurahIndex.set(0);
    const QString path = localSurahFilePath();
    qCDebug(lcAudioCtrl).noquote() << "File Path:" << path;
    // libmpv opens off the UI thread while the file is found or fetched.
    const QFuture<bool> library = preparePlayer();
    auto play = [this] {
        // Called only after the library wait and the check of self. The earlier connection was cut
        // by stopAllAudio(), so there is one listener for the end of the file.
        state.audioPlayer->setSource(localSurahFilePath());
        // The end of the file ends the playing state (nothing else would).
        state.playerStateSubscription = connect(state.audioPlayer, &MpvPlayer::processingStateChanged, this,
                                                [this](MpvPlayer::ProcessingState s) {
                                                    if (s == MpvPlayer::ProcessingState::completed)
                                                        state.isPlaying.set(false);
                                                });
        state.audioPlayer->play();
    };
    if (QFileInfo::exists(path)) {
        state.isPlaying.set(true);
        qCDebug(lcAudioCtrl) << "File exists. Playing...";
        co_await library;
        if (!self)
            co_return;
        play();
    } else if (connected) {
        // Set before the download begins, which also clears an earlier failure text. The failure
        // branch has to take it back.
        state.isPlaying.set(true);
        qCDebug(lcAudioCtrl).noquote() << "File doesn't exist. Downloading...";
        qCDebug(lcAudioCtrl).noquote() << "Downloading from URL:" << urlSurahFilePath();
        // The widget may be closed while the download runs; the pointer then becomes null instead
        // of dangling.
        QPointer<QWidget> asking(context);
        // Cleared first, so a cause found after the download belongs to this one, and no cause
        // means that it was cancelled.
        m_lastDownloadFailure.reset();
        const bool ok = co_await _downloadFile(path, urlSurahFilePath());
        if (!self)
            co_return;
        if (ok) {
            // Takes the surah number, so 1 goes with the index 0 chosen above.
            updateDownloadStatus(1);
            qCDebug(lcAudioCtrl).noquote() << "File successfully downloaded and saved to" << path;
            co_await library;
            if (!self)
                co_return;
            play();
        } else {
            state.isPlaying.set(false);
            // A cancel is the user's own doing; anything else is told.
            if (m_lastDownloadFailure)
                reportPlaybackFailure(asking, *m_lastDownloadFailure);
        }
    } else {
        reportPlaybackFailure(context, PlaybackFailure::offline);
    }
}

QCoro::Task<void> AudioCtrl::lastAudioSource() {
    // The surah and the second have to be loaded first, since both go into the source set next.
    loadLastSurahAndPosition();
    updateMediaItemAndPlay();
    co_return;
}

void AudioCtrl::updateMediaItemAndPlay() {
    const int surah = state.selectedSurahIndex.value() + 1;
    // Sets the source at the saved second but does not call play(). Being offline matters only for
    // a surah that is not on disk.
    const bool downloaded = state.isSurahDownloadedByNumber(surah);
    if (!downloaded && !InternetConnectionController::instance().isConnected()) {
        qCDebug(lcAudioCtrl) << "Skipped setting audio source: offline and file not downloaded";
        return;
    }
    QObject::disconnect(m_errorWatch);
    m_errorWatch =
        connect(state.audioPlayer, &MpvPlayer::errorOccurred, this, [this](const QString &message) {
            // Disconnects itself first, so a run of errors from one source gives a single toast.
            QObject::disconnect(m_errorWatch);
            qCWarning(lcAudioCtrl).noquote() << "PlatformException while setting audio source:" << message;
            toast(nullptr,
                  HostLanguage::pick(QStringLiteral("تعذّر تحميل السورة. تحقّق من الاتصال وحاول مجددًا"),
                                     QStringLiteral("The surah could not be loaded. Check the connection "
                                                    "and try again.")));
        });
    state.audioPlayer->setSource(downloaded ? localSurahFilePath() : urlSurahFilePath(),
                                 state.lastPosition.value());
}

void AudioCtrl::enableSurahPositionSaving() {
    // Dropping the old connection keeps repeated calls from saving each position twice.
    QObject::disconnect(state.positionSubscription);
    m_saver.reset();
    state.positionSubscription =
        connect(state.audioPlayer, &MpvPlayer::positionChanged, this, [this](qint64 ms) {
            if (!state.isSurahMode)
                return;
            // 12999 ms count as second 12. The value in memory follows each signal in surah mode,
            // while m_saver decides which seconds are written to the store.
            const int s = int(ms / 1000);
            state.lastPosition.set(s);
            if (!m_saver.offer(s))
                return;
            box().setInt(AudioKeys::lastPosition, s);
            saveLastSurahListen(state.selectedSurahIndex.value() + 1);
        });
}

void AudioCtrl::disableSurahPositionSaving() {
    QObject::disconnect(state.positionSubscription);
    // Position 0 is not written, so stopping before the first second keeps the place stored
    // earlier.
    if (state.isSurahMode && state.lastPosition.value() > 0) {
        box().setInt(AudioKeys::lastPosition, state.lastPosition.value());
        saveLastSurahListen(state.selectedSurahIndex.value() + 1);
    }
}

void AudioCtrl::loadLastSurahAndPosition() {
    // Index 113 is surah 114, the last one, and the position is held to a day, 86400 seconds, so a
    // damaged store cannot lead outside the tables.
    state.selectedSurahIndex.set(clampStored(box().getInt(AudioKeys::selectedSurahIndex), 0, 113));
    state.lastPosition.set(clampStored(box().getInt(AudioKeys::lastPosition), 0, 24 * 3600));
    const int n = state.selectedSurahIndex.value() + 1;
    qCDebug(lcAudioCtrl) << "Loaded last Surah index:" << n << ", last Surah" << n
                         << "position:" << state.lastPosition.value();
}

void AudioCtrl::saveLastSurahListen(int surahNumber) {
    // Both forms are stored: surah 18 is written as number 18 and index 17.
    // loadLastSurahAndPosition() reads the index, so the two have to be saved together.
    box().setInt(AudioKeys::lastSurah, surahNumber);
    box().setInt(AudioKeys::selectedSurahIndex, state.selectedSurahIndex.value());
    qCDebug(lcAudioCtrl) << "Saved last Surah index:" << surahNumber << state.selectedSurahIndex.value();
}

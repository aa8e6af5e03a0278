/*
 * Plays recorded words by address through a replaceable player, either one word or an ayah's words
 * as a playlist. A play first stops what was running, then waits for the player, loads the
 * playlist, runs the before-play hook, subscribes to the player's signals and starts it. Each wait
 * can be overtaken by a newer request, so a generation number taken after the stop tells a resumed
 * coroutine whether it still owns the player. The observables carry the state to the outside, and
 * the end of the playlist, a stop or a failure brings them back to idle and runs the after-stop
 * hook.
 */
#include "words/word_audio_service.h"

#include "audio/mpv_player.h"
#include "audio/readers_constants.h"
#include "core/utils/internet_connection.h"
#include "core/utils/toast_utils.h"
#include "quran/presentation/controllers/controller_ports.h"
#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"

#include <QCoroFuture>
#include <QPointer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcWordAudio, "WordAudioService")

namespace {

// Adapts MpvPlayer to the interface by narrowing its signals to the two the service listens to.
class MpvWordAudioPlayer : public WordAudioPlayer {
  public:
    MpvWordAudioPlayer() {
        // Negative indexes are dropped here, so listeners get a real playlist position.
        connect(&_mpv, &MpvPlayer::currentIndexChanged, this, [this](int i) {
            if (i >= 0)
                emit currentIndexChanged(i);
        });
        connect(&_mpv, &MpvPlayer::processingStateChanged, this, [this](MpvPlayer::ProcessingState s) {
            if (s == MpvPlayer::ProcessingState::completed)
                emit completed();
        });
    }
    void setPlaylist(const QStringList &urls) override {
        // The throw is how a failed start reaches the play coroutines, whose catch blocks return
        // the state to idle.
        if (!_mpv.ensureStarted())
            throw std::runtime_error("the audio player could not start");
        _mpv.setPlaylist(urls);
    }
    QFuture<bool> prepare() override { return MpvPlayer::preloadLibrary(); }
    void play() override { _mpv.play(); }
    void stop() override { _mpv.stop(); }

  private:
    MpvPlayer _mpv;
};

WordAudioService *gService = nullptr;

} // namespace

std::unique_ptr<WordAudioPlayer> makeMpvWordAudioPlayer() {
    return std::make_unique<MpvWordAudioPlayer>();
}

WordAudioService &WordAudioService::instance() {
    if (!gService)
        gService = new WordAudioService(); // kept for the run
    return *gService;
}

// Swaps the pointer only: the service that was installed before is not deleted here.
void WordAudioService::setInstance(WordAudioService *service) {
    gService = service;
}

WordAudioService *WordAudioService::instanceIfMade() {
    return gService;
}

WordAudioService::WordAudioService(std::unique_ptr<WordAudioPlayer> player, QObject *parent)
    : QObject(parent), _player(std::move(player)) {
    // One stateChanged per changed value, so a single play emits several, and a listener may see
    // states in between, such as loading already set while currentWord still has its old value.
    for (ObservableBase *o : std::initializer_list<ObservableBase *>{&isPlaying, &isLoading, &currentWord,
                                                                     &isAyahMode, &soundingWord})
        connect(o, &ObservableBase::changed, this, &WordAudioService::stateChanged);
}

// Clearing the pointer lets instance() build a fresh service instead of returning a destroyed one.
WordAudioService::~WordAudioService() {
    if (gService == this)
        gService = nullptr;
}

QString &WordAudioService::baseUrl() {
    // Start-up replaces it with the setting, when one is stored.
    static QString url = ReadersConstants::wordAudioBase();
    return url;
}

// Numbers are padded to three digits: surah 2, ayah 255, word 7 gives "/wbw/002_255_007.mp3" after
// the base address.
QString WordAudioService::wordUrl(const WordRef &ref) {
    auto three = [](int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); };
    return baseUrl() + QStringLiteral("/wbw/") + three(ref.surahNumber) + QLatin1Char('_') +
           three(ref.ayahNumber) + QLatin1Char('_') + three(ref.wordNumber) + QStringLiteral(".mp3");
}

WordAudioPlayer &WordAudioService::player() {
    if (!_player)
        _player = makeMpvWordAudioPlayer();
    return *_player;
}

std::function<int(int, int)> WordAudioService::wordCounter;

// A set wordCounter wins over everything else. Without one, and without a controller, the store is
// null and the count is 0, which playAyahWords treats as nothing to play.
int WordAudioService::getAyahWordCount(int surah, int ayah, QuranCtrl *quran) {
    if (wordCounter)
        return wordCounter(surah, ayah);
    QuranCtrl *q = quran ? quran : ControllerRegistry::instance().peek<QuranCtrl>();
    return countAyahWords(q ? q->qpcV4().qpcV4Store() : nullptr, surah, ayah);
}

int WordAudioService::countAyahWords(const QpcV4AssetsStore *store, int surah, int ayah) {
    if (!store)
        return 0;
    // Counted once per loaded word table.
    static const QpcV4AssetsStore *countedFor = nullptr;
    // The word count is part of the cache key along with the pointer, so the same store is counted
    // again when its table has changed size.
    static int countedWords = -1;
    static QHash<int, int> counts;
    if (countedFor != store || countedWords != store->wordCount()) {
        counts.clear();
        // The key is surah * 1000 + ayah, so 2:255 becomes 2255. No ayah number reaches 1000, so
        // two ayahs cannot share a key.
        for (int id = 1; id <= store->wordCount(); ++id)
            if (const QpcV4Word *w = store->word(id))
                ++counts[w->surah * 1000 + w->ayah];
        countedFor = store;
        countedWords = store->wordCount();
    }
    const int n = counts.value(surah * 1000 + ayah);
    // The end mark is one of the counted entries: an ayah with 5 entries yields 4 playable words.
    // An unknown ayah yields 0, not -1.
    return n > 0 ? n - 1 : 0;
}

bool WordAudioService::offline(const char *logText) {
    auto &net = InternetConnectionController::instance();
    if (net.isConnected())
        return false;
    ToastUtils &toasts = ToastUtils::instance();
    toasts.showToast(nullptr, QStringLiteral("لا يوجد اتصال بالإنترنت"));
    if (!toasts.currentToast())
        qCDebug(lcWordAudio) << logText;
    return true;
}

// Runs the hook once per active spell; _hooksActive is set before the await so a second call
// during it returns at once. A failing hook is swallowed and does not prevent playback.
QCoro::Task<void> WordAudioService::beforePlay() {
    if (_hooksActive)
        co_return;
    _hooksActive = true;
    if (auto hook = Surafolio::beforeWordAudioPlay) {
        try {
            co_await hook();
        } catch (const std::exception &e) {
            qCDebug(lcWordAudio) << "before-play hook failed:" << e.what();
        } catch (...) {
        }
    }
}

// Pairs with beforePlay: without a preceding beforePlay it does nothing, so repeated stops run the
// hook once.
void WordAudioService::afterStop() {
    if (!_hooksActive)
        return;
    _hooksActive = false;
    if (auto hook = Surafolio::afterWordAudioStop) {
        try {
            hook();
        } catch (...) {
            qCDebug(lcWordAudio) << "after-stop hook failed";
        }
    }
}

void WordAudioService::unlisten() {
    for (const auto &c : std::as_const(_subscriptions))
        disconnect(c);
    _subscriptions.clear();
}

void WordAudioService::resetIdle() {
    isPlaying.set(false);
    isLoading.set(false);
    currentWord.set(std::nullopt);
    soundingWord.set(std::nullopt);
    isAyahMode.set(false);
}

void WordAudioService::stopNow() {
    // Raised first, so a play suspended in an await finds a different number when it resumes and
    // leaves the player alone.
    ++_generation;
    unlisten();
    // Reads _player directly, because player() would create one merely to stop it.
    if (_player) {
        try {
            _player->stop();
        } catch (...) {
        }
    }
    resetIdle();
    // Comes after resetIdle, so the hook already sees the idle state.
    afterStop();
}

QCoro::Task<void> WordAudioService::stop() {
    stopNow();
    co_return;
}

// Drops earlier subscriptions first, so a signal is not handled twice. followLines is set for ayah
// playback, where the sounding word moves with the playlist.
void WordAudioService::listen(bool followLines) {
    unlisten();
    WordAudioPlayer &p = player();
    _subscriptions << connect(&p, &WordAudioPlayer::completed, this, [this] {
        unlisten();
        resetIdle();
        afterStop();
    });
    if (!followLines)
        return;
    _subscriptions << connect(&p, &WordAudioPlayer::currentIndexChanged, this, [this](int i) {
        const std::optional<WordRef> ayah = currentWord.value();
        if (!ayah || i < 0)
            return;
        // Playlist indexes start at 0 and words at 1: index 0 is word 1. The surah and ayah come
        // from currentWord, whose word number is 0 in ayah mode.
        const WordRef word{ayah->surahNumber, ayah->ayahNumber, i + 1};
        soundingWord.set(word);
        const AutoScrollPort *scroll = ControllerRegistry::instance().peek<AutoScrollPort>();
        QuranCtrl *quran = ControllerRegistry::instance().peek<QuranCtrl>();
        if (scroll && quran && scroll->isManualScroll())
            quran->centerWord(word.surahNumber, word.ayahNumber, word.wordNumber);
    });
}

void WordAudioService::preparePlayer() {
    player().prepare();
}

// Does nothing until init() was called. The task completes once playback has started, not when the
// word has ended.
QCoro::Task<void> WordAudioService::playWord(WordRef ref) {
    if (!_initialized)
        co_return;
    if (offline("offline: word audio unavailable (no toast context)")) {
        co_await beforePlay();
        afterStop();
        co_return;
    }
    QPointer<WordAudioService> self(this);
    try {
        stopNow();
        // Must be read after stopNow(), which raises the number; read earlier, it would never
        // match and the play would give up after its first await.
        const int generation = _generation;
        isLoading.set(true);
        currentWord.set(ref);
        isAyahMode.set(false);
        // libmpv may still be opening: awaited off the UI thread.
        co_await player().prepare();
        // self is tested first, since the service may have been destroyed during the wait and
        // _generation could then not be read.
        if (!self || generation != _generation)
            co_return;
        player().setPlaylist({wordUrl(ref)});
        isLoading.set(false);
        isPlaying.set(true);
        soundingWord.set(ref);
        co_await beforePlay();
        // A later request or a stop took over while the hook ran.
        if (!self || generation != _generation)
            co_return;
        // Subscribed only after the last generation check, so a play that was overtaken leaves no
        // connections behind.
        listen(false);
        player().play();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCDebug(lcWordAudio) << "WordAudioService.playWord error: " << e.what();
        isLoading.set(false);
        isPlaying.set(false);
        currentWord.set(std::nullopt);
        soundingWord.set(std::nullopt);
        afterStop();
    }
}

QCoro::Task<void> WordAudioService::playAyahWords(int surah, int ayah) {
    if (!_initialized)
        co_return;
    if (offline("offline: ayah word audio unavailable (no toast context)")) {
        co_await beforePlay();
        afterStop();
        co_return;
    }
    QPointer<WordAudioService> self(this);
    try {
        stopNow();
        const int generation = _generation;
        isLoading.set(true);
        // Word number 0 stands for the ayah as a whole; soundingWord names the single word once
        // the player reports an index.
        currentWord.set(WordRef{surah, ayah, 0});
        isAyahMode.set(true);
        const int n = getAyahWordCount(surah, ayah);
        if (n < 1) {
            resetIdle();
            co_return;
        }
        QStringList urls;
        // Added in word order starting at 1, which the index-to-word step in listen() relies on.
        for (int w = 1; w <= n; ++w)
            urls << wordUrl({surah, ayah, w});
        co_await player().prepare();
        if (!self || generation != _generation)
            co_return;
        player().setPlaylist(urls);
        isLoading.set(false);
        isPlaying.set(true);
        co_await beforePlay();
        if (!self || generation != _generation)
            co_return;
        listen(true);
        player().play();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCDebug(lcWordAudio) << "WordAudioService.playAyahWords error: " << e.what();
        resetIdle();
        afterStop();
    }
}

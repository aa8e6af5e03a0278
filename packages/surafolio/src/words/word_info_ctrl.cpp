/*
 * Holds the state behind the word study views: the selected word and data set, the chosen tab, and
 * the progress of a download. Data comes from the repository and sound from the shared audio
 * service; after a change, update() is called with an id naming the part that changed. Coroutines
 * keep a QPointer to the controller and test it after an await, because the controller may be gone
 * by then.
 */
#include "words/word_info_ctrl.h"

#include "quran/core/quran_fonts_service.h"
#include "quran/data/storage_constants.h"
#include "quran/data/surafolio_box.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "words/word_audio_service.h"

#include <QCoroFuture>

Q_LOGGING_CATEGORY(lcWordInfoCtrl, "WordInfoCtrl")

namespace {
// Ids passed to update(), one per kind of change, so that download progress does not announce
// itself as new word data.
const QString kData = QStringLiteral("word_info_data");
const QString kKind = QStringLiteral("word_info_kind");
const QString kDownload = QStringLiteral("word_info_download");
const QString kAudio = QStringLiteral("word_info_audio");
} // namespace

WordInfoCtrl::WordInfoCtrl(std::unique_ptr<WordInfoRepository> repository)
    : _repository(repository ? std::move(repository) : std::make_unique<WordInfoRepository>()) {}

WordInfoCtrl &WordInfoCtrl::instance() { return *ControllerRegistry::instance().findOrPut<WordInfoCtrl>(); }

WordInfoCtrl *WordInfoCtrl::instanceOrNull() { return ControllerRegistry::instance().peek<WordInfoCtrl>(); }

void WordInfoCtrl::onInit() {
    // Anything stored other than 1, or nothing at all, selects tab 0.
    const qint64 stored = SurafolioBox::readInt(StorageConstants::isTenRecitations).value_or(0);
    _tabIndex = stored == 1 ? 1 : 0;
}

void WordInfoCtrl::onClose() {
    // instanceIfMade() is used so that closing does not create an audio service just to stop it.
    SurafolioController::onClose();
    // Word audio stops with its controller; stopping completes at once.
    if (WordAudioService *audio = WordAudioService::instanceIfMade())
        audio->stop();
}

void WordInfoCtrl::setSelectedWord(const WordRef &ref) {
    selectedWord.set(ref);
    update({kData});
}

void WordInfoCtrl::clearSelectedWord() {
    if (!selectedWord.value())
        return;
    selectedWord.set(std::nullopt);
    update({kData});
}

void WordInfoCtrl::setSelectedKind(WordInfoKind kind) {
    selectedKind.set(kind);
    update({kKind});
}

bool WordInfoCtrl::isKindAvailable(WordInfoKind kind) { return _repository->isKindDownloaded(kind); }

void WordInfoCtrl::setTabIndex(int index) {
    // Values other than 1 become 0, so an index of 5 selects tab 0. An unchanged tab returns
    // before anything is written or redrawn.
    index = index == 1 ? 1 : 0;
    if (index == _tabIndex)
        return;
    _tabIndex = index;
    SurafolioBox::write(StorageConstants::isTenRecitations, index);
    if (index == 1)
        QuranFontsService::instance().ensureRedVariantsLoaded(); // not awaited
    update({kData});
    if (QuranCtrl *quran = ControllerRegistry::instance().peek<QuranCtrl>())
        quran->update();
}

bool WordInfoCtrl::isWordAudioInitialized() const { return WordAudioService::instance().isInitialized(); }

QCoro::Task<std::optional<QiraatWordInfo>> WordInfoCtrl::getWordInfo(WordInfoKind kind, WordRef ref) {
    co_return co_await _repository->getWordInfo(kind, ref);
}

std::optional<QiraatWordInfo> WordInfoCtrl::getRecitationsInfoSync(const WordRef &ref) const {
    return _repository->getRecitationWordInfoSync(ref);
}

// Returns the error text, empty on success. One download runs at a time: a call made during
// another returns an empty string at once and starts nothing.
QCoro::Task<QString> WordInfoCtrl::downloadKind(WordInfoKind kind) {
    if (isDownloading.value())
        co_return QString();
    downloadingKind.set(kind);
    // The preparing state lasts until the first progress report, which clears it in the callback
    // below.
    isPreparingDownload.set(true);
    isDownloading.set(true);
    downloadProgress.set(0);
    update({kDownload});
    QPointer<WordInfoCtrl> self(this);
    // A named callback: a capturing temporary inside the awaited call is not
    // safe with this compiler's coroutines.
    std::function<void(double)> onProgress = [self](double percent) {
        // The callback holds a guarded pointer because reports may arrive after the controller has
        // been destroyed.
        if (!self)
            return;
        self->isPreparingDownload.set(false);
        self->downloadProgress.set(percent);
        self->update({kDownload});
    };
    auto download = _repository->downloadKind(kind, std::move(onProgress));
    const QString error = co_await std::move(download);
    // Without the controller there is no state left to update, but the caller still gets the
    // result.
    if (!self)
        co_return error;
    const bool ok = error.isEmpty();
    // Raised before the updates below, so a listener that compares revisions already sees the new
    // number.
    if (ok && kind == WordInfoKind::recitations)
        ++recitationsRevision;
    isPreparingDownload.set(false);
    isDownloading.set(false);
    downloadingKind.set(std::nullopt);
    // A failure puts progress back to 0, so a partial 40 does not linger.
    downloadProgress.set(ok ? 100 : 0);
    update({kDownload});
    if (ok)
        update({kData});
    co_return error;
}

QCoro::Task<void> WordInfoCtrl::prewarmRecitationsSurahs(QSet<int> surahs) {
    // The set is copied to a list once, so loading and the log line go through the surahs in the
    // same order.
    const QList<int> order(surahs.begin(), surahs.end());
    QPointer<WordInfoCtrl> self(this);
    bool any = false;
    for (int surah : order) {
        const bool loaded = co_await _repository->prewarmRecitationsSurah(surah);
        if (!self)
            co_return;
        any = any || loaded;
    }
    // With nothing newly loaded, the revision stays as it is and no redraw is asked for. Otherwise
    // both happen once for the whole batch, not per surah.
    if (!any)
        co_return;
    QStringList names;
    for (int s : order)
        names << QString::number(s);
    qCDebug(lcWordInfoCtrl).noquote() << "Prewarming recitations for surahs: {" + names.join(QStringLiteral(", ")) + "}";
    ++recitationsRevision;
    update({kData});
}

QCoro::Task<void> WordInfoCtrl::playWordAudio(WordRef ref) {
    WordAudioService &audio = WordAudioService::instance();
    QPointer<WordInfoCtrl> self(this);
    // Works as a toggle: the same word stops if it is playing as a single word. During ayah
    // playback, or while still loading, the request starts the word instead.
    if (audio.isPlaying.value() && !audio.isAyahMode.value() && audio.currentWord.value() == ref)
        co_await audio.stop();
    else
        co_await audio.playWord(ref);
    if (self)
        update({kAudio});
}

QCoro::Task<void> WordInfoCtrl::playAyahWordsAudio(WordRef ref) {
    WordAudioService &audio = WordAudioService::instance();
    QPointer<WordInfoCtrl> self(this);
    const std::optional<WordRef> current = audio.currentWord.value();
    // Only surah and ayah are compared, because currentWord has word number 0 in ayah mode and
    // would not equal a ref such as 2:255 word 7.
    if (audio.isPlaying.value() && audio.isAyahMode.value() && current &&
        current->surahNumber == ref.surahNumber && current->ayahNumber == ref.ayahNumber)
        co_await audio.stop();
    else
        co_await audio.playAyahWords(ref.surahNumber, ref.ayahNumber);
    // Reached when playback has started or stopped, since the awaited call does not wait for the
    // sound to end.
    if (self)
        update({kAudio});
}

QCoro::Task<void> WordInfoCtrl::stopWordAudio() {
    QPointer<WordInfoCtrl> self(this);
    co_await WordAudioService::instance().stop();
    if (self)
        update({kAudio});
}

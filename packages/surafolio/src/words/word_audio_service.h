#pragma once

#include "quran/presentation/controllers/observable.h"
#include "words/word_info_models.h"

#include <QCoroTask>
#include <QFuture>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcWordAudio)

class QuranCtrl;
class QpcV4AssetsStore;

// The player word audio drives: a playlist of addresses played in order.
class WordAudioPlayer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Opens what playing needs (libmpv) off the UI thread; the answer is
    // whether it could. Ready at once by default.
    virtual QFuture<bool> prepare() { return QtFuture::makeReadyFuture(true); }
    // Throws std::runtime_error when the player cannot start.
    virtual void setPlaylist(const QStringList &urls) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;

  signals:
    // The playlist index now sounding.
    void currentIndexChanged(int index);
    // The last item ended.
    void completed();
};

// The libmpv player behind WordAudioPlayer.
std::unique_ptr<WordAudioPlayer> makeMpvWordAudioPlayer();

// Plays one word, or the words of an ayah one after another, from the
// word-by-word audio service. One process-wide instance.
class WordAudioService : public QObject {
    Q_OBJECT
  public:
    static WordAudioService &instance();
    // Tests install their own (nullptr: back to the default one).
    static void setInstance(WordAudioService *service);
    static WordAudioService *instanceIfMade();

    // player: made on first use when null.
    explicit WordAudioService(std::unique_ptr<WordAudioPlayer> player = nullptr, QObject *parent = nullptr);
    ~WordAudioService() override;

    // The service's base address (a setting).
    static QString &baseUrl();
    static QString wordUrl(const WordRef &ref);

    Observable<bool> isPlaying{false};
    Observable<bool> isLoading{false};
    Observable<std::optional<WordRef>> currentWord;
    Observable<bool> isAyahMode{false};
    // The word sounding now (in ayah mode the word of the current item);
    // the mushaf highlights it.
    Observable<std::optional<WordRef>> soundingWord;
    bool isInitialized() const { return _initialized; }

    void init() { _initialized = true; }
    // Opens the player ahead of the first word (a sheet that can play
    // opened), off the UI thread; a play awaits it anyway.
    void preparePlayer();
    QCoro::Task<void> playWord(WordRef ref);
    QCoro::Task<void> playAyahWords(int surah, int ayah);
    QCoro::Task<void> stop();
    // The ayah's QPC v4 words without its end-mark glyph; 0 when unknown.
    static int getAyahWordCount(int surah, int ayah, QuranCtrl *quran = nullptr);
    static int countAyahWords(const QpcV4AssetsStore *store, int surah, int ayah);
    // Replaces the word table's count (tests without layout data).
    static std::function<int(int surah, int ayah)> wordCounter;

  signals:
    // Any of the observable values above changed.
    void stateChanged();

  private:
    WordAudioPlayer &player();
    bool offline(const char *logText);
    QCoro::Task<void> beforePlay();
    void afterStop();
    void resetIdle();
    void stopNow();
    void listen(bool followLines);
    void unlisten();

    std::unique_ptr<WordAudioPlayer> _player;
    bool _initialized = false;
    bool _hooksActive = false;
    int _generation = 0;
    QList<QMetaObject::Connection> _subscriptions;
};

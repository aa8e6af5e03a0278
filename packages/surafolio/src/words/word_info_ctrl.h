#pragma once

#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/observable.h"
#include "words/word_info_repository.h"

#include <QCoroTask>
#include <QSet>

#include <memory>
#include <optional>

// Word study: the selected word of the mushaf, the readings tab, the
// downloads of the three data sets and word audio with toggling.
class WordInfoCtrl : public SurafolioController {
    Q_OBJECT
  public:
    explicit WordInfoCtrl(std::unique_ptr<WordInfoRepository> repository = nullptr);
    // The registered controller, registered on first use.
    static WordInfoCtrl &instance();
    // The registered one, or nullptr (never creates).
    static WordInfoCtrl *instanceOrNull();

    void onInit() override;
    void onClose() override;

    Observable<bool> isPreparingDownload{false};
    Observable<bool> isDownloading{false};
    Observable<double> downloadProgress{0};
    Observable<std::optional<WordInfoKind>> downloadingKind;
    Observable<WordInfoKind> selectedKind{WordInfoKind::recitations};
    Observable<std::optional<WordRef>> selectedWord;
    int recitationsRevision = 0;

    void setSelectedWord(const WordRef &ref);
    void clearSelectedWord();
    void setSelectedKind(WordInfoKind kind);
    bool isKindAvailable(WordInfoKind kind);
    // The data sets can be downloaded in this build.
    bool hasSource() const { return _repository->hasSource(); }

    // The two-tab switch: 0 the plain mushaf, 1 the ten readings.
    int tabIndex() const { return _tabIndex; }
    void setTabIndex(int index);
    bool isTenRecitations() const { return _tabIndex == 1; }
    bool isWordAudioInitialized() const;

    QCoro::Task<std::optional<QiraatWordInfo>> getWordInfo(WordInfoKind kind, WordRef ref);
    std::optional<QiraatWordInfo> getRecitationsInfoSync(const WordRef &ref) const;
    // One download at a time; a failure restores the idle state and its
    // message is given back (empty on success or when another one runs).
    QCoro::Task<QString> downloadKind(WordInfoKind kind);
    QCoro::Task<void> prewarmRecitationsSurahs(QSet<int> surahs);

    QCoro::Task<void> playWordAudio(WordRef ref);
    QCoro::Task<void> playAyahWordsAudio(WordRef ref);
    QCoro::Task<void> stopWordAudio();

    WordInfoRepository &repository() { return *_repository; }

  private:
    std::unique_ptr<WordInfoRepository> _repository;
    int _tabIndex = 0;
};

#pragma once

#include <functional>

#include "quran/data/quran_models.h"
#include "widgets/recording_sheet.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

// What the word study sheet reads and plays: the open mushaf page, the
// reader's selection, the plain spelling and the package's word audio and
// word-information sheet. Reads may throw; the sheet treats a throw as
// "unknown".
class WordStudyPort {
  public:
    virtual ~WordStudyPort() = default;
    virtual int currentPage() = 0;
    virtual QList<AyahModel> ayahsByPage(int page) = 0;
    // The reader's selected ayahs (running numbers), the latest last.
    virtual QList<int> selectedAyahs() = 0;
    virtual QString imlaeiText(int ayahUq) = 0;
    // The ayah's word count without its end mark.
    virtual int ayahWordCount(int surah, int ayah) = 0;
    virtual QCoro::Task<> playWord(int surah, int ayah, int word) = 0;
    virtual QCoro::Task<> playAyahWords(int surah, int ayah) = 0;
    // Completes when the word-information sheet closes.
    virtual QCoro::Task<> showWordInfo(QWidget *context, bool dark, int surah, int ayah, int word) = 0;
    virtual QCoro::Task<> stopWordAudio() = 0;
    // Opens the word player ahead of the first press, off the UI thread.
    virtual void prepareWordAudio() {}
};

// The display package behind the port.
std::unique_ptr<WordStudyPort> makeSurafolioWordStudyPort();

// The words of the open page: pick an ayah, pick a word, hear the word or
// the ayah word by word, open the word's meaning, readings and grammar.
class WordStudySheet : public RecordingSheet {
    Q_OBJECT
  public:
    WordStudySheet(QWidget *context, bool isDark, std::unique_ptr<WordStudyPort> port);

    // ---- state, read by tests and the screen catalogue
    const QList<AyahModel> &ayahs() const { return _ayahs; }
    const std::optional<AyahModel> &selectedAyah() const { return _selectedAyah; }
    std::optional<int> selectedWord() const { return _selectedWord; }
    bool busy() const { return _busy; }
    // The chosen ayah's words, in order.
    const QStringList &words() const { return _words; }

    void _selectAyah(const AyahModel &ayah);
    void _selectWord(int number);
    QCoro::Task<> _playWord();
    QCoro::Task<> _playAyahWords();
    QCoro::Task<> _runPlay(std::function<QCoro::Task<>()> play, const char *what, QString failureText);
    QCoro::Task<> _openMeaning();
    QCoro::Task<> _stop();

    // The words of a text: split at runs of white space and cut to `limit`
    // when that is at least 1.
    static QStringList splitWords(const QString &text, int limit);

  signals:
    void snack(const QString &text);

  private:
    QList<AyahModel> _readPageAyahs();
    std::optional<AyahModel> _selectedPageAyah() const;
    QStringList _wordsOf(const AyahModel &ayah);
    void build();
    void rebuild();
    void refreshActions();
    void toast(const QString &text);
    QVBoxLayout *_card(char16_t glyph, const char *id, const QString &title, const QString &subtitle);

    std::shared_ptr<WordStudyPort> m_port;
    QList<AyahModel> _ayahs;
    std::optional<AyahModel> _selectedAyah;
    std::optional<int> _selectedWord;
    bool _busy = false;
    QStringList _words;

    QWidget *m_pills = nullptr;
    QWidget *m_chips = nullptr;
    QAbstractButton *m_listen = nullptr;
    QAbstractButton *m_meaning = nullptr;
    QAbstractButton *m_ayahWords = nullptr;
    QAbstractButton *m_stop = nullptr;
    QLabel *m_hint = nullptr;
};

// Opens the sheet over the context's window; completes when it closes.
// Without a port it reads the display package.
QCoro::Task<> showWordStudySheet(QWidget *context, bool isDark, std::unique_ptr<WordStudyPort> port = {});

#pragma once

#include "quran/data/quran_models.h"

#include <QFuture>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QKeyEvent;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;
class QToolButton;
class QuranVoiceInput;
class SearchResultModel;
class SearchResultDelegate;
class SystemSpeechRecognizer;

// Finds ayahs and surahs by a typed or spoken query and opens the reader at
// a result.
class QuranSearchScreen : public QWidget {
    Q_OBJECT
  public:
    // Where a spoken query comes from; empty members take the application's own.
    struct Voice {
        std::function<QFuture<bool>()> whisperAvailable;
        std::function<std::unique_ptr<QuranVoiceInput>()> makeInput;
        SystemSpeechRecognizer *speech = nullptr;
    };
    enum class View { Hint, Empty, Results };

    static constexpr int kDebounceMs = 300;
    static constexpr int kMaxSurahs = 6;

    explicit QuranSearchScreen(QWidget *parent = nullptr);
    explicit QuranSearchScreen(Voice voice, QWidget *parent = nullptr);
    ~QuranSearchScreen() override;

    // Every change of the field's text comes here.
    void _onChanged(const QString &text);
    // One search run with the trimmed query.
    void _run(const QString &query);
    // The microphone button.
    QCoro::Task<> _toggleVoice();
    void _open(const AyahModel &ayah);
    void _openSurah(const SurahModel &surah);

    // ---- state, read by tests and the screen catalogue
    QLineEdit *field() const { return m_field; }
    QToolButton *micButton() const { return m_mic; }
    QListView *resultList() const { return m_list; }
    const QList<AyahModel> &ayahResults() const { return m_ayahResults; }
    const QList<SurahModel> &surahResults() const { return m_surahResults; }
    bool searched() const { return m_searched; }
    bool debouncePending() const;
    bool listening() const { return m_listening; }
    bool transcribing() const { return m_transcribing; }
    std::optional<QString> speechLocale() const { return m_speechLocale; }
    View view() const;
    // The surah chip's place in the result list's viewport, empty when not shown.
    QRect surahChipRect(int i) const;
    // The words of a query as the search compares them (of two letters or more).
    static QStringList matchKeys(const QString &query);
    // Where the words of text that hold one of keys lie (start, length): the
    // words a result marks.
    static QList<std::pair<int, int>> matchedWords(const QString &text, const QStringList &keys);
    // The words the results mark now.
    QStringList markedKeys() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The keyboard: Down or Return in the field go to the results, the
    // arrows and Tab walk them, Return opens one, typing goes on in the field.
    bool searchKey(QObject *watched, QKeyEvent *key);
    int keyRow(int from, int step) const;
    bool openRow(int row);
    QCoro::Task<> toggleVoiceSteps();
    void setVoiceText(const QString &text);
    void refresh();
    void refreshMic();
    SystemSpeechRecognizer &speech() const;

    Voice m_voice;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QToolButton *m_mic;
    QWidget *m_ring;
    QStackedWidget *m_stack;
    QListView *m_list;
    SearchResultModel *m_model;
    SearchResultDelegate *m_delegate;
    QTimer *m_debounce;

    QList<AyahModel> m_ayahResults;
    QList<SurahModel> m_surahResults;
    bool m_searched = false;
    bool m_listening = false;
    bool m_transcribing = false;
    bool m_voiceBusy = false;
    std::optional<QString> m_speechLocale;
    std::unique_ptr<QuranVoiceInput> m_voiceInput;
};

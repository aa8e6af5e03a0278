#pragma once

#include "core/theme/styles.h"
#include "words/word_info_ctrl.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QAbstractButton;

namespace surafolio {

class DownloadButtonWidget;

// One tab of the study sheet: the word's entry in one data set, or the
// offer to download that set.
class WordKindPage : public QWidget {
    Q_OBJECT
  public:
    WordKindPage(WordInfoKind kind, WordRef word, bool isDark, const WordInfoBottomSheetStyle &style,
                 QWidget *parent = nullptr);
    WordInfoKind kind() const { return _kind; }
    // What the page shows now (tests and the catalogue read it).
    QString messageText() const;
    QString wordText() const;
    QString contentText() const;
    DownloadButtonWidget *downloadButton() const { return _button; }
    // The last download failure, shown under the button.
    QString downloadError() const { return _downloadError; }
    bool lookupPending() const { return _pending; }
    void tapDownload();
    // Rebuilds from the controller (download state or data changed).
    void rebuild();

  private:
    QCoro::Task<void> lookUp(int generation);
    QCoro::Task<void> runDownload();
    void clear();

    WordInfoKind _kind;
    WordRef _word;
    bool _dark;
    WordInfoBottomSheetStyle _style;
    QLabel *_message = nullptr, *_wordLabel = nullptr, *_content = nullptr, *_error = nullptr,
           *_percent = nullptr;
    DownloadButtonWidget *_button = nullptr;
    QString _downloadError;
    bool _pending = false;
    int _generation = 0;
};

// The word-study sheet: title, the two audio buttons, and a tab per data set.
class WordInfoSheet : public QWidget {
    Q_OBJECT
  public:
    WordInfoSheet(WordRef word, bool isDark, const WordInfoBottomSheetStyle &style, QWidget *parent);
    WordRef word() const { return _word; }
    int currentTab() const;
    void setCurrentTab(int index);
    WordKindPage *page(WordInfoKind kind) const;
    QAbstractButton *wordAudioButton() const { return _wordButton; }
    QAbstractButton *ayahAudioButton() const { return _ayahButton; }
    QWidget *content() const { return _content; }

  signals:
    void closed();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void closeEvent(QCloseEvent *) override;

  private:
    void refreshAudioButtons();
    WordRef _word;
    bool _dark;
    WordInfoBottomSheetStyle _style;
    QWidget *_content = nullptr;
    QStackedWidget *_pages = nullptr;
    QList<QAbstractButton *> _tabs;
    QAbstractButton *_wordButton = nullptr, *_ayahButton = nullptr;
};

// Opens the sheet over the window of `context` on its first tab; nullptr
// when there is no window. The sheet deletes itself when closed.
WordInfoSheet *openWordInfoSheet(QWidget *context, bool isDark, const WordRef &word);
// Opens the sheet and completes when it is closed.
QCoro::Task<void> showWordInfoBottomSheet(QWidget *context, bool isDark, WordRef word);

} // namespace surafolio

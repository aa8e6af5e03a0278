#pragma once

#include "audio/views/ayah_audio_style.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class AudioCtrl;
class QLabel;
class QScrollArea;
struct SurahModel;

namespace surafolio {

// A download or delete request for a surah; the owner runs the work.
using SurahAction = std::function<void(int surahNumber)>;

// A row's background bar: the share of the surah's ayahs present.
class ProgressIndicatorWidget : public QWidget {
    Q_OBJECT
  public:
    ProgressIndicatorWidget(const AyahDownloadManagerStyle &style, QWidget *parent = nullptr);
    void setProgress(qreal progress);
    qreal progress() const { return _target; }

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    const AyahDownloadManagerStyle &_style;
    qreal _target = 0, _shown = 0;
    QVariantAnimation _fill;
};

// "تم تحميل ٣/٧ آية".
class DownloadedTextWidget {
  public:
    static QString text(int count, int total);
};

// A row's button: stop for the surah being downloaded, else delete (complete)
// or download, disabled while any download runs.
class DownloadedAndDeleteWidget : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { stop, remove, download };
    DownloadedAndDeleteWidget(int surahNumber, const AyahDownloadManagerStyle &style, AudioCtrl &audio,
                              SurahAction download, SurahAction remove, QWidget *parent = nullptr);
    void setComplete(bool complete);
    Kind kind() const { return _kind; }
    void tap();
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    void rebuild();
    int _surah;
    const AyahDownloadManagerStyle &_style;
    QPointer<AudioCtrl> _audio;
    SurahAction _download, _remove;
    bool _complete = false;
    Kind _kind = Kind::download;
};

// One surah: badge, name, count line and button over its progress bar.
class SurahDownloadRow : public QWidget {
    Q_OBJECT
  public:
    SurahDownloadRow(const SurahModel &surah, const AyahDownloadManagerStyle &style, AudioCtrl &audio,
                     SurahAction download, SurahAction remove, QWidget *parent = nullptr);
    int surahNumber() const { return _surah; }
    int count() const { return _count; }
    int total() const { return _total; }
    bool isComplete() const { return _total > 0 && _count == _total; }
    QString countText() const;
    // Why the last batch left files missing, as shown under the count; empty when it did not.
    QString failureText() const;
    DownloadedAndDeleteWidget *button() const { return _button; }
    ProgressIndicatorWidget *bar() const { return _bar; }
    void rebuild();

  protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *e) override;

  private:
    // The name in the interface language.
    void showName();
    int _surah;
    QString _arabicName, _englishName;
    QList<int> _ayahs; // running numbers
    const AyahDownloadManagerStyle &_style;
    QPointer<AudioCtrl> _audio;
    int _count = 0, _total = 0;
    ProgressIndicatorWidget *_bar;
    QWidget *_badge;
    QLabel *_name;
    QLabel *_countLabel;
    QLabel *_failure;
    DownloadedAndDeleteWidget *_button;
};

// The 114 surahs with how many ayah files of the current reciter are
// present; stop, delete and download per surah.
class AyahDownloadManagerSheet : public QWidget {
    Q_OBJECT
  public:
    AyahDownloadManagerSheet(SurahAction download, SurahAction remove, int surahToShow,
                             const AyahDownloadManagerStyle &style, bool isDark,
                             const AyahAudioStyle &audioStyle, bool hideHeader, AudioCtrl &audio,
                             QWidget *parent = nullptr);
    const QList<SurahDownloadRow *> &rows() const { return _rows; }
    SurahDownloadRow *row(int surahNumber) const;
    QScrollArea *list() const { return _scroll; }
    QWidget *header() const { return _header; }
    int surahToShow() const { return _surahToShow; }
    static QString titleText() { return QStringLiteral("إدارة تحميل آيات السور"); }

  protected:
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *e) override;

  private:
    void bringIntoView();
    AyahDownloadManagerStyle _style;
    int _surahToShow;
    QWidget *_header = nullptr;
    QScrollArea *_scroll;
    QList<SurahDownloadRow *> _rows;
    bool _scrolled = false;
};

// Opens the sheet with its header over the context's window, at the bottom,
// and completes when it is closed.
QCoro::Task<void> showAyahDownloadBottomSheet(QWidget *context, AyahAudioStyle audioStyle, int surahNumber,
                                              bool isDark, AyahDownloadManagerStyle style);
// The context for the sheet's default style: the window's accent, darkened
// where the white icons of the filled buttons would not read on it.
StyleContext downloadStyleContext(const QWidget *context);
// Makes ayah playback open this sheet for a surah with missing files.
void installAyahDownloadSheet();

} // namespace surafolio

#pragma once

#include "audio/views/ayah_audio_style.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AudioCtrl;
class QLabel;
class QStackedWidget;
class QTabBar;

namespace surafolio {

class AyahDownloadManagerSheet;
class RecitationModal;

// A 20 × 20 ring, with a check mark inside when selected.
class SelectionIndicator : public QWidget {
    Q_OBJECT
  public:
    SelectionIndicator(bool selected, QColor color, QWidget *parent = nullptr);
    bool isSelected() const { return _selected; }

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    bool _selected;
    QColor _color;
};

// One reciter row of the picker.
class ReaderRow : public QWidget {
    Q_OBJECT
  public:
    ReaderRow(int index, const QString &name, bool selected, QColor tint, QColor nameColor, qreal fontSize,
              QColor indicatorColor, QWidget *parent = nullptr);
    int index() const { return _index; }
    bool isSelected() const { return _indicator->isSelected(); }
    QColor tint() const { return _tint; }

  signals:
    void tapped(int index);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    int _index;
    QColor _tint;
    bool _pressed = false;
    SelectionIndicator *_indicator;
};

// The per-ayah reciters in table order; a tap changes the reciter.
class ReaderListBuild : public QWidget {
    Q_OBJECT
  public:
    ReaderListBuild(int selectedIndex, QColor selectedTint, QColor otherTint, QColor nameColor,
                    qreal fontSize, bool isDark, const AyahAudioStyle &style, AudioCtrl &audio,
                    QWidget *parent = nullptr);
    QList<ReaderRow *> rows() const { return _rows; }
    QColor dividerColor() const { return _divider; }

  private:
    QList<ReaderRow *> _rows;
    QColor _divider;
};

// The picker: a title bar, the reciters tab and the downloaded-surahs tab.
class ReaderPickerDialog : public QWidget {
    Q_OBJECT
  public:
    ReaderPickerDialog(const AyahAudioStyle &style, std::optional<AyahDownloadManagerStyle> downloadStyle,
                       bool isDark, AudioCtrl &audio, QWidget *parent = nullptr);
    QTabBar *tabBar() const { return _tabs; }
    ReaderListBuild *readerList() const { return _list; }
    AyahDownloadManagerSheet *downloads() const { return _downloads; }
    void showTab(int index);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    AyahAudioStyle _style;
    QTabBar *_tabs;
    QStackedWidget *_pages;
    ReaderListBuild *_list;
    AyahDownloadManagerSheet *_downloads;
};

// The current per-ayah reciter's name with a down arrow; a tap opens the picker.
class AyahChangeReader : public QWidget {
    Q_OBJECT
  public:
    AyahChangeReader(const AyahAudioStyle &style, std::optional<AyahDownloadManagerStyle> downloadStyle,
                     bool isDark, QWidget *parent = nullptr);
    QString readerName() const;
    // Opens the picker over the window; returns its layer.
    RecitationModal *openPicker();

  protected:
    void mouseReleaseEvent(QMouseEvent *) override;
    // The reciter's name in the host's new language.
    void changeEvent(QEvent *e) override;

  private:
    void rebuild();
    AyahAudioStyle _style;
    std::optional<AyahDownloadManagerStyle> _downloadStyle;
    bool _isDark;
    QPointer<AudioCtrl> _audio;
    QLabel *_name;
};

} // namespace surafolio

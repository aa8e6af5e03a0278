#pragma once

#include "audio/mpv_player.h"
#include "audio/views/ayah_audio_style.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AudioCtrl;
class QuranCtrl;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace surafolio {

class AyahChangeReader;
class PackageSliderWidget;

// The play/pause button of the bar: a 28 × 28 box with a progress ring, a
// pause icon or a play icon.
class PlayAyahWidget : public QWidget {
    Q_OBJECT
  public:
    enum class Mode { progress, pause, play };
    PlayAyahWidget(const AyahAudioStyle &style, bool isDark, AudioCtrl &audio, QWidget *parent = nullptr);
    // The first that applies: loading or buffering, a download at exactly 0,
    // no state yet or playing (pause), else play.
    static Mode modeFor(std::optional<MpvPlayer::ProcessingState> state, bool playing, bool isDownloading,
                        double progress);
    Mode mode() const { return _mode; }
    // Reads the player and the download flags again.
    void rebuild();
    void tap();
    QSize sizeHint() const override { return {28, 28}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void focusInEvent(QFocusEvent *) override;

  private:
    AyahAudioStyle _style;
    bool _isDark;
    QPointer<AudioCtrl> _audio;
    Mode _mode = Mode::pause;
    qreal _spin = 0;
    QVariantAnimation *_spinner;
};

// Next ayah (the left-pointing glyph in the right-to-left bar).
class AyahSkipToNext : public QWidget {
    Q_OBJECT
  public:
    AyahSkipToNext(const AyahAudioStyle &style, AudioCtrl &audio, QWidget *parent = nullptr);
    void tap();
    QSize sizeHint() const override { return {55, 55}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    AyahAudioStyle _style;
    QPointer<AudioCtrl> _audio;
};

// Previous ayah (the right-pointing glyph), with press feedback.
class AyahSkipToPrevious : public QWidget {
    Q_OBJECT
  public:
    AyahSkipToPrevious(const AyahAudioStyle &style, AudioCtrl &audio, QWidget *parent = nullptr);
    void tap();
    QSize sizeHint() const override { return {55, 55}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

  private:
    AyahAudioStyle _style;
    QPointer<AudioCtrl> _audio;
    bool _pressed = false;
};

// The bar's seek bar: download bytes while a download runs, else the
// player's position stream (nothing before its first value).
class AyahSliderWidget : public QWidget {
    Q_OBJECT
  public:
    enum class Form { empty, player, downloading };
    AyahSliderWidget(AudioCtrl &audio, const AyahAudioStyle &style, QWidget *parent = nullptr);
    void rebuild();
    Form form() const { return _form; }
    PackageSliderWidget *slider() const { return _slider; }
    QSize sizeHint() const override { return {300, 64}; }

  private:
    void showPlayer(qint64 positionMs, qint64 durationMs);
    QPointer<AudioCtrl> _audio;
    AyahAudioStyle _style;
    Form _form = Form::empty;
    PackageSliderWidget *_slider = nullptr;
};

// The recitation control panel at the bottom of the mushaf: a collapsed row
// or an expanded player, switched by a vertical drag.
class AyahsAudioWidget : public QWidget {
    Q_OBJECT
  public:
    AyahsAudioWidget(const AyahAudioStyle &style, bool isDark, QWidget *parent = nullptr);

    // One step of a vertical drag (logical pixels, up is negative).
    void onDragUpdate(std::optional<double> delta);
    bool isExpanded() const;
    // Content width for a screen width: half from 1024 up, else all of it.
    static int contentWidth(int screenWidth);
    // The expanded player's top gap for an available height.
    static int topGap(double availableHeight);
    // Places the bar at the bottom centre of its parent.
    void place();
    // The height of the collapsed bar, its handle included: what it always covers.
    static int collapsedHeight();

    PlayAyahWidget *playButton() const { return _play; }
    AyahSkipToNext *nextButton() const { return _next; }
    AyahSkipToPrevious *previousButton() const { return _previous; }
    AyahSliderWidget *seekBar() const { return _slider; }
    AyahChangeReader *readerTitle() const { return _reader; }
    // The line that says why a recitation could not start (hidden while none).
    QLabel *messageLine() const { return _message; }
    // On screen now: shown, in a shown window, and not in faded-out controls.
    bool isOnScreen() const;
    int expandDelayMs = 10;

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The message line in the interface's new language.
    void changeEvent(QEvent *e) override;

  private:
    void build(bool animate);
    void showMessage();
    int targetHeight() const;
    int expandedHeight() const;
    AyahAudioStyle _style;
    bool _isDark;
    QuranCtrl *_quran;
    AudioCtrl *_audio;
    QWidget *_content = nullptr;
    QGraphicsOpacityEffect *_fade = nullptr;
    QVariantAnimation *_fadeIn = nullptr;
    QVariantAnimation *_grow = nullptr;
    PlayAyahWidget *_play = nullptr;
    AyahSkipToNext *_next = nullptr;
    AyahSkipToPrevious *_previous = nullptr;
    AyahSliderWidget *_slider = nullptr;
    AyahChangeReader *_reader = nullptr;
    QLabel *_message = nullptr;
    std::optional<qreal> _lastDragY;
    std::optional<qreal> _handlePressY; // a press on the grab handle, for a click
    int _height = 0;
};

} // namespace surafolio

/*
 * Draws the recitation bar along the bottom of its parent and keeps it in step with the shared
 * audio and Quran controllers. Each change of isPlayExpanded makes build() throw the content away
 * and make it again as a collapsed row or an expanded player, while the frame, the handle and the
 * animations live on in the bar itself. The buttons and the seek bar work out what they show from
 * the controller's observables and the player's signals, and send taps back to the controller.
 * Drags and handle clicks only set the flag, and place() turns the resulting height into geometry.
 */
#include "audio/views/ayah_audio_widget.h"

#include "core/widgets/key_tap.h"

#include "audio/audio_ctrl.h"
#include "audio/views/ayah_change_reader.h"
#include "audio/views/ayah_download_manager_sheet.h"
#include "audio/views/package_slider_widget.h"
#include "core/utils/assets_path.h"
#include "core/utils/breakpoints.h"
#include "core/widgets/package_fonts.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <utility>

namespace surafolio {

namespace {
// This one number is the layout's top margin, the extra added to the content height in both forms,
// and the strip where a press counts as a handle click.
constexpr int kHandleArea = 18; // the shadow's edge and the grab handle
constexpr int kCollapsedHeight = 60;
// Compared with the channel carried by the controller's updated signal; unless the two strings
// match, the seek bar misses the download's steps.
const QString kProgressChannel = QStringLiteral("surahDownloadManager_id");
} // namespace

// ---------------------------------------------------------------- play/pause

PlayAyahWidget::PlayAyahWidget(const AyahAudioStyle &style, bool isDark, AudioCtrl &audio, QWidget *parent)
    : QWidget(parent), _style(style), _isDark(isDark), _audio(&audio), _spinner(new QVariantAnimation(this)) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    installKeyTap(this, [this] { tap(); });
    // One turn per second, repeated without end (-1), so rebuild() has to stop it when the ring
    // goes away. A quarter of a second into a turn, _spin is 90.
    _spinner->setStartValue(0.0);
    _spinner->setEndValue(360.0);
    _spinner->setDuration(1000);
    _spinner->setLoopCount(-1);
    connect(_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _spin = v.toReal();
        update();
    });
    // The player, the error and the download change independently. Each signal leads to the same
    // complete re-read, so the order in which they arrive does not matter.
    MpvPlayer *player = audio.state.audioPlayer;
    auto onEvent = [this] { rebuild(); };
    connect(player, &MpvPlayer::processingStateChanged, this, onEvent);
    connect(player, &MpvPlayer::playingChanged, this, onEvent);
    // A start that failed leaves no player event behind: the button offers play again.
    connect(&audio.state.playbackError, &ObservableBase::changed, this, onEvent);
    // Nor does a download that ends, or fails, without playing: the ring goes with it.
    connect(&audio.state.isDownloading, &ObservableBase::changed, this, onEvent);
    connect(&audio.state.progress, &ObservableBase::changed, this, onEvent);
    rebuild();
}

PlayAyahWidget::Mode PlayAyahWidget::modeFor(std::optional<MpvPlayer::ProcessingState> state, bool playing,
                                             bool isDownloading, double progress) {
    using PS = MpvPlayer::ProcessingState;
    // The order of these tests is the rule: a player that is loading shows the ring even if it
    // already reports playing.
    if (state && (*state == PS::loading || *state == PS::buffering))
        return Mode::progress;
    // Only the very start of a download shows the ring. With a ready player that is playing,
    // progress 0.0 gives the ring and 0.25 gives pause, so the button can be used while the rest
    // arrives.
    if (isDownloading && progress == 0.0)
        return Mode::progress;
    if (!state || playing)
        return Mode::pause;
    return Mode::play;
}

void PlayAyahWidget::rebuild() {
    if (!_audio)
        return;
    MpvPlayer *player = _audio->state.audioPlayer;
    // The player's state is known from the start (idle before its first file):
    // a bar shown before anything played offers play, not pause.
    const auto state = std::optional(player->processingState());
    // Kept in a member so that tap() and paintEvent() act on the same mode the user sees.
    _mode = modeFor(state, player->playing(), _audio->state.isDownloading.value(),
                    _audio->state.progress.value());
    // Calling start() on a running animation has no effect, so repeated rebuilds during a load do
    // not make the ring jump back to its start.
    if (_mode == Mode::progress)
        _spinner->start();
    else
        _spinner->stop();
    setAccessibleName(_mode == Mode::pause ? QStringLiteral("pause") : QStringLiteral("play"));
    update();
}

void PlayAyahWidget::tap() {
    // The ring means a start is already under way, so a tap then must not ask for a second one.
    if (!_audio || _mode == Mode::progress)
        return;
    AudioCtrl &audio = *_audio;
    if (_mode == Mode::pause) {
        audio.pausePlayer();
        return;
    }
    // Starting from this button means ayah playback, so the surah flag and the two surah hooks are
    // switched off before playAyah() is called.
    audio.state.isSurahMode = false;
    audio.disableSurahAutoNextListener();
    audio.disableSurahPositionSaving();
    // Asked of the player itself, because _mode is only as fresh as the last rebuild().
    if (!audio.state.audioPlayer->playing())
        audio.playAyah(this, audio.state.currentAyahUQNumber.value(), audio.state.playSingleAyahOnly,
                       _isDark);
}

void PlayAyahWidget::mouseReleaseEvent(QMouseEvent *e) {
    // Letting go outside the box cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

// The pointer or the keyboard on the button comes a few hundred ms before
// the press: libmpv opens meanwhile, so the first recitation does not wait.
void PlayAyahWidget::enterEvent(QEnterEvent *e) {
    if (_audio)
        _audio->preparePlayer();
    QWidget::enterEvent(e);
}

void PlayAyahWidget::focusInEvent(QFocusEvent *e) {
    if (_audio)
        _audio->preparePlayer();
    QWidget::focusInEvent(e);
}

void PlayAyahWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_mode == Mode::progress) {
        p.setPen(QPen(_style.playIconColor, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, and negative angles run clockwise: _spin 90
        // gives a start of -1440. The 270 degree span leaves a quarter open, which makes the
        // turning visible, and the inset of 4 keeps the 3 wide pen inside the box.
        p.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), int(-_spin * 16), 270 * 16);
        return;
    }
    const QString asset = _mode == Mode::pause ? AssetsPath::pauseArrow() : AssetsPath::playArrow();
    // Asked for 38 high and scaled down into the box.
    const qreal h =
        qMin<qreal>(_mode == Mode::pause ? _style.pauseIconHeight : _style.playIconHeight, height());
    // The icon is rendered for the screen's pixel ratio but centred by its logical size. At a
    // ratio of 2, a 28 high icon has 56 rows of pixels and is still centred as 28.
    const QPixmap pm = CustomWidgets::customSvgWithColor(asset, _style.playIconColor, h, devicePixelRatioF());
    const QSizeF s = pm.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), pm);
}

// ---------------------------------------------------------------- skips

AyahSkipToNext::AyahSkipToNext(const AyahAudioStyle &style, AudioCtrl &audio, QWidget *parent)
    : QWidget(parent), _style(style), _audio(&audio) {
    setFixedSize(55, 55);
    setAccessibleName(QStringLiteral("next"));
    setCursor(Qt::PointingHandCursor);
    installKeyTap(this, [this] { tap(); });
    // A playlist change repaints it; it stays enabled whatever the position.
    connect(audio.state.audioPlayer, &MpvPlayer::currentIndexChanged, this, qOverload<>(&QWidget::update));
}

void AyahSkipToNext::tap() {
    // The button hands over the current ayah and leaves the choice of the following one to the
    // controller.
    if (_audio)
        _audio->skipNextAyah(this, _audio->state.currentAyahUQNumber.value());
}

void AyahSkipToNext::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const qreal s = _style.nextIconSize;
    // The glyph called SkipPrevious points left, which is forward in this right-to-left bar. With
    // an icon size of 35 it sits (55 - 35) / 2 = 10 in from each edge.
    paintAudioIcon(p, AudioIcon::SkipPrevious, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                   _style.playIconColor);
}

void AyahSkipToNext::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

AyahSkipToPrevious::AyahSkipToPrevious(const AyahAudioStyle &style, AudioCtrl &audio, QWidget *parent)
    : QWidget(parent), _style(style), _audio(&audio) {
    setFixedSize(55, 55);
    setAccessibleName(QStringLiteral("skipToPrevious"));
    setCursor(Qt::PointingHandCursor);
    installKeyTap(this, [this] { tap(); });
    connect(audio.state.audioPlayer, &MpvPlayer::currentIndexChanged, this, qOverload<>(&QWidget::update));
}

void AyahSkipToPrevious::tap() {
    if (_audio)
        _audio->skipPreviousAyah(this, _audio->state.currentAyahUQNumber.value());
}

void AyahSkipToPrevious::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc lies under the glyph, so it has to be painted first.
    if (_pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(_style.playIconColor, 0.12));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    const qreal s = _style.previousIconSize;
    paintAudioIcon(p, AudioIcon::SkipNext, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                   _style.playIconColor);
}

void AyahSkipToPrevious::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void AyahSkipToPrevious::mouseReleaseEvent(QMouseEvent *e) {
    // The flag is saved and then cleared whatever the outcome, so the highlight cannot stay behind
    // after a release outside the button. Only a press that began here can lead to a tap.
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

// ---------------------------------------------------------------- seek bar

AyahSliderWidget::AyahSliderWidget(AudioCtrl &audio, const AyahAudioStyle &style, QWidget *parent)
    : QWidget(parent), _audio(&audio), _style(style) {
    setLayoutDirection(Qt::RightToLeft);
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The signal serves many channels by name; only the download's own one matters here.
    connect(&audio, &SurafolioController::updated, this, [this](const QString &channel) {
        if (channel == kProgressChannel)
            rebuild();
    });
    // A finished download raises no progress: the player form comes back when the flag clears.
    connect(&audio.state.isDownloading, &ObservableBase::changed, this, &AyahSliderWidget::rebuild);
    connect(&audio, &AudioCtrl::positionDataChanged, this, [this](const PackagePositionData &d) {
        // The stream only feeds the player form; the download form waits for a rebuild.
        if (_form != Form::downloading)
            showPlayer(d.positionMs, d.durationMs);
    });
    rebuild();
}

void AyahSliderWidget::rebuild() {
    if (!_audio)
        return;
    const SurahState &s = _audio->state;
    // A running download takes precedence over the player's position. The slider is replaced only
    // when the form changes; further progress just updates the values of the one already there.
    if (s.isDownloading.value()) {
        if (_form != Form::downloading) {
            // Deleting a child widget also removes it from the layout, so no separate removal is
            // needed. On the first pass the pointer is null, which delete accepts.
            delete _slider;
            PackageSliderWidget::Colors c{_style.seekBarActiveTrackColor, _style.seekBarInactiveTrackColor,
                                          _style.seekBarThumbColor, _style.seekBarTimeContainerColor};
            _slider =
                PackageSliderWidget::downloading(s.downloadedBytes.value(), s.fileSize.value(), c, this);
            layout()->addWidget(_slider);
            _form = Form::downloading;
        } else {
            _slider->setDownloadingValues(s.downloadedBytes.value(), s.fileSize.value());
        }
        return;
    }
    // After a download _form is still downloading, so showPlayer() swaps the slider. With no
    // position known yet, the slider is removed and the widget keeps its fixed height, empty.
    if (const auto d = _audio->positionData()) {
        showPlayer(d->positionMs, d->durationMs);
    } else {
        delete _slider;
        _slider = nullptr;
        _form = Form::empty;
    }
}

void AyahSliderWidget::showPlayer(qint64 positionMs, qint64 durationMs) {
    // The form is tested as well as the pointer, because a download slider is also non-null but
    // must be replaced, not updated.
    if (_form == Form::player && _slider) {
        _slider->setPlayerValues(positionMs, durationMs);
        return;
    }
    delete _slider;
    PackageSliderWidget::Colors c{_style.seekBarActiveTrackColor, _style.seekBarInactiveTrackColor,
                                  _style.seekBarThumbColor, _style.seekBarTimeContainerColor};
    // The seek callback holds a guarded pointer, not this widget, so it stays harmless if the
    // controller is destroyed before the slider.
    QPointer<AudioCtrl> audio = _audio;
    _slider = PackageSliderWidget::player(
        positionMs, durationMs,
        [audio](qint64 ms) {
            // The slider works in milliseconds and the player in seconds: 12500 becomes 12.5.
            if (audio)
                audio->state.audioPlayer->seek(double(ms) / 1000.0);
        },
        c, this);
    layout()->addWidget(_slider);
    // A child created under a parent that is already on screen starts hidden, so it is shown at
    // once.
    _slider->show();
    _form = Form::player;
}

// ---------------------------------------------------------------- the bar

AyahsAudioWidget::AyahsAudioWidget(const AyahAudioStyle &style, bool isDark, QWidget *parent)
    : QWidget(parent), _style(style), _isDark(isDark), _quran(&QuranCtrl::instance()),
      _audio(&AudioCtrl::instance()) {
    installAyahDownloadSheet();
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, kHandleArea, 0, 0);
    lay->setSpacing(0);
    _fadeIn = new QVariantAnimation(this);
    _fadeIn->setDuration(200);
    _fadeIn->setStartValue(0.0);
    _fadeIn->setEndValue(1.0);
    // The effect belongs to the content and is replaced in every build(). The animation therefore
    // reaches it through the member and does not capture one particular effect.
    connect(_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (_fade)
            _fade->setOpacity(v.toReal());
    });
    _grow = new QVariantAnimation(this);
    _grow->setDuration(300);
    _grow->setEasingCurve(QEasingCurve::InOutCubic);
    // The animation drives only _height; place() turns each step into size and position, so the
    // bottom edge stays put while the top moves.
    connect(_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _height = v.toInt();
        place();
    });
    // The flag's change triggers the build, not the gesture, so any code that sets the flag gets
    // the same animated switch.
    connect(&_quran->state.isPlayExpanded, &ObservableBase::changed, this, [this] { build(true); });
    // A failed start is told on the bar while the bar is on screen.
    connect(&_audio->state.playbackError, &ObservableBase::changed, this, &AyahsAudioWidget::showMessage);
    // A predicate is handed over, not a value, because the bar can be shown, hidden or faded long
    // after this call.
    _audio->addMessageView(this, [this] { return isOnScreen(); });
    // A child is not told when its parent is resized, so the bar watches the parent to stay at its
    // bottom centre.
    if (parent)
        parent->installEventFilter(this);
    build(false);
}

void AyahsAudioWidget::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        showMessage();
}

void AyahsAudioWidget::showMessage() {
    // Updated in place: the message can change inside a tap on the bar's own buttons.
    if (!_message || !_content)
        return;
    const QString message = _audio->playbackErrorText();
    _message->setText(message);
    _message->setVisible(!message.isEmpty());
    // Only the expanded form grows with the message; the collapsed row keeps its fixed height.
    // This comes before targetHeight(), which reads the content's height.
    if (isExpanded())
        _content->setFixedHeight(expandedHeight());
    // A growth still running aims at the height from before the message changed and would
    // overwrite the one set below.
    _grow->stop();
    _height = targetHeight();
    place();
}

bool AyahsAudioWidget::isOnScreen() const {
    if (!isVisible() || !window()->isVisible())
        return false;
    // Controls that faded out take no clicks: the bar is not seen there.
    for (const QWidget *w = this; w; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_TransparentForMouseEvents))
            return false;
    return true;
}

bool AyahsAudioWidget::isExpanded() const {
    return _quran->state.isPlayExpanded.value();
}

int AyahsAudioWidget::contentWidth(int screenWidth) {
    return Responsive::isDesktop(screenWidth) ? screenWidth / 2 : screenWidth;
}

int AyahsAudioWidget::topGap(double availableHeight) {
    // Both limits lie on their own side of 120, so a height of 600 counts as 175 and gives 12,
    // while 100 gives 2. Exactly 120 also gives 2.
    const double h = std::clamp(availableHeight, 80.0, 175.0);
    return h > 120 ? 12 : 2;
}

void AyahsAudioWidget::onDragUpdate(std::optional<double> delta) {
    if (!delta)
        return;
    // The threshold of 8 applies to a single step, not to the whole drag: -12 opens, 12 closes,
    // and -5 changes nothing.
    if (*delta < -8) {
        QPointer<QuranCtrl> quran(_quran);
        // Opening is put off until after the current mouse event, because the flag's change
        // deletes the content under the pointer. With the controller as its context, the timer is
        // dropped if the controller goes first.
        QTimer::singleShot(expandDelayMs, _quran, [quran] {
            if (quran)
                quran->state.isPlayExpanded.set(true);
        });
    } else if (*delta > 8) {
        _quran->state.isPlayExpanded.set(false);
    }
}

// The order matters: note the focused control, delete the old content, build the new form, hand
// the focus back, then set the height. The focus has to be read first because the control pointers
// die with the old content.
void AyahsAudioWidget::build(bool animate) {
    // The keyboard stays on the control it was on: play pressed by Space
    // opens the bar, and a second Space must pause.
    enum class Held { none, play, reader, next, previous, slider };
    Held held = Held::none;
    if (QWidget *focused = QApplication::focusWidget();
        _content && focused && _content->isAncestorOf(focused)) {
        // A composite control such as the seek bar may have the focus on one of its children, so
        // ancestors count too. Controls that the current form lacks are null and never match.
        const auto within = [focused](QWidget *w) { return w && (w == focused || w->isAncestorOf(focused)); };
        held = within(_play)       ? Held::play
               : within(_reader)   ? Held::reader
               : within(_next)     ? Held::next
               : within(_previous) ? Held::previous
               : within(_slider)   ? Held::slider
                                   : Held::none;
    }
    // This destroys the old controls, label, layout and opacity effect together. Until they are
    // assigned again below, the member pointers to them are stale, so both branches must set every
    // one, if only to null.
    delete _content;
    _content = new QWidget(this);
    _fade = new QGraphicsOpacityEffect(_content);
    // An animated build starts fully transparent because _fadeIn raises the opacity afterwards;
    // the first build has no fade and starts opaque.
    _fade->setOpacity(animate ? 0.0 : 1.0);
    _content->setGraphicsEffect(_fade);
    const int w = contentWidth(int(Responsive::screenSize(this).width()));
    _content->setFixedWidth(w);
    const QString message = _audio->playbackErrorText();
    _message = new QLabel(message, _content);
    _message->setMinimumWidth(60);
    _message->setObjectName(QStringLiteral("audioBarMessage"));
    _message->setWordWrap(true);
    _message->setAlignment(Qt::AlignCenter);
    _message->setFont(PackageFonts::font(PackageFonts::kCairo, 13, 600));
    {
        QPalette pal = _message->palette();
        pal.setColor(QPalette::WindowText, _style.messageColor);
        _message->setPalette(pal);
    }
    _message->setVisible(!message.isEmpty());
    if (!isExpanded()) {
        auto *row = new QHBoxLayout(_content);
        row->setContentsMargins(16, 0, 16, 0);
        _play = new PlayAyahWidget(_style, _isDark, *_audio, _content);
        _reader = new AyahChangeReader(_style, std::nullopt, _isDark, _content);
        row->addWidget(_play);
        row->addWidget(_message, 1);
        // While the message is hidden, this stretch alone keeps the play button and the reader's
        // name at opposite ends of the row.
        row->addStretch();
        row->addWidget(_reader);
        _content->setFixedHeight(kCollapsedHeight);
        // These controls exist only in the expanded form. Their accessors return null in the
        // collapsed one, and the focus hand-over below depends on that.
        _next = nullptr;
        _previous = nullptr;
        _slider = nullptr;
    } else {
        auto *col = new QVBoxLayout(_content);
        col->setContentsMargins(12, 0, 12, 8);
        col->setSpacing(4);
        const double available = parentWidget() ? parentWidget()->height() : 175.0;
        col->addSpacing(topGap(available));
        _reader = new AyahChangeReader(_style, std::nullopt, _isDark, _content);
        col->addWidget(_reader, 0, Qt::AlignHCenter);
        col->addWidget(_message);
        _slider = new AyahSliderWidget(*_audio, _style, _content);
        col->addWidget(_slider);
        auto *row = new QHBoxLayout;
        _previous = new AyahSkipToPrevious(_style, *_audio, _content);
        _play = new PlayAyahWidget(_style, _isDark, *_audio, _content);
        _next = new AyahSkipToNext(_style, *_audio, _content);
        // Right to left: previous on the right, next on the left.
        row->addStretch();
        row->addWidget(_previous);
        row->addStretch();
        row->addWidget(_play);
        row->addStretch();
        row->addWidget(_next);
        row->addStretch();
        col->addLayout(row);
        // Measured last, once all rows are in the layout and the content has its width.
        _content->setFixedHeight(expandedHeight());
    }
    layout()->addWidget(_content);
    _content->show();
    // A control the new form lacks (the seek bar of the open bar) hands the
    // keyboard to play.
    QWidget *again = held == Held::reader     ? static_cast<QWidget *>(_reader)
                     : held == Held::next     ? static_cast<QWidget *>(_next)
                     : held == Held::previous ? static_cast<QWidget *>(_previous)
                     : held == Held::slider   ? static_cast<QWidget *>(_slider)
                                              : nullptr;
    // Play has no case of its own above, so it arrives here through the fallback. If the focus was
    // outside the content, it is left where it is.
    if (held != Held::none)
        (again ? again : _play)->setFocus(Qt::OtherFocusReason);
    // A drag that starts on a button still moves the panel.
    _content->installEventFilter(this);
    // This has to run after the form is complete, since it reaches only the descendants that exist
    // now.
    for (QWidget *w : _content->findChildren<QWidget *>())
        w->installEventFilter(this);
    const int target = targetHeight();
    setFixedWidth(w);
    // On the first build _height is still 0 and the bar appears at full size. Later builds start
    // from the height reached so far, so a switch in the middle of a growth, say at 130, goes on
    // from 130 without a jump.
    if (animate && _height > 0) {
        _grow->stop();
        _grow->setStartValue(_height);
        _grow->setEndValue(target);
        _grow->start();
        _fadeIn->stop();
        _fadeIn->start();
    } else {
        _height = target;
        place();
    }
}

int AyahsAudioWidget::expandedHeight() const {
    // The message line wraps: its height follows the bar's width.
    QLayout *lay = _content->layout();
    // The content's width must be set before this call: a message that wraps to two lines in a
    // narrow bar needs more height than in a wide one.
    return lay->hasHeightForWidth() ? lay->totalHeightForWidth(_content->width())
                                    : lay->totalSizeHint().height();
}

int AyahsAudioWidget::collapsedHeight() {
    // 18 + 60 = 78, in the same logical pixels as the widget's height.
    return kHandleArea + kCollapsedHeight;
}

int AyahsAudioWidget::targetHeight() const {
    return kHandleArea + (_content ? _content->height() : kCollapsedHeight);
}

void AyahsAudioWidget::place() {
    QWidget *host = parentWidget();
    const int w = contentWidth(int(Responsive::screenSize(this).width()));
    // Set only when it differs, so the steps of a running growth do not force a new layout of the
    // content each time.
    if (_content && _content->width() != w)
        _content->setFixedWidth(w);
    setFixedSize(w, qMax(_height, kHandleArea));
    // In a host of 1200 × 800, a bar 600 wide and 78 high goes to x 300, y 722.
    if (host)
        move((host->width() - w) / 2, host->height() - height());
    // Keeps the bar above its siblings, whatever order they were created in.
    raise();
}

bool AyahsAudioWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched != parentWidget()) {
        // The cast is made before the type is known, but the pointer is used only in the cases
        // that are mouse events.
        auto *m = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (m->button() == Qt::LeftButton)
                _lastDragY = m->globalPosition().y();
            break;
        case QEvent::MouseMove:
            if (_lastDragY) {
                // Global coordinates are used because the bar itself grows and moves during a
                // drag, which would shift a local y under a still pointer.
                const double delta = m->globalPosition().y() - *_lastDragY;
                _lastDragY = m->globalPosition().y();
                onDragUpdate(delta == 0 ? std::nullopt : std::optional<double>(delta));
            }
            break;
        case QEvent::MouseButtonRelease:
            _lastDragY.reset();
            break;
        default:
            break;
        }
    }
    // The event is not consumed, so a button still receives the press and release that the drag
    // logic has looked at.
    return QWidget::eventFilter(watched, event);
}

void AyahsAudioWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(0, 6, 0, 16); // square bottom edge below the view
    // A soft shadow cast upwards.
    for (int i = 0; i < 6; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 6 + i * 2));
        p.drawRoundedRect(panel.adjusted(0, -6 + i, 0, 0), 18, 18);
    }
    p.setBrush(_style.backgroundColor);
    p.drawRoundedRect(panel, 16, 16);
    // The grab handle.
    p.setBrush(Grey::s400);
    // The 40 × 4 handle spans y 11 to 15, inside the 18 high strip that takes the click.
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 11, 40, 4), 2, 2);
}

void AyahsAudioWidget::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    _lastDragY = e->globalPosition().y();
    // Cleared on each left press, so a press below the handle cannot inherit an earlier one.
    _handlePressY.reset();
    if (e->position().y() < kHandleArea)
        _handlePressY = e->globalPosition().y();
}

void AyahsAudioWidget::mouseMoveEvent(QMouseEvent *e) {
    // Empty unless a left press came first, so moves without one are ignored.
    if (!_lastDragY)
        return;
    const qreal y = e->globalPosition().y();
    const double delta = y - *_lastDragY;
    _lastDragY = y;
    onDragUpdate(delta == 0 ? std::nullopt : std::optional<double>(delta));
}

void AyahsAudioWidget::mouseReleaseEvent(QMouseEvent *e) {
    _lastDragY.reset();
    // A click on the handle, not a drag, opens or closes the bar: a mouse
    // need not drag it.
    const std::optional<qreal> pressed = std::exchange(_handlePressY, std::nullopt);
    // The pointer may travel less than 4 in total and must be let go on the handle: pressed at
    // 700, a release at 702 toggles the bar and one at 705 does not. Taking the stored press out
    // above means one press toggles at most once.
    if (pressed && e->button() == Qt::LeftButton && std::abs(e->globalPosition().y() - *pressed) < 4 &&
        e->position().y() < kHandleArea)
        _quran->state.isPlayExpanded.set(!_quran->state.isPlayExpanded.value());
}

} // namespace surafolio

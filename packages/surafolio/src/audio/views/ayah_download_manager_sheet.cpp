/*
 * Shows the surahs as a list of rows with their count of downloaded ayahs, lets the user start,
 * stop or delete a surah's download, and opens that list as a bottom sheet. AudioCtrl holds the
 * shared state: when it announces the ayah channel, a row recounts its ayahs and hands the result
 * to its badge, bar and button. The button also watches the running download itself, so it can
 * turn to stop or lock without waiting for the row. Download and delete taps leave through the two
 * callbacks given to the sheet, while stop goes straight to the controller.
 * installAyahDownloadSheet() ties the opening coroutine to AudioCtrl through its opener hook.
 */
#include "audio/views/ayah_download_manager_sheet.h"

#include "core/widgets/key_tap.h"

#include "audio/audio_ctrl.h"
#include "audio/views/ayah_change_reader.h"
#include "audio/views/recitation_modal.h"
#include "core/utils/host_language.h"
#include "core/utils/number_utils.h"
#include "core/utils/toast_utils.h"
#include "core/widgets/package_fonts.h"
#include "core/widgets/small_widgets.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include <QApplication>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAyahDownloadSheet, "AyahDownloadManagerSheet")

namespace surafolio {

namespace {
// The controller's updated signal carries a channel name; rows rebuild for this one and ignore the
// rest, so the text must match what the controller sends.
const QString kAyahChannel = QStringLiteral("ayahDownloadManager");

// The number in the digits of the interface language.
QString localDigits(int n) {
    if (!HostLanguage::isArabic())
        return QString::number(n);
    return ConvertArabicToEnglishNumbersExtension::convertEnglishNumbersToArabic(QString::number(n));
}

QLabel *label(const QString &text, const TextLook &look, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    // Font and colour go through the font and palette, with WindowText being the role a QLabel
    // draws its text in.
    l->setFont(look.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, look.color);
    l->setPalette(pal);
    return l;
}

// The number badge: the ornament tinted, a circle and the number.
class SurahBadge : public QWidget {
  public:
    SurahBadge(int surah, const AyahDownloadManagerStyle &style, QWidget *parent)
        : QWidget(parent), _surah(surah), _style(style) {
        setFixedSize(50, 50);
    }
    // Written by the row's rebuild(), which must call update() afterwards because a plain field
    // triggers no repaint.
    bool complete = false;

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ornament: an eight-pointed star of two squares.
        const QPointF c = QRectF(rect()).center();
        QPainterPath star;
        for (int turn = 0; turn < 2; ++turn) {
            QPolygonF sq;
            for (int i = 0; i < 4; ++i) {
                // Turn 0 puts the corners at 45, 135, 225 and 315 degrees, an upright square; turn
                // 1 adds 45 degrees and gives a diamond. The first corner of turn 0 lies about 17
                // right and 17 below the centre, that of turn 1 at 24 straight below.
                const double a = (turn * 45 + i * 90 + 45) * M_PI / 180;
                sq << c + QPointF(24 * std::cos(a), 24 * std::sin(a));
            }
            star.addPolygon(sq);
            star.closeSubpath();
        }
        // Both squares run the same way round, so the winding rule fills their overlap; the
        // default odd-even rule would leave a hole in the middle.
        star.setFillRule(Qt::WindingFill);
        p.fillPath(star.simplified(), _style.surahNumberOrnamentColor);
        p.setPen(Qt::NoPen);
        p.setBrush(complete ? _style.avatarCompletedColor : withAlpha(_style.avatarUnCompletedColor, 0.4));
        p.drawEllipse(c, 18, 18);
        TextLook look = _style.avatarTextStyle;
        // The style's own size is overridden so that the number suits the fixed circle, 36 pixels
        // across.
        look.size = 14;
        p.setFont(look.font());
        p.setPen(look.color);
        p.drawText(QRectF(c.x() - 18, c.y() - 18, 36, 36), Qt::AlignCenter, localDigits(_surah));
    }

  private:
    int _surah;
    // A reference, not a copy: the style passed in must outlive the badge, which reads it at every
    // paint.
    const AyahDownloadManagerStyle &_style;
};

QString sheetTitle(const AyahDownloadManagerStyle &style) {
    return HostLanguage::pick(style.titleText, QStringLiteral("Surah downloads for recitation"));
}

// The sheet's title block: handle, title and (as a bottom sheet) the reciter.
QWidget *headerBuild(const AyahDownloadManagerStyle &style, const AyahAudioStyle &audioStyle, bool isDark,
                     QWidget *parent) {
    // The picker in this block receives the same download style as the sheet. The title's object
    // name matters too, because the sheet looks the label up by it when the language changes.
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(16, 0, 16, 0);
    col->setSpacing(0);
    col->addSpacing(8);
    auto *handle = new QWidget(w);
    handle->setFixedSize(48, 5);
    handle->setAttribute(Qt::WA_StyledBackground);
    // The radius is capped at half the handle's height of 5, which already gives fully round ends:
    // a style value of 8 becomes 2.5, a value of 1 stays 1.
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                              .arg(style.handleColor.name(QColor::HexArgb))
                              .arg(qMin<qreal>(style.handleBorderRadius, 2.5)));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    QLabel *title = label(sheetTitle(style), style.titleTextStyle, w);
    title->setObjectName(QStringLiteral("downloadManagerTitle"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addWidget(new AyahChangeReader(audioStyle, style, isDark, w), 0, Qt::AlignHCenter);
    return w;
}
} // namespace

// ---------------------------------------------------------------- bar

ProgressIndicatorWidget::ProgressIndicatorWidget(const AyahDownloadManagerStyle &style, QWidget *parent)
    : QWidget(parent), _style(style) {
    _fill.setDuration(1000);
    _fill.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the fraction to draw, so _shown is what is on screen while
    // _target is where the bar is heading.
    connect(&_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shown = v.toReal();
        update();
    });
}

// Moves the bar to a fraction, clamped to 0 to 1. The run starts from what is shown now, not from
// the old target: a bar at 0.2 on its way to 0.5 that is told 0.8 glides from 0.2 to 0.8 without a
// jump.
void ProgressIndicatorWidget::setProgress(qreal progress) {
    progress = qBound<qreal>(0, progress, 1);
    // Nothing to do only when the bar already rests at this value. The same value given during a
    // run starts a new run from the current position.
    if (progress == _target && _fill.state() != QAbstractAnimation::Running && _shown == _target)
        return;
    _target = progress;
    _fill.stop();
    _fill.setStartValue(_shown);
    _fill.setEndValue(_target);
    _fill.start();
}

void ProgressIndicatorWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath clip;
    clip.addRoundedRect(r, _style.progressBarRadius, _style.progressBarRadius);
    // The clip keeps the straight edges of both fills inside the rounded corners.
    p.setClipPath(clip);
    p.fillRect(r, _style.progressBackgroundColor);
    // Fills in the reading direction.
    const qreal w = r.width() * _shown;
    // At width 300 and a shown fraction of 0.25 the fill is 75 wide: it covers 0 to 75
    // left-to-right and 225 to 300 right-to-left.
    const QRectF fill = layoutDirection() == Qt::RightToLeft ? QRectF(r.right() - w, r.top(), w, r.height())
                                                             : QRectF(r.left(), r.top(), w, r.height());
    p.fillRect(fill, withAlpha(_style.progressColor, 0.25));
}

QString DownloadedTextWidget::text(int count, int total) {
    if (!HostLanguage::isArabic())
        return QStringLiteral("%1/%2 ayahs downloaded").arg(count).arg(total);
    // The sentence is completed with ordinary digits first and then converted as a whole, so count
    // and total change in one pass.
    return ConvertArabicToEnglishNumbersExtension::convertEnglishNumbersToArabic(
        QStringLiteral("تم تحميل %1/%2 آية").arg(count).arg(total));
}

// ---------------------------------------------------------------- button

DownloadedAndDeleteWidget::DownloadedAndDeleteWidget(int surahNumber, const AyahDownloadManagerStyle &style,
                                                     AudioCtrl &audio, SurahAction download,
                                                     SurahAction remove, QWidget *parent)
    : QWidget(parent), _surah(surahNumber), _style(style), _audio(&audio), _download(std::move(download)),
      _remove(std::move(remove)) {
    setCursor(Qt::PointingHandCursor);
    // Keyboard and mouse both end in tap(), which holds the checks for both.
    installKeyTap(this, [this] { tap(); });
    // The stop state depends on two values, whether a download runs and for which surah, so a
    // change of either one must rebuild the button.
    connect(&audio.state.isDownloading, &ObservableBase::changed, this, &DownloadedAndDeleteWidget::rebuild);
    connect(&audio.state.downloadingAyahSurahNumber, &ObservableBase::changed, this,
            &DownloadedAndDeleteWidget::rebuild);
    rebuild();
}

void DownloadedAndDeleteWidget::setComplete(bool complete) {
    _complete = complete;
    rebuild();
}

// Chooses what the button offers. Stop wins over the complete flag for the surah being downloaded;
// the other buttons keep delete or download but are disabled until the run ends. With surah 2
// downloading, its button says stop and that of surah 3 is locked.
void DownloadedAndDeleteWidget::rebuild() {
    if (!_audio)
        return;
    const SurahState &s = _audio->state;
    const bool downloading = s.isDownloading.value();
    if (downloading && s.downloadingAyahSurahNumber.value() == _surah) {
        _kind = Kind::stop;
        setEnabled(true);
        setAccessibleName(QStringLiteral("stop"));
    } else {
        _kind = _complete ? Kind::remove : Kind::download;
        setEnabled(!downloading);
        setAccessibleName(_complete ? QStringLiteral("delete") : QStringLiteral("download"));
    }
    // The stop button is larger than the other two, so the fixed size has to be set again after
    // _kind changes.
    setFixedSize(sizeHint());
    update();
}

QSize DownloadedAndDeleteWidget::sizeHint() const {
    return _kind == Kind::stop ? QSize(64, 40) : QSize(50, 30);
}

void DownloadedAndDeleteWidget::tap() {
    // Repeats the enabled test here so that no route into tap() can act on a locked button, and
    // the controller may be gone by now.
    if (!isEnabled() || !_audio)
        return;
    switch (_kind) {
    case Kind::stop:
        // The batch checks the request before its next file.
        _audio->state.cancelRequested.set(true);
        _audio->cancelDownload();
        break;
    case Kind::remove:
        // An empty callback makes the tap do nothing.
        if (_remove)
            _remove(_surah);
        break;
    case Kind::download:
        if (_download)
            _download(_surah);
        break;
    }
}

void DownloadedAndDeleteWidget::mouseReleaseEvent(QMouseEvent *e) {
    // A release after the pointer has slid off the button does not count, so the user can back out
    // of a press.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

void DownloadedAndDeleteWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _kind == Kind::stop     ? _style.stopButtonBackgroundColor
                  : _kind == Kind::remove ? _style.deleteButtonColor
                                          : _style.downloadButtonColor;
    QColor fg = _kind == Kind::stop ? _style.stopIconColor : _style.iconColor;
    // The grey pair replaces whatever colours the kind chose, while the icon still shows the kind.
    if (!isEnabled()) {
        fill = withAlpha(palette().color(QPalette::WindowText), 0.12);
        fg = withAlpha(palette().color(QPalette::WindowText), 0.38);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Half the height gives pill ends: 15 for the usual height of 30, 20 for the stop button's 40.
    const qreal radius = height() / 2.0;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const AudioIcon icon = _kind == Kind::stop     ? _style.stopIcon
                           : _kind == Kind::remove ? _style.deleteIcon
                                                   : _style.downloadIcon;
    const qreal s = 22;
    paintAudioIcon(p, icon, QRectF((width() - s) / 2, (height() - s) / 2, s, s), fg);
}

// ---------------------------------------------------------------- row

SurahDownloadRow::SurahDownloadRow(const SurahModel &surah, const AyahDownloadManagerStyle &style,
                                   AudioCtrl &audio, SurahAction download, SurahAction remove,
                                   QWidget *parent)
    : QWidget(parent), _surah(surah.surahNumber), _arabicName(surah.arabicName),
      _englishName(surah.englishName), _style(style), _audio(&audio) {
    // These numbers serve later as indexes into the controller's download marks.
    for (const AyahModel &a : surah.ayahs)
        _ayahs << a.ayahUQNumber;
    setMinimumHeight(int(style.progressBarHeight));
    _bar = new ProgressIndicatorWidget(style, this);
    // The bar stays out of the layout and lies beneath the row's contents as their background;
    // resizeEvent() gives it its size.
    _bar->lower();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(style.tileHorizontalPadding), int(style.tileVerticalPadding),
                            int(style.tileHorizontalPadding), int(style.tileVerticalPadding));
    row->setSpacing(12);
    _badge = new SurahBadge(_surah, style, this);
    row->addWidget(_badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    _name = new SurahNameLabel(this);
    _name->setObjectName(QStringLiteral("surahName"));
    showName();
    titles->addWidget(_name);
    _countLabel = label(QString(), style.countTextStyle, this);
    _countLabel->setObjectName(QStringLiteral("surahDownloadCount"));
    titles->addWidget(_countLabel);
    TextLook failed = style.countTextStyle;
    failed.color = style.failureColor;
    _failure = label(QString(), failed, this);
    _failure->setObjectName(QStringLiteral("surahDownloadFailure"));
    _failure->setWordWrap(true);
    _failure->hide();
    titles->addWidget(_failure);
    row->addLayout(titles, 1);
    _button =
        new DownloadedAndDeleteWidget(_surah, style, audio, std::move(download), std::move(remove), this);
    row->addWidget(_button);
    // The signal has no surah number, so an announcement on this channel makes every row recount.
    connect(&audio, &SurafolioController::updated, this, [this](const QString &channel) {
        if (channel == kAyahChannel)
            rebuild();
    });
    // Comes last because rebuild() writes to the labels, badge, bar and button made above.
    rebuild();
}

// Runs at construction and again when the language changes, so both branches set text, font and
// alignment; one left out would keep its value from the other language. AlignAbsolute stops Qt
// from mirroring left and right in a right-to-left row.
void SurahDownloadRow::showName() {
    QPalette pal = _name->palette();
    pal.setColor(QPalette::WindowText, _style.surahNameStyle.color);
    _name->setPalette(pal);
    if (HostLanguage::isArabic() || _englishName.isEmpty()) {
        // The surah-name font draws the name from the number's Latin digits.
        _name->setText(PackageFonts::surahNameText(_surah, _arabicName));
        _name->setFont(PackageFonts::surahNameFont(_style.surahNameStyle.size));
        // Digits are left-to-right text: the label would set them at its left
        // edge, away from the surah's badge, in an Arabic row.
        _name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                            (HostLanguage::isArabic() ? Qt::AlignRight : Qt::AlignLeft));
    } else {
        _name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | Qt::AlignLeft);
        // That font holds the Arabic names only: in English the transliteration.
        TextLook look = _style.countTextStyle;
        look.size = 17;
        look.weight = 700;
        _name->setText(_englishName);
        _name->setFont(look.font());
    }
}

QString SurahDownloadRow::countText() const {
    return DownloadedTextWidget::text(_count, _total);
}

QString SurahDownloadRow::failureText() const {
    // Asks isHidden() rather than isVisible(): the label also counts as not visible while the row
    // or sheet is off screen, although it has a message.
    return _failure->isHidden() ? QString() : _failure->text();
}

// Recounts from the controller's marks instead of adding to an old count, so repeated calls give
// the same result. With 3 of 7 ayahs marked, the label shows 3 and 7 and the bar heads for about
// 0.43.
void SurahDownloadRow::rebuild() {
    if (!_audio)
        return;
    const QVector<bool> &marks = _audio->state.ayahsDownloadStatus;
    _total = int(_ayahs.size());
    _count = 0;
    for (int uq : std::as_const(_ayahs))
        if (uq >= 1 && uq < marks.size() && marks.at(uq))
            ++_count;
    _countLabel->setText(countText());
    const bool running =
        _audio->state.isDownloading.value() && _audio->state.downloadingAyahSurahNumber.value() == _surah;
    // A failure is shown only for a surah that is neither downloading nor complete, so an old
    // message vanishes once a new attempt starts.
    const QString failure = running || isComplete() ? QString() : _audio->batchFailure(_surah);
    _failure->setText(failure);
    _failure->setVisible(!failure.isEmpty());
    // SurahBadge is known only in this source file; the cast holds because the constructor puts no
    // other type there.
    static_cast<SurahBadge *>(_badge)->complete = isComplete();
    _badge->update();
    // A surah without ayahs gets an empty bar instead of a division by zero.
    _bar->setProgress(_total > 0 ? qreal(_count) / _total : 0.0);
    _button->setComplete(isComplete());
}

void SurahDownloadRow::resizeEvent(QResizeEvent *) {
    _bar->setGeometry(rect());
}

void SurahDownloadRow::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The counts do not depend on the language, so the texts are renewed without a recount; the
    // badge picks its digits when it paints.
    if (e->type() == QEvent::LanguageChange) {
        _countLabel->setText(countText());
        showName();
        _badge->update();
    }
}

// ---------------------------------------------------------------- sheet

AyahDownloadManagerSheet::AyahDownloadManagerSheet(SurahAction download, SurahAction remove, int surahToShow,
                                                   const AyahDownloadManagerStyle &style, bool isDark,
                                                   const AyahAudioStyle &audioStyle, bool hideHeader,
                                                   AudioCtrl &audio, QWidget *parent)
    : QWidget(parent), _style(style), _surahToShow(surahToShow) {
    // Children inherit this direction, and the progress bars read it to decide which side they
    // fill from.
    setLayoutDirection(HostLanguage::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!hideHeader) {
        _header = headerBuild(_style, audioStyle, isDark, this);
        col->addWidget(_header);
        col->addSpacing(12);
    }
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollBar(_scroll, withAlpha(style.countTextStyle.color, 0.5));
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(8, 0, 8, 8);
    list->setSpacing(0);
    // The rows are made once, from the surahs loaded at this moment; nothing here adds rows later.
    // A divider goes before every row but the first, so three surahs get two dividers.
    for (const SurahModel &surah : QuranCtrl::instance().surahs) {
        if (!_rows.isEmpty()) {
            auto *divider = new QWidget(body);
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setStyleSheet(
                QStringLiteral("background:%1;").arg(_style.dividerColor.name(QColor::HexArgb)));
            list->addWidget(divider);
        }
        auto *row = new SurahDownloadRow(surah, _style, audio, download, remove, body);
        _rows << row;
        list->addWidget(row);
    }
    list->addStretch();
    _scroll->setWidget(body);
    _scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), because QScrollArea turns the widget's automatic background
    // fill on there and would hide the panel's colour.
    body->setAutoFillBackground(false);
    col->addWidget(_scroll, 1);
}

void AyahDownloadManagerSheet::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::LanguageChange)
        return;
    // The rows renew their own texts; the sheet handles just the direction and, if it has a
    // header, the title.
    setLayoutDirection(HostLanguage::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    if (!_header)
        return;
    if (auto *title = _header->findChild<QLabel *>(QStringLiteral("downloadManagerTitle")))
        title->setText(sheetTitle(_style));
}

// Returns null for a surah that has no row, which callers must check.
SurahDownloadRow *AyahDownloadManagerSheet::row(int surahNumber) const {
    for (SurahDownloadRow *r : _rows)
        if (r->surahNumber() == surahNumber)
            return r;
    return nullptr;
}

void AyahDownloadManagerSheet::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (_scrolled)
        return;
    // Scrolls on the first show only, so a sheet that is hidden and shown again keeps the place
    // the user scrolled to.
    _scrolled = true;
    // After the first layout: the rows have their places then.
    QPointer<AyahDownloadManagerSheet> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->bringIntoView();
    });
}

void AyahDownloadManagerSheet::bringIntoView() {
    SurahDownloadRow *target = row(_surahToShow);
    if (!target)
        return;
    QScrollBar *bar = _scroll->verticalScrollBar();
    // Places the row a fifth of the viewport below its top, so some earlier rows stay in sight. A
    // row at 1000 in a viewport 500 high gives 900; a row at 50 gives -50, which is raised to the
    // bar's minimum.
    const int wanted =
        qBound(bar->minimum(), target->y() - int(0.2 * _scroll->viewport()->height()), bar->maximum());
    auto *anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(400);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(wanted);
    // The animation deletes itself at its end, or goes with the sheet, its parent, if that is
    // destroyed first.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------- opening

namespace {
// The sheet's panel with rounded top corners.
class SheetPanel : public QWidget {
  public:
    SheetPanel(QColor background, QWidget *parent = nullptr) : QWidget(parent), _background(background) {}

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape reaches 16 pixels below the widget, so its rounded bottom corners are cut off
        // and the panel meets the window's edge squarely.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 16), 16, 16);
        p.fillPath(path, _background);
    }

  private:
    QColor _background;
};
} // namespace

QCoro::Task<void> showAyahDownloadBottomSheet(QWidget *context, AyahAudioStyle audioStyle, int surahNumber,
                                              bool isDark, AyahDownloadManagerStyle style) {
    // The coroutine can be suspended while the caller's widget is destroyed, hence the guarded
    // pointer. The styles are taken by value for the same reason: they must last across the waits.
    QPointer<QWidget> guard(context);
    // Tries the caller's window if visible, then the active window, then the first visible
    // top-level window with a size; null if none fits.
    auto resolve = [&guard]() -> QWidget * {
        if (guard && guard->window() && guard->window()->isVisible())
            return guard->window();
        if (QWidget *active = QApplication::activeWindow())
            return active;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->size().isEmpty())
                return top;
        return nullptr;
    };
    QWidget *host = resolve();
    if (!host) {
        // One short wait and a second try help when a window is just appearing; after that the
        // user gets a toast instead of a sheet.
        co_await QCoro::sleepFor(std::chrono::milliseconds(16));
        host = resolve();
    }
    if (!host) {
        qCWarning(lcAyahDownloadSheet) << "No valid context found for bottom sheet. Skipping display.";
        ToastUtils::instance().showToast(guard, QStringLiteral("تعذّر فتح مدير تنزيل الآيات الآن"));
        co_return;
    }
    qCDebug(lcAyahDownloadSheet) << "AyahDownloadManagerStyle source=passed";
    AudioCtrl &audio = AudioCtrl::instance();
    QPointer<AudioCtrl> ctrl(&audio);
    auto *panel = new SheetPanel(style.backgroundColor);
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *modal = new RecitationModal(host, RecitationModal::Placement::bottom, panel);
    // The modal is made before the sheet because the download callback hands it on as its context;
    // the guarded pointer turns null if the modal is gone by then.
    QPointer<QWidget> sheetContext(modal);
    auto *sheet = new AyahDownloadManagerSheet(
        [ctrl, sheetContext](int surah) {
            // A new download is refused while another one runs; deleting has no such test here.
            if (ctrl && !ctrl->state.isDownloading.value())
                ctrl->startDownloadAyahSurah(surah, sheetContext);
        },
        [ctrl](int surah) {
            if (ctrl)
                ctrl->deleteAyahSurahDownloads(surah);
        },
        surahNumber, style, isDark, audioStyle, false, audio, panel);
    lay->addWidget(sheet);
    // Evaluated from the window's size: 1000 by 800 gives a panel of 720 by 640, and 400 by 700
    // gives 400 by 560.
    modal->panelSize = [](QSize window) {
        return QSize(qMin(window.width(), 720), int(window.height() * 0.8));
    };
    co_await modal->exec();
}

StyleContext downloadStyleContext(const QWidget *context) {
    StyleContext ctx = StyleContext::of(context);
    // Changes the primary colour in this copy only; the opener below builds the audio style from
    // the unadjusted context.
    ctx.primary = readableOn(ctx.primary, Qt::white, 3.0);
    return ctx;
}

void installAyahDownloadSheet() {
    // An opener that is already set stays, so repeated calls change nothing.
    if (AudioCtrl::downloadSheetOpener)
        return;
    AudioCtrl::downloadSheetOpener = [](QWidget *context, int surah) -> QCoro::Task<void> {
        // Dark means a window colour in the lower half of the 0 to 255 lightness range, for
        // example 32; without a context the light look is used.
        const bool dark = context && context->palette().color(QPalette::Window).lightness() < 128;
        const StyleContext ctx = StyleContext::of(context);
        AyahDownloadManagerStyle style =
            AyahDownloadManagerStyle::defaults(downloadStyleContext(context), dark);
        // A style from the theme holder replaces the defaults as a whole; its fields are not
        // merged with them.
        if (auto *holder = AyahDownloadManagerTheme::of(context); holder && holder->style())
            style = *holder->style();
        co_await showAyahDownloadBottomSheet(context, AyahAudioStyle::defaults(ctx, dark), surah, dark,
                                             style);
    };
}

} // namespace surafolio

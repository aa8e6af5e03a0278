/*
 * Shows the current reciter's name as a clickable title and opens a modal picker with two pages,
 * one for choosing a reader and one for managing downloads. A tapped row goes straight to
 * AudioCtrl, not to the title. The title reads its name from the controller's ayahReaderIndex and
 * refreshes when the reader channel fires or the language changes, so the picker and the title are
 * joined only through the controller.
 */
#include "audio/views/ayah_change_reader.h"

#include "core/widgets/key_tap.h"

#include "audio/audio_ctrl.h"
#include "audio/views/ayah_download_manager_sheet.h"
#include "audio/views/recitation_modal.h"
#include "core/utils/host_language.h"
#include "core/widgets/small_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace surafolio {

namespace {
// Has to equal the channel name sent with the controller's updated signal, or the title keeps
// showing the old name.
const QString kReaderChannel = QStringLiteral("change_ayah_reader");

QWidget *divider(QColor colour, QWidget *parent) {
    auto *d = new QWidget(parent);
    d->setFixedHeight(1);
    d->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha in the colour's text. The default form drops it, and the faint line
    // would turn solid.
    d->setStyleSheet(QStringLiteral("background:%1;").arg(colour.name(QColor::HexArgb)));
    return d;
}

// The down arrow beside the reciter's name.
class ArrowIcon : public QWidget {
  public:
    ArrowIcon(QColor color, int size, QWidget *parent) : QWidget(parent), _color(color) {
        setFixedSize(size, size);
        setAccessibleName(QStringLiteral("Change Reader"));
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintAudioIcon(p, AudioIcon::ArrowDown, rect(), _color);
    }

  private:
    QColor _color;
};
} // namespace

// ---------------------------------------------------------------- indicator

SelectionIndicator::SelectionIndicator(bool selected, QColor color, QWidget *parent)
    : QWidget(parent), _selected(selected), _color(color) {
    setFixedSize(20, 20);
}

void SelectionIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color, 2));
    // A pen 2 wide reaches 1 to each side of its path, so the inset of 1 keeps the ring whole
    // inside the 20 × 20 box.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (_selected)
        paintAudioIcon(p, AudioIcon::Check, QRectF(3, 3, 14, 14), _color);
}

// ---------------------------------------------------------------- list

ReaderRow::ReaderRow(int index, const QString &name, bool selected, QColor tint, QColor nameColor,
                     qreal fontSize, QColor indicatorColor, QWidget *parent)
    : QWidget(parent), _index(index), _tint(tint) {
    setMinimumHeight(44);
    setCursor(Qt::PointingHandCursor);
    // Lets the row take the focus by Tab as well as by click; paintEvent() then shows it with the
    // stronger tint.
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    auto *title = new QLabel(name, this);
    title->setFont(cairoStyle(fontSize).font());
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, nameColor);
    title->setPalette(pal);
    row->addWidget(title, 1);
    _indicator = new SelectionIndicator(selected, indicatorColor, this);
    row->addWidget(_indicator);
    setAccessibleName(name);
}

void ReaderRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Pressed and focused look the same: 0.12 of the tint instead of 0.07.
    p.setBrush(withAlpha(_tint, _pressed || hasFocus() ? 0.12 : 0.07));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 8, 8);
}

void ReaderRow::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void ReaderRow::mouseReleaseEvent(QMouseEvent *e) {
    // The row reports a tap only if the press began on it and the release is still inside, and it
    // loses its pressed look either way.
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && rect().contains(e->position().toPoint()))
        emit tapped(_index);
}

ReaderListBuild::ReaderListBuild(int selectedIndex, QColor selectedTint, QColor otherTint, QColor nameColor,
                                 qreal fontSize, bool isDark, const AyahAudioStyle &style, AudioCtrl &audio,
                                 QWidget *parent)
    : QWidget(parent), _divider(isDark ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.08)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollBar(scroll, withAlpha(nameColor, 0.3));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(12, 6, 12, 6);
    col->setSpacing(0);
    // The rows' handlers keep a guarded pointer, so a tap after the controller is gone does
    // nothing.
    QPointer<AudioCtrl> ctrl(&audio);
    const QList<ReaderInfo> &table = ReadersConstants::ayahReaderInfo();
    for (int i = 0; i < table.size(); ++i) {
        const ReaderInfo &info = table.at(i);
        if (i > 0)
            col->addWidget(divider(_divider, body));
        // The selection compares the entry's own index, while the tap below passes its position i
        // in the table. Keep the two apart, as nothing here makes them equal.
        const bool selected = info.index == selectedIndex;
        auto *row = new ReaderRow(info.index, info.shownName(), selected, selected ? selectedTint : otherTint,
                                  nameColor, fontSize, style.dialogSelectedReaderColor, body);
        // The row's position in the table, with the row as the context.
        connect(row, &ReaderRow::tapped, this, [ctrl, row, i](int) {
            if (ctrl)
                ctrl->changeAyahReadersOnTap(row, i);
        });
        _rows << row;
        col->addWidget(row);
    }
    col->addStretch();
    // The scroll area takes ownership of body, which is why body was created without a parent.
    scroll->setWidget(body);
    // setWidget() turns on the background fill of its widget, so both fills are switched off after
    // it. Otherwise a plain rectangle would cover the dialog's own background.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

// ---------------------------------------------------------------- dialog

ReaderPickerDialog::ReaderPickerDialog(const AyahAudioStyle &style,
                                       std::optional<AyahDownloadManagerStyle> downloadStyle, bool isDark,
                                       AudioCtrl &audio, QWidget *parent)
    : QWidget(parent), _style(style) {
    // The picker follows the host's language, unlike the bar, which is laid out right to left
    // whatever the language.
    setLayoutDirection(HostLanguage::direction());
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *header =
        new HeaderDialogWidget(style.dialogHeaderTitle, style.dialogHeaderBackgroundGradient,
                               style.dialogHeaderTitleColor, style.dialogCloseIconColor, std::nullopt, this);
    connect(header, &HeaderDialogWidget::closeRequested, this, [this] {
        // The parent is looked up at the click, not at construction, because openPicker() creates
        // the dialog before the modal that receives it.
        if (QWidget *layer = parentWidget())
            layer->close();
    });
    col->addWidget(header);
    col->addWidget(divider(isDark ? withAlpha(Qt::white, 0.12) : withAlpha(Qt::black, 0.12), this));

    _tabs = new QTabBar(this);
    _tabs->addTab(style.readersTabText);
    _tabs->addTab(style.loadedSurahsTabText);
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    _tabs->setFont(style.tabLabelStyle.font());
    // Idle tabs carry a transparent border as thick as the selected one's, so labels do not shift
    // when the selection moves.
    _tabs->setStyleSheet(QStringLiteral("QTabBar::tab{background:transparent;color:%1;padding:10px 8px;"
                                        "border:none;border-bottom:2px solid transparent;}"
                                        "QTabBar::tab:selected{color:%2;border-bottom:2px solid %3;}")
                             .arg(style.tabUnselectedLabelColor.name(), style.tabLabelColor.name(),
                                  style.tabIndicatorColor.name()));
    col->addWidget(_tabs);

    _pages = new QStackedWidget(this);
    _list = new ReaderListBuild(audio.state.ayahReaderIndex.value(), style.dialogSelectedReaderColor,
                                style.dialogUnSelectedReaderColor, style.dialogReaderTextColor,
                                style.readerNameInItemFontSize, isDark, style, audio, _pages);
    _pages->addWidget(_list);
    // Without a style from the caller, the defaults are taken for the parent's context and the
    // light or dark theme.
    const AyahDownloadManagerStyle dm =
        downloadStyle ? *downloadStyle
                      : AyahDownloadManagerStyle::defaults(downloadStyleContext(parent), isDark);
    QPointer<AudioCtrl> ctrl(&audio);
    // Guarded as well, since the sheet's callback passes the dialog on to the controller and must
    // not hold a dangling pointer.
    QPointer<QWidget> self(this);
    _downloads = new AyahDownloadManagerSheet(
        [ctrl, self](int surah) {
            // While one download runs, a request for another surah is ignored, not queued.
            if (ctrl && !ctrl->state.isDownloading.value())
                ctrl->startDownloadAyahSurah(surah, self);
        },
        [ctrl](int surah) {
            if (ctrl)
                ctrl->deleteAyahSurahDownloads(surah);
        },
        audio.currentSurahNumber(), dm, isDark, style, true, audio, _pages);
    _pages->addWidget(_downloads);
    col->addWidget(_pages, 1);
    // The tab's number is used directly as the page's number, so tabs and pages must be added in
    // the same order: 0 is the readers, 1 the downloads.
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
}

void ReaderPickerDialog::showTab(int index) {
    // Going through the tab bar keeps both in step: its signal switches the page.
    _tabs->setCurrentIndex(index);
}

void ReaderPickerDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_style.dialogBackgroundColor);
    p.drawRoundedRect(QRectF(rect()), _style.dialogBorderRadius, _style.dialogBorderRadius);
}

// ---------------------------------------------------------------- title

AyahChangeReader::AyahChangeReader(const AyahAudioStyle &style,
                                   std::optional<AyahDownloadManagerStyle> downloadStyle, bool isDark,
                                   QWidget *parent)
    : QWidget(parent), _style(style), _downloadStyle(std::move(downloadStyle)), _isDark(isDark),
      _audio(&AudioCtrl::instance()) {
    setCursor(Qt::PointingHandCursor);
    installKeyTap(this, [this] { openPicker(); });
    // The title takes exactly its hint, so the clickable area ends at the name and the arrow and
    // does not fill the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    _name = new QLabel(this);
    _name->setFont(cairoStyle(style.currentReaderFontSize).font());
    QPalette pal = _name->palette();
    pal.setColor(QPalette::WindowText, style.currentReaderColor);
    _name->setPalette(pal);
    row->addWidget(_name);
    // The arrow follows the text size only between 16 and 20: a font size of 14 gives 16, and 24
    // gives 20.
    row->addWidget(new ArrowIcon(style.playIconColor,
                                 int(std::clamp<qreal>(style.currentReaderFontSize, 16, 20)), this));
    connect(_audio, &SurafolioController::updated, this, [this](const QString &channel) {
        if (channel == kReaderChannel)
            rebuild();
    });
    rebuild();
}

void AyahChangeReader::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The shown name can depend on the language, and text set by hand is not translated by itself.
    if (e->type() == QEvent::LanguageChange)
        rebuild();
}

QString AyahChangeReader::readerName() const {
    return _name->text();
}

void AyahChangeReader::rebuild() {
    if (!_audio)
        return;
    _name->setText(ReadersConstants::ayahReader(_audio->state.ayahReaderIndex.value()).shownName());
    // The names differ in length, so the widget is fitted again after each new text.
    adjustSize();
}

// A new dialog is made on each call, so its list marks the reader that is current at that moment.
// Returns null if the controller is gone.
RecitationModal *AyahChangeReader::openPicker() {
    if (!_audio)
        return nullptr;
    auto *dialog = new ReaderPickerDialog(_style, _downloadStyle, _isDark, *_audio, this);
    auto *modal = new RecitationModal(this, RecitationModal::Placement::centre, dialog);
    // Copied into the closure by value, so computing the panel's size does not reach back into
    // this title.
    const qreal maxW = _style.dialogWidth, maxH = _style.dialogHeight;
    modal->panelSize = [maxW, maxH](QSize window) {
        // Inset 24 from the edges, within the style's maximum size.
        const int w = int(qMin<qreal>(maxW > 0 ? maxW : window.width(), window.width() - 48));
        // A style size of 0 or less sets no maximum: the width then starts from the whole window
        // and the height from 70 % of it. A 400 × 800 window without style sizes gives min(400,
        // 352) = 352 by min(560, 752) = 560.
        const int h = int(qMin<qreal>(maxH > 0 ? maxH : window.height() * 0.7, window.height() - 48));
        return QSize(w, h);
    };
    modal->exec();
    return modal;
}

void AyahChangeReader::mouseReleaseEvent(QMouseEvent *e) {
    // Only a left release inside the title opens the picker; sliding off before letting go
    // cancels.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        openPicker();
}

} // namespace surafolio

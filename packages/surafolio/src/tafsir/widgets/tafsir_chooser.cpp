/*
 * Lets the reader choose the tafsir or translation to show, and download, update or delete the
 * items on offer. A button paints the chosen name and opens a modal panel, which builds one row
 * per controller item, groups the rows under headings and moves the keyboard between them. Rows
 * read their state from the shared controller, call it to act, and refresh when its updated signal
 * names one of two channels or the download progress changes. A choice goes from the row to the
 * controller, and once that is done the row's selected signal makes the panel emit finished, which
 * closes the modal.
 */
#include "tafsir/widgets/tafsir_chooser.h"

#include "audio/views/recitation_modal.h"
#include "core/utils/host_language.h"
#include "core/widgets/key_tap.h"
#include "core/widgets/package_fonts.h"
#include "core/widgets/small_widgets.h"
#include "tafsir/tafsir_ctrl.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace surafolio {

namespace {
QFont fontOf(const TextLook &look) {
    // Without a family the default font is used whole: the look's size and weight are dropped as
    // well.
    return look.family.isEmpty() ? QFont() : PackageFonts::font(look.family, look.size, look.weight);
}

void paintDownArrow(QPainter &p, const QRectF &box, const QColor &color) {
    QPen pen(color, box.width() / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = box.center();
    // In the button's 24 pixel box d is 4.8, so the arrow is 9.6 wide and 4.8 high, centred on the
    // box.
    const qreal d = box.width() / 5.0;
    p.drawPolyline(QPolygonF{{c.x() - d, c.y() - d / 2}, {c.x(), c.y() + d / 2}, {c.x() + d, c.y() - d / 2}});
}

void paintCloudDownload(QPainter &p, const QRectF &box, const QColor &color) {
    const qreal w = box.width();
    QPainterPath cloud;
    cloud.addEllipse(QRectF(box.left() + w * 0.08, box.top() + w * 0.38, w * 0.38, w * 0.32));
    cloud.addEllipse(QRectF(box.left() + w * 0.26, box.top() + w * 0.18, w * 0.46, w * 0.46));
    cloud.addEllipse(QRectF(box.left() + w * 0.54, box.top() + w * 0.36, w * 0.38, w * 0.34));
    cloud.addRect(QRectF(box.left() + w * 0.26, box.top() + w * 0.5, w * 0.48, w * 0.2));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // simplified() merges the overlapping ellipses and rectangle into one outline; under the
    // path's default odd-even fill the overlaps would otherwise show as holes.
    p.drawPath(cloud.simplified());
    QPen pen(Qt::white, w / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const qreal cx = box.center().x();
    p.drawLine(QPointF(cx, box.top() + w * 0.32), QPointF(cx, box.top() + w * 0.6));
    p.drawPolyline(QPolygonF{
        {cx - w * 0.1, box.top() + w * 0.5}, {cx, box.top() + w * 0.6}, {cx + w * 0.1, box.top() + w * 0.5}});
}

void paintDeleteForever(QPainter &p, const QRectF &box, const QColor &color) {
    const qreal w = box.width();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(box.left() + w * 0.2, box.top() + w * 0.16, w * 0.6, w * 0.1));
    p.drawRect(QRectF(box.left() + w * 0.4, box.top() + w * 0.08, w * 0.2, w * 0.1));
    QPainterPath body;
    body.addRoundedRect(QRectF(box.left() + w * 0.26, box.top() + w * 0.3, w * 0.48, w * 0.6), w * 0.06,
                        w * 0.06);
    p.drawPath(body);
    QPen cross(Qt::white, w / 14.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(cross);
    // The bin's body runs from 0.3 to 0.9 of the width, so 0.6 is its middle and the cross sits
    // centred on it.
    const QPointF c(box.center().x(), box.top() + w * 0.6);
    const qreal d = w * 0.1;
    p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
    p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
}

// A label whose text shrinks to fit its width rather than being cut.
class FitLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // The unshrunk font is kept apart from the one in use, so that each fit starts from full size
    // and the text can grow back when the label widens.
    void setBaseFont(const QFont &f) {
        m_base = f;
        fit();
    }
    void setFittedText(const QString &text) {
        if (text == this->text())
            return;
        setText(text);
        fit();
    }

  protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        fit();
    }

  private:
    // Takes one unit off the size until the text fits or the size is down to 6, where a long text
    // may still be cut. pixelSize() is -1 for a font set in points, so the loop works in whichever
    // unit the base font uses. A width under 10 counts as 10.
    void fit() {
        QFont f = m_base;
        const int avail = qMax(10, width());
        qreal size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
        while (size > 6 && QFontMetrics(f).horizontalAdvance(text()) > avail) {
            size -= 1;
            if (f.pixelSize() > 0)
                f.setPixelSize(int(size));
            else
                f.setPointSizeF(size);
        }
        setFont(f);
    }
    QFont m_base;
};
} // namespace

// --- the button -------------------------------------------------------------

ChangeTafsirDialog::ChangeTafsirDialog(TafsirCtrl &ctrl, TafsirStyle style, bool isDark, QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_style(std::move(style)), m_dark(isDark) {
    setObjectName(QStringLiteral("change_tafsir"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Change Tafsir"));
    setToolTip(HostLanguage::pick(QStringLiteral("تغيير التفسير"), QStringLiteral("Change tafsir")));
    setFixedHeight(36);
    installKeyTap(this, [this] { openChooser(true); });
    // A click also gives it the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    // The name is not cached: a repaint reads it afresh through shownName(), so these two channels
    // need no more than update().
    connect(&m_ctrl, &TafsirCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("actualTafsirContent") || channel == QLatin1String("tafsirs_menu_list"))
            update();
    });
}

QSize ChangeTafsirDialog::sizeHint() const {
    // 160 design units at the package's height-based scale.
    const qreal scale = window() ? qBound(0.8, window()->height() / 812.0, 1.4) : 1.0;
    return {int(160 * scale), 36};
}

QString ChangeTafsirDialog::shownName() const {
    const auto &items = m_ctrl.tafsirAndTranslationItems();
    // The radio value is an index into the controller's items. Out of range it gives an empty
    // name, and the button shows just its arrow.
    const int i = m_ctrl.radioValue();
    return i >= 0 && i < items.size() ? items[i].name : QString();
}

void ChangeTafsirDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF arrow =
        rtl ? QRectF(0, (height() - 24) / 2.0, 24, 24) : QRectF(width() - 24, (height() - 24) / 2.0, 24, 24);
    paintDownArrow(p, arrow, m_style.chooserArrowColor);
    const QFont f = fontOf(m_style.selectedTafsirNameStyle);
    p.setFont(f);
    p.setPen(m_style.selectedTafsirNameStyle.color);
    // The 30 kept free is the 24 pixel arrow plus a gap of 6. The name is elided to this same
    // width, so it cannot run under the arrow.
    const QRectF textBox = rtl ? QRectF(30, 0, width() - 30, height()) : QRectF(0, 0, width() - 30, height());
    const QString name = QFontMetrics(f).elidedText(shownName(), Qt::ElideRight, int(textBox.width()));
    // Aligned to the end of the row, next to the arrow.
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), name);
}

// The size function and the finished connection are in place before the modal runs. Its coroutine
// is started but not awaited here, so this method goes on to set the focus and return the panel to
// the caller.
TafsirChooserDialog *ChangeTafsirDialog::openChooser(bool byKey) {
    // Drawn inside the window, over a dimmed barrier, like the package's other pickers.
    auto *chooser = new TafsirChooserDialog(m_ctrl, m_style, m_dark);
    auto *modal = new RecitationModal(this, RecitationModal::Placement::centre, chooser);
    // Copied so that the size function holds its own style and does not reach back into this
    // button.
    const TafsirStyle style = m_style;
    modal->panelSize = [style](QSize window) {
        // With no maximum in the style, a window 700 wide gets 560 and one 400 wide gets 376,
        // which leaves 24 free.
        const int w =
            std::min({window.width() - 24, 560, int(style.dialogMaxWidth > 0 ? style.dialogMaxWidth : 560)});
        // With a maximum of 600 and a window 800 high the cap of 680 does not bite and the panel
        // is 600 high; with no maximum it takes 0.7 of the window, here 560.
        const int h =
            int(style.dialogMaxHeight > 0 ? std::min<qreal>(style.dialogMaxHeight, window.height() * 0.85)
                                          : window.height() * 0.7);
        return QSize(w, h);
    };
    // finished can arrive when the modal has already gone; the guarded pointer is then null and
    // the close is skipped.
    QPointer<RecitationModal> guard(modal);
    connect(chooser, &TafsirChooserDialog::finished, modal, [guard] {
        if (guard)
            guard->close();
    });
    // The pointer is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would sit in a temporary lambda that is gone once this
    // statement ends.
    [](QPointer<RecitationModal> modal) -> QCoro::Task<void> {
        if (modal)
            co_await modal->exec();
    }(guard);
    // The keyboard goes to the list, marked when a key opened it.
    if (byKey)
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
    chooser->focusCurrentRow(byKey ? Qt::TabFocusReason : Qt::OtherFocusReason);
    return chooser;
}

void ChangeTafsirDialog::mouseReleaseEvent(QMouseEvent *e) {
    // A press that is dragged off the button before release opens nothing.
    if (rect().contains(e->position().toPoint()))
        openChooser();
}

// --- one row ----------------------------------------------------------------

namespace {
// The row's leading control, drawn by its row.
class LeadButton : public QAbstractButton {
  public:
    explicit LeadButton(TafsirItemWidget *row) : QAbstractButton(row), m_row(row) {
        setObjectName(QStringLiteral("tafsir_item_lead"));
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture comes from the row's state, so whatever changes that state must also call
        // update() on this button, as refresh() and the spin timer do.
        m_row->paintLead(p, QRectF(rect()));
    }

  private:
    // Also the button's parent, which deletes it, so the pointer holds for as long as the button
    // lives.
    TafsirItemWidget *m_row;
};

// With fits set the result is a FitLabel, and the row later casts m_name and m_book to that type
// without a check, so those two must be made with true. A FitLabel takes its font through
// setBaseFont, as its next fit would overwrite one given to setFont.
QLabel *rowLine(const QFont &font, const QColor &color, QWidget *parent, bool fits) {
    QLabel *l = fits ? new FitLabel(parent) : new QLabel(parent);
    // The titles, versions and reasons may come from the host: text, never markup.
    l->setTextFormat(Qt::PlainText);
    if (fits)
        static_cast<FitLabel *>(l)->setBaseFont(font);
    else
        l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    // Clicks on the text fall through to the row, whose mouse handler does the choosing.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A line in the interface language's own direction (the chooser reads right to left).
void setOwnDirection(QLabel *l) {
    l->setLayoutDirection(HostLanguage::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute is needed because Qt mirrors left and right in a right-to-left widget:
    // AlignRight on an Arabic line would otherwise end up on the left.
    l->setAlignment(Qt::AlignVCenter | (HostLanguage::isArabic() ? Qt::AlignRight : Qt::AlignLeft) |
                    Qt::AlignAbsolute);
}
} // namespace

TafsirItemWidget::TafsirItemWidget(TafsirCtrl &ctrl, int index, int pageNumber, TafsirStyle style,
                                   QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_index(index), m_pageNumber(pageNumber), m_style(std::move(style)) {
    setObjectName(QStringLiteral("tafsir_item_%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_leadButton = new LeadButton(this);
    connect(m_leadButton, &QAbstractButton::clicked, this, &TafsirItemWidget::pressLead);
    installKeyTap(m_leadButton, [this] { pressLead(); });
    // The filter lets Up and Down walk the rows while the keyboard is on this button; m_update
    // gets the same one below.
    m_leadButton->installEventFilter(this);
    row->addWidget(m_leadButton, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QColor ink = readableOn(m_style.itemTitleStyle.color, m_style.dialogBackgroundColor);
    TextLook small = m_style.itemTitleStyle;
    small.size = 12;
    m_name = rowLine(fontOf(m_style.itemTitleStyle), ink, this, true);
    m_book = rowLine(fontOf(small), ink, this, true);
    for (QLabel *l : {m_name, m_book}) {
        // An explicit minimum overrides the label's own, which follows its text. The layout can
        // then make the label narrower than a long name, and FitLabel shrinks the font to match.
        l->setMinimumWidth(40);
        texts->addWidget(l);
    }
    alignLines();
    m_failure =
        rowLine(fontOf(small), readableOn(m_style.errorColor, m_style.dialogBackgroundColor), this, false);
    m_failure->setObjectName(QStringLiteral("tafsir_item_error"));
    m_note = rowLine(fontOf(small), ink, this, false);
    m_note->setObjectName(QStringLiteral("tafsir_item_note"));
    for (QLabel *l : {m_failure, m_note}) {
        l->setWordWrap(true);
        // Hidden until refresh() has a text for them; failureLine() and refresh() both read this
        // hidden flag.
        l->hide();
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    m_update = new QPushButton(this);
    m_update->setObjectName(QStringLiteral("tafsir_item_update"));
    m_update->installEventFilter(this);
    m_update->hide();
    connect(m_update, &QPushButton::clicked, this, [this] {
        if (m_ctrl.isDownloading() || m_ctrl.isDownloadStarting())
            return; // one download at a time
        // The index is set before the signal so that rows refreshing on it already know which one
        // is being fetched; the download itself starts last.
        m_ctrl.setDownloadIndex(m_index);
        emit m_ctrl.updated(QStringLiteral("tafsirs_menu_list"));
        m_ctrl.tafsirAndTranslationDownload(m_index);
    });
    installKeyTap(m_update, [this] { m_update->click(); });
    row->addWidget(m_update);
    // Return or Space on the row: the row's one action.
    installKeyTap(this, [this] { activate(); });
    m_spinTimer = new QTimer(this);
    // 12 degrees every 40 ms is 300 degrees a second, a full turn in 1.2 seconds.
    m_spinTimer->setInterval(40);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        m_spin = std::fmod(m_spin + 12, 360);
        m_leadButton->update();
    });
    connect(&m_ctrl, &TafsirCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("tafsirs_menu_list") || channel == QLatin1String("actualTafsirContent"))
            refresh();
    });
    // Each row listens to progress, not just the one being fetched, so refresh() runs often and
    // compares before it sets texts.
    connect(&m_ctrl, &TafsirCtrl::downloadProgressChanged, this, &TafsirItemWidget::refresh);
    // Must stay last: refresh() writes to the labels, both buttons and the timer made above.
    refresh();
}

QString TafsirItemWidget::titleLine() const {
    const auto &items = m_ctrl.tafsirAndTranslationItems();
    if (m_index < 0 || m_index >= items.size())
        return {};
    // The controller's source title wins over the item's own name when it has one.
    const QString title = m_ctrl.sourceTitle(m_index);
    return title.isEmpty() ? items[m_index].name : title;
}

QString TafsirItemWidget::bookNameLine() const {
    const auto &items = m_ctrl.tafsirAndTranslationItems();
    // A single space stands for nothing to show: an index out of range, a translation with no
    // known language, or a language that would repeat the title.
    if (m_index < 0 || m_index >= items.size())
        return QStringLiteral(" ");
    // The first 28 rows are the Arabic tafsirs.
    if (m_index < TafsirCatalogue::kTafsirRows)
        return items[m_index].bookName;
    // A translation named by its work says its language (unless the name is it).
    const QString language = TafsirCatalogue::languageName(items, m_index);
    return language.isEmpty() || language == titleLine() ? QStringLiteral(" ") : language;
}

QString TafsirItemWidget::failureLine() const {
    // isHidden() tells whether the label itself was hidden, so the reason can be read even before
    // the dialog is on screen, when isVisible() would be false.
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void TafsirItemWidget::refresh() {
    // Cached first because lead(), noteLine(), hasText() and the ring tests called below, and
    // later the painting, all read this copy.
    m_downloaded = m_ctrl.downloadedIndices().contains(m_index);
    static_cast<FitLabel *>(m_name)->setFittedText(titleLine());
    static_cast<FitLabel *>(m_book)->setFittedText(bookNameLine());
    setAccessibleName(titleLine());
    const bool fetching =
        m_index == m_ctrl.downloadIndex() && (m_ctrl.isDownloadStarting() || m_ctrl.isDownloading());
    // A row that is stored or being fetched shows no failure, so a retry takes the old message
    // away at once.
    const QString failure = m_downloaded || fetching ? QString() : m_ctrl.downloadFailure(m_index);
    // Acts when the text differs or when the label's hidden state does not match an empty text.
    // With no failure and the label already hidden both tests are false and nothing is touched.
    if (failure != m_failure->text() || failure.isEmpty() != m_failure->isHidden()) {
        m_failure->setText(failure);
        setOwnDirection(m_failure);
        m_failure->setVisible(!failure.isEmpty());
    }
    const QString note = noteLine();
    if (note != m_note->text() || note.isEmpty() != m_note->isHidden()) {
        m_note->setText(note);
        // The edition's publisher, source and version are quoted as the source
        // gives them (the host's checks of the interface's language pass them by).
        m_note->setProperty("kitData", !note.isEmpty());
        setOwnDirection(m_note);
        m_note->setVisible(!note.isEmpty());
    }
    const bool offer = m_downloaded && !m_ctrl.newerVersion(m_index).isEmpty();
    // Comes before the button is hidden, because Qt passes the focus of a widget being hidden to
    // the next one in the Tab chain.
    if (!offer && m_update->hasFocus())
        setFocus(Qt::OtherFocusReason); // the update is done: the keyboard goes to its row
    m_update->setVisible(offer);
    if (offer) {
        // Never disabled under the keyboard: a press during a download does nothing.
        m_update->setText(
            fetching ? HostLanguage::pick(QStringLiteral("يُحدَّث… %1٪"), QStringLiteral("Updating… %1%"))
                           .arg(m_ctrl.progressText())
                     : HostLanguage::pick(QStringLiteral("تحديث"), QStringLiteral("Update")));
    }
    switch (lead()) {
    case Lead::remove:
        m_leadButton->setAccessibleName(HostLanguage::pick(QStringLiteral("حذف"), QStringLiteral("Delete")));
        break;
    case Lead::download:
        m_leadButton->setAccessibleName(
            showsDownloadButton()
                ? HostLanguage::pick(QStringLiteral("تحميل"), QStringLiteral("Download"))
                : HostLanguage::pick(QStringLiteral("إيقاف التحميل"), QStringLiteral("Stop the download")));
        break;
    case Lead::circle:
    case Lead::none:
        m_leadButton->setAccessibleName(titleLine());
        break;
    }
    // The timer runs just while this row's start ring shows, so idle rows are not repainted 25
    // times a second.
    if (showsStartRing())
        m_spinTimer->start();
    else
        m_spinTimer->stop();
    // Needs the new m_downloaded, since the focus policies depend on lead().
    applyReach();
    update();
    // The lead button is a widget of its own and gets its own update for the state painted on it.
    m_leadButton->update();
}

void TafsirItemWidget::alignLines() {
    // At the list's start edge, whatever the direction of the name's own script.
    const Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    for (QLabel *l : {m_name, m_book})
        l->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | start);
}

void TafsirItemWidget::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The dialog sets its direction in retranslate(); rows inherit it and learn of the change
    // through this event. The alignment is absolute, so it has to be worked out again.
    if (e->type() == QEvent::LayoutDirectionChange)
        alignLines();
}

bool TafsirItemWidget::isSelected() const {
    return m_index == m_ctrl.radioValue();
}

bool TafsirItemWidget::hasText() const {
    // A stored row counts as having text even if the controller calls it unavailable, which keeps
    // it out of the unavailable group.
    return m_downloaded || !m_ctrl.isUnavailable(m_index);
}

QString TafsirItemWidget::noteLine() const {
    // Edition details are asked for just when the row is stored; without them the line is empty
    // and refresh() hides the label.
    const auto edition = m_downloaded ? m_ctrl.editionInfo(m_index) : std::nullopt;
    if (!edition)
        return {};
    // The source's terms: the publisher and the source named, the version given.
    const QString title = edition->title.simplified();
    // A title that merely repeats the row's own is left out: the line then reads "host — version
    // 3" instead of "title — host — version 3". A newer version adds a second line.
    QString line = title.isEmpty() || title == titleLine() ? edition->host
                                                           : title + QStringLiteral(" — ") + edition->host;
    line += HostLanguage::pick(QStringLiteral(" — الإصدار %1"), QStringLiteral(" — version %1"))
                .arg(edition->versionText());
    const QString newer = m_ctrl.newerVersion(m_index);
    if (!newer.isEmpty())
        line += QLatin1Char('\n') + HostLanguage::pick(QStringLiteral("يتوفر الإصدار %1 من المصدر"),
                                                       QStringLiteral("The source has version %1"))
                                        .arg(newer);
    return line;
}

// Painting, pressing, accessible names and focus policies all go by this one answer. The order of
// tests matters: availability counts only for a row not yet stored, and a stored row that may not
// be removed gets the circle.
TafsirItemWidget::Lead TafsirItemWidget::lead() const {
    if (!m_downloaded && m_ctrl.isUnavailable(m_index))
        return Lead::none;
    if (!m_downloaded)
        return Lead::download;
    return m_ctrl.getIsRemovableItem(m_index) ? Lead::remove : Lead::circle;
}

bool TafsirItemWidget::showsStartRing() const {
    // Covers the time from the press until the first progress arrives. Since m_downloaded rules it
    // out, updating a stored row keeps its normal control and reports progress in the update
    // button's text.
    return !m_downloaded && m_index == m_ctrl.downloadIndex() &&
           (m_ctrl.isDownloadStarting() || (m_ctrl.isDownloading() && m_ctrl.downloadProgress() == 0));
}

bool TafsirItemWidget::showsProgressRing() const {
    // Also true at progress 0, while the start ring still turns; paintLead() therefore asks for
    // progress above 0 before drawing this ring.
    return !m_downloaded && m_index == m_ctrl.downloadIndex() && m_ctrl.isDownloading();
}

bool TafsirItemWidget::showsDownloadButton() const {
    // Goes false for this row's own download, not for another's: other rows keep their cloud, and
    // pressLead() ignores it meanwhile.
    return !m_downloaded && !m_ctrl.isUnavailable(m_index) &&
           !(m_index == m_ctrl.downloadIndex() && (m_ctrl.isDownloadStarting() || m_ctrl.isDownloading()));
}

// The dialog calls this in pairs, switching the old row off before the new one on, so that a
// single row holds the Tab stops.
void TafsirItemWidget::setCurrent(bool current) {
    if (m_current == current)
        return;
    m_current = current;
    applyReach();
}

// Runs from both refresh() and setCurrent(), because the policies depend on the row's lead control
// as well as on whether the keyboard's place is here.
void TafsirItemWidget::applyReach() {
    // Only the keyboard's row and its controls are Tab stops; a click still
    // makes another row the keyboard's.
    setFocusPolicy(m_current ? Qt::StrongFocus : Qt::ClickFocus);
    // The delete and download control (which stops its download once it
    // runs) keeps its place in the Tab order while its download starts and
    // ends, so the keyboard stays on it; the circle is the row's own press.
    const Lead l = lead();
    const bool control = l == Lead::remove || l == Lead::download;
    if (!control && m_leadButton->hasFocus())
        setFocus(Qt::OtherFocusReason); // it turned into the circle: the keyboard goes to its row
    m_leadButton->setFocusPolicy(m_current && control ? Qt::TabFocus : Qt::NoFocus);
    m_leadButton->setEnabled(l != Lead::none);
    m_update->setFocusPolicy(m_current ? Qt::TabFocus : Qt::NoFocus);
}

void TafsirItemWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool sel = isSelected();
    // The selected row gets the stronger tint, 0.3 against 0.1.
    const QColor fill =
        withAlpha(sel ? m_style.selectionColor : m_style.itemBackgroundColor, sel ? 0.3 : 0.1);
    const QColor border = sel ? withAlpha(m_style.selectedBorderColor, 0.5) : m_style.borderColor;
    p.setPen(QPen(border, 1.2));
    p.setBrush(fill);
    // The inset of 0.6 is half the 1.2 pen, which is drawn centred on its path, so the border
    // stays inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 8, 8);
}

void TafsirItemWidget::paintLead(QPainter &p, const QRectF &lead) const {
    // A 22 pixel icon centred in the 32 pixel button leaves 5 on each side; the 24 pixel ring
    // below leaves 4.
    const QRectF icon(lead.center() - QPointF(11, 11), QSizeF(22, 22));
    switch (this->lead()) {
    case Lead::remove:
        paintDeleteForever(p, icon, m_style.itemIconColor);
        break;
    case Lead::circle: {
        p.setPen(QPen(m_style.selectedBorderColor, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(icon);
        if (isSelected()) {
            QPen check(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(check);
            const QPointF o = icon.center();
            p.drawPolyline(QPolygonF{o + QPointF(-5, 0), o + QPointF(-1.5, 4), o + QPointF(5.5, -4)});
        }
        break;
    }
    case Lead::download: {
        const QRectF ring(lead.center() - QPointF(12, 12), QSizeF(24, 24));
        // The rings are drawn solid so that they read on the row's tint.
        const QColor ringColor = withAlpha(m_style.selectionColor, 1.0);
        p.setBrush(Qt::NoBrush);
        if (showsStartRing()) {
            p.setPen(QPen(ringColor, 2, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree, anticlockwise when positive. The negative
            // start makes the three-quarter arc turn clockwise: at m_spin 12 it starts at -192.
            p.drawArc(ring, int(-m_spin * 16), 270 * 16);
        }
        if (showsProgressRing() && m_ctrl.downloadProgress() > 0) {
            p.setPen(QPen(ringColor, 2, Qt::SolidLine, Qt::RoundCap));
            const qreal f = std::clamp(m_ctrl.downloadProgress(), 0.0, 1.0);
            // Starts at twelve o'clock (90 degrees) and grows clockwise through the negative span:
            // progress 0.25 gives -1440, a quarter turn.
            p.drawArc(ring, 90 * 16, -int(f * 360 * 16));
        }
        if (showsDownloadButton())
            paintCloudDownload(p, icon, m_style.itemIconColor);
        break;
    }
    case Lead::none:
        break;
    }
}

void TafsirItemWidget::pressLead() {
    switch (lead()) {
    case Lead::remove:
        emit m_ctrl.updated(QStringLiteral("tafsirs_menu_list"));
        m_ctrl.deleteTafsirOrTranslation(m_index);
        break;
    case Lead::circle:
        pressRow();
        break;
    case Lead::download:
        // The cloud starts a download and the ring of a running one stops it. A press while this
        // row's download is still starting matches neither branch and does nothing.
        if (showsDownloadButton()) {
            if (m_ctrl.isDownloading() || m_ctrl.isDownloadStarting())
                return; // one download at a time; the other row keeps its button
            // Same order as in the update button: index, signal, download.
            m_ctrl.setDownloadIndex(m_index);
            emit m_ctrl.updated(QStringLiteral("tafsirs_menu_list"));
            m_ctrl.tafsirAndTranslationDownload(m_index);
        } else if (m_index == m_ctrl.downloadIndex() && m_ctrl.isDownloading()) {
            // The ring stands where the button was: pressing it stops the transfer.
            m_ctrl.cancelDownload();
        }
        break;
    case Lead::none:
        break;
    }
}

void TafsirItemWidget::pressRow() {
    // Asks the controller again instead of using the cached m_downloaded. A row without its text
    // cannot be chosen.
    if (!m_ctrl.downloadedIndices().contains(m_index))
        return;
    // The panel and its rows may be deleted while the controller works, so the row is checked
    // again before it signals. The controller is passed as a plain pointer and has to outlive the
    // wait.
    QPointer<TafsirItemWidget> self(this);
    [](QPointer<TafsirItemWidget> self, TafsirCtrl *ctrl, int index) -> QCoro::Task<void> {
        co_await ctrl->handleRadioValueChanged(index);
        // Sent after the change is complete; the dialog closes on it.
        if (self)
            emit self->selected();
    }(self, &m_ctrl, m_index);
}

// A row being fetched for the first time, or one that is unavailable, matches neither branch, so
// the key does nothing there.
void TafsirItemWidget::activate() {
    // Chooses a downloaded row, starts the download of one that can be
    // fetched; a running download is stopped only by its own control.
    if (m_downloaded)
        pressRow();
    else if (showsDownloadButton())
        pressLead();
}

void TafsirItemWidget::mouseReleaseEvent(QMouseEvent *e) {
    // Unlike a key on the row, a click does not start a download: pressRow() returns at once when
    // the text is not stored, and the lead button is there for that.
    if (rect().contains(e->position().toPoint()))
        pressRow();
}

namespace {
// Up (-1), Down (+1), or 0 for any other key.
int stepOf(const QKeyEvent *key) {
    // Arrow keys can carry the keypad modifier, which is ignored; with any other, such as
    // Ctrl+Down, the key is not a step.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return 0;
    return key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_Up ? -1 : 0;
}
} // namespace

void TafsirItemWidget::keyPressEvent(QKeyEvent *e) {
    // Other keys go to the base class, which leaves them unhandled, so that Escape travels up to
    // the dialog.
    if (const int delta = stepOf(e))
        emit step(delta);
    else
        QWidget::keyPressEvent(e);
}

bool TafsirItemWidget::eventFilter(QObject *watched, QEvent *event) {
    // The row's controls walk the rows as the row does.
    if (event->type() == QEvent::KeyPress)
        if (const int delta = stepOf(static_cast<QKeyEvent *>(event))) {
            emit step(delta);
            // Consumed here, as a Qt button would otherwise take the arrow itself and move the
            // focus along the Tab chain.
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

// --- the dialog -------------------------------------------------------------

TafsirChooserDialog::TafsirChooserDialog(TafsirCtrl &ctrl, TafsirStyle style, bool isDark, QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_style(std::move(style)) {
    Q_UNUSED(isDark);
    setObjectName(QStringLiteral("tafsir_chooser"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_style.dialogBackgroundColor);
    setPalette(pal);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    // Title strip with its close button at the start edge.
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("tafsir_chooser_header"));
    // Two stops are used and their positions ignored: the first two colours run from corner to
    // corner. HexArgb keeps their alpha, which plain name() would drop.
    const QColor top = m_style.dialogHeaderGradient.stops().value(0).second;
    const QColor bottom = m_style.dialogHeaderGradient.stops().value(1).second;
    header->setStyleSheet(
        QStringLiteral(
            "#tafsir_chooser_header{border-radius:12px;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
            "stop:0 %1,stop:1 %2);}")
            .arg(top.name(QColor::HexArgb), bottom.name(QColor::HexArgb)));
    header->setFixedHeight(45);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("tafsir_chooser_close"));
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // Tab reaches the button, but clicking it does not take the keyboard from the rows.
    close->setFocusPolicy(Qt::TabFocus);
    QFont closeFont = close->font();
    closeFont.setPixelSize(18);
    close->setFont(closeFont);
    QPalette closePal = close->palette();
    closePal.setColor(QPalette::ButtonText,
                      readableOn(m_style.dialogCloseIconColor, m_style.dialogBackgroundColor));
    close->setPalette(closePal);
    connect(close, &QToolButton::clicked, this, &TafsirChooserDialog::closeChooser);
    auto *title = new QLabel(header);
    m_title = title;
    title->setFont(fontOf(m_style.dialogTitleStyle));
    QPalette titlePal = title->palette();
    titlePal.setColor(QPalette::WindowText,
                      readableOn(m_style.dialogTitleColor, m_style.dialogBackgroundColor));
    title->setPalette(titlePal);
    title->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(close);
    headerRow->addWidget(title, 1);
    // An empty space as wide as the close button balances it, so the title is centred in the whole
    // strip.
    headerRow->addSpacing(close->sizeHint().width());
    outer->addWidget(header);
    outer->addSpacing(8);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the keyboard, not the scroll view around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // The headings are made once, hidden and not yet in the layout; arrange() places those whose
    // group has rows.
    for (int g = 0; g < groupCount; ++g) {
        auto *heading = new QLabel(content);
        heading->setObjectName(QStringLiteral("tafsir_heading"));
        heading->setAlignment(Qt::AlignCenter);
        heading->setFont(fontOf(m_style.headingTextStyle));
        heading->setAutoFillBackground(true);
        QPalette hp = heading->palette();
        hp.setColor(QPalette::Window, m_style.headingBackgroundColor);
        // The heading sits on the full primary fill: its text must read there.
        hp.setColor(QPalette::WindowText,
                    readableOn(m_style.headingTextStyle.color, m_style.headingBackgroundColor));
        heading->setPalette(hp);
        heading->setMinimumHeight(32);
        heading->hide();
        m_headings[g] = heading;
    }
    // The page number handed to a selection is the reader's current page.
    const int pageNumber = 0;
    // Rows are made in the controller's order, so m_rows[i] is item i. headingOf() and the search
    // for the selected row rely on that; the order on screen is kept apart in m_order.
    for (int i = 0; i < m_ctrl.tafsirAndTranslationItems().size(); ++i) {
        auto *row = new TafsirItemWidget(m_ctrl, i, pageNumber, m_style, content);
        row->setMinimumHeight(56);
        connect(row, &TafsirItemWidget::selected, this, &TafsirChooserDialog::closeChooser);
        connect(row, &TafsirItemWidget::step, this, &TafsirChooserDialog::moveCurrent);
        m_rows << row;
    }
    // Lays the rows out and picks the first current one, which focusCurrentRow() needs once the
    // panel is opened.
    arrange();
    retranslate();
    // The row the keyboard went to by a click or by Tab is the one it walks from.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (TafsirItemWidget *row : std::as_const(m_order))
            if (now && (row == now || row->isAncestorOf(now))) {
                setCurrent(row);
                return;
            }
    });
    // A download or a deletion can move a row to another group, and a row's
    // lines come and go: the control the keyboard is on stays in sight.
    connect(&m_ctrl, &TafsirCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("tafsirs_menu_list")) {
            // Qt calls slots in the order they were connected, and the rows connected theirs in
            // their constructors. They have refreshed by now, so groupOf() reads their new state.
            arrange();
            // Put off to the next turn of the event loop, so that the layout can settle before the
            // scroll position is worked out.
            QTimer::singleShot(0, this, &TafsirChooserDialog::keepFocusInSight);
        }
    });
    // Newer editions and the source's titles are looked for in the background, once a day.
    m_ctrl.checkForUpdates();
    m_ctrl.checkSourceTitles();
}

TafsirChooserDialog::Group TafsirChooserDialog::groupOf(const TafsirItemWidget *row) const {
    if (!row->hasText())
        return unavailableGroup;
    const int translations = m_ctrl.translationsStartIndex();
    // A negative start index means there are no translations to tell apart. With a start of 28,
    // row 27 is a tafsir and row 28 a translation.
    return translations >= 0 && row->index() >= translations ? translationGroup : tafsirGroup;
}

// Walks the rows once per group, so groups follow the enum's order and rows keep the controller's
// order inside each one.
void TafsirChooserDialog::arrange() {
    QList<TafsirItemWidget *> order;
    for (int g = 0; g < groupCount; ++g)
        for (TafsirItemWidget *row : std::as_const(m_rows))
            if (groupOf(row) == g)
                order << row;
    if (order == m_order)
        return;
    m_order = order;
    // This takes out the closing stretch too, which is added again below; left in, stretches would
    // pile up with each new arrangement.
    while (QLayoutItem *item = m_list->takeAt(0))
        delete item; // the widgets stay, to be placed again
    // -1 equals no group, so the first row is sure to bring its heading with it.
    int g = -1;
    for (TafsirItemWidget *row : std::as_const(m_order)) {
        if (groupOf(row) != g) {
            g = groupOf(row);
            m_list->addWidget(m_headings[g]);
        }
        m_list->addWidget(row);
    }
    m_list->addStretch();
    for (int k = 0; k < groupCount; ++k) {
        bool used = false;
        for (TafsirItemWidget *row : std::as_const(m_order))
            used = used || groupOf(row) == k;
        // Headings without rows are out of the layout but still children of the content widget, so
        // they must be hidden or they would lie over the list.
        m_headings[k]->setVisible(used);
    }
    if (!m_current || !m_order.contains(m_current)) {
        // value() gives null for an index out of range; the first row on screen then becomes the
        // current one.
        TafsirItemWidget *selected = m_rows.value(m_ctrl.radioValue());
        setCurrent(selected ? selected : m_order.value(0));
    }
}

void TafsirChooserDialog::setCurrent(TafsirItemWidget *row) {
    if (!row || row == m_current)
        return;
    if (m_current)
        m_current->setCurrent(false);
    m_current = row;
    m_current->setCurrent(true);
}

int TafsirChooserDialog::currentRow() const {
    // The item's index in the controller, not its place on screen; -1 when there is no current
    // row.
    return m_current ? m_current->index() : -1;
}

void TafsirChooserDialog::focusCurrentRow(Qt::FocusReason reason) {
    if (!m_current)
        return;
    m_current->setFocus(reason);
    m_scroll->ensureWidgetVisible(m_current);
}

void TafsirChooserDialog::keepFocusInSight() {
    QWidget *focus = QApplication::focusWidget();
    // The close button lies outside the scrolled content, so focus there does not move the list.
    if (focus && m_scroll->widget()->isAncestorOf(focus))
        m_scroll->ensureWidgetVisible(focus);
}

void TafsirChooserDialog::moveCurrent(int delta) {
    const int at = int(m_order.indexOf(m_current));
    // Clamped, not wrapped: Down on the last row stays there. If there is no current row indexOf
    // gives -1, and either key leads to the first row.
    TafsirItemWidget *next = m_order.value(std::clamp(at + delta, 0, int(m_order.size()) - 1));
    if (!next)
        return;
    // Comes first because focusCurrentRow() acts on m_current. The focus watch then finds this
    // same row and changes nothing.
    setCurrent(next);
    // Moved by the keys: the ring marks it.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    focusCurrentRow(delta > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TafsirChooserDialog::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        closeChooser();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TafsirChooserDialog::retranslate() {
    // Rows inherit this direction and realign their name lines in their own changeEvent().
    setLayoutDirection(HostLanguage::direction());
    const QString title = HostLanguage::pick(m_style.changeTafsirTitle, QStringLiteral("Change tafsir"));
    setWindowTitle(title);
    m_title->setText(title);
    m_headings[tafsirGroup]->setText(HostLanguage::pick(m_style.tafsirsHeading, QStringLiteral("Tafsir")));
    m_headings[translationGroup]->setText(
        HostLanguage::pick(m_style.translationsHeading, QStringLiteral("Translations")));
    m_headings[unavailableGroup]->setText(HostLanguage::pick(QStringLiteral("غير متاح في هذا الإصدار"),
                                                             QStringLiteral("Not available in this build")));
}

void TafsirChooserDialog::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // m_title is null until the constructor has made the label, and a change event may come before
    // that.
    if (e->type() == QEvent::LanguageChange && m_title)
        retranslate();
}

TafsirChooserDialog::~TafsirChooserDialog() {
    // The rows are deleted after this body, the focus moving as they go.
    disconnect(m_focusWatch);
}

void TafsirChooserDialog::closeChooser() {
    // The panel does not close itself: openChooser() ties this signal to the modal's close().
    emit finished();
}

// Follows m_order and notes each change of group as arrange() does, so the texts come in the order
// shown on screen.
QStringList TafsirChooserDialog::headings() const {
    QStringList out;
    int g = -1;
    for (TafsirItemWidget *row : m_order)
        if (groupOf(row) != g) {
            g = groupOf(row);
            out << m_headings[g]->text();
        }
    return out;
}

QString TafsirChooserDialog::headingOf(int index) const {
    // Takes an item's index, not a place on screen; an unknown one gives an empty text.
    TafsirItemWidget *row = m_rows.value(index);
    return row ? m_headings[groupOf(row)]->text() : QString();
}

} // namespace surafolio

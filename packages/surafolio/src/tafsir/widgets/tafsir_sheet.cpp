/*
 * Shows the tafsir of one page's ayahs in a bottom sheet: a pager with one card per ayah, and a
 * second tab for tajweed rules. A tap or the ayah menu's hook leads to showTafsirOnTap, which
 * wraps the sheet in a modal. The sheet builds its tabs, starts loading the selected row's text
 * from the shared controller, and fills its cards through rebuildCards, which asks cardHtml for
 * each card's content. Controller signals, language changes and finished loads lead back to
 * rebuildCards, which ends in refreshMissing, so the cards and the fetching or download strips
 * change together.
 */
#include "tafsir/widgets/tafsir_sheet.h"

#include "audio/views/recitation_modal.h"
#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"
#include "core/widgets/styled_spans.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "tafsir/tafsir_ctrl.h"
#include "tafsir/tajweed_aya.h"
#include "tafsir/widgets/font_size_menu.h"
#include "tafsir/widgets/footnotes.h"
#include "tafsir/widgets/tafsir_chooser.h"
#include "tafsir/widgets/tajweed_aya_tab.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

Q_LOGGING_CATEGORY(lcTafsirUi, "TafsirUi")

namespace surafolio {

namespace {
// One strongly right-to-left letter anywhere decides for the whole name, so a mixed name such as
// Latin words with one Arabic word counts as right to left. An empty name, or one of digits and
// punctuation alone, gives false.
bool isRightToLeftName(const QString &name) {
    for (const QChar c : name)
        if (c.direction() == QChar::DirAL || c.direction() == QChar::DirR)
            return true;
    return false;
}

// A name of either script inside a sentence of the other keeps its own order.
QString isolated(const QString &text) {
    // U+2068 opens an isolate whose direction comes from its own first strong letter, and U+2069
    // closes it. Both are needed: without the closing mark the rest of the sentence would stay
    // inside the name's isolate.
    return QChar(0x2068) + text + QChar(0x2069);
}

// Keeps the alpha, written first: white with alpha 128 becomes #80ffffff. QColor's plain name()
// drops the alpha, so translucent borders and fills have to go through here.
QString css(const QColor &c) {
    return c.name(QColor::HexArgb);
}

QString fontCss(const TextLook &look) {
    const QString family = look.family.isEmpty() ? QString() : PackageFonts::resolve(look.family);
    return QStringLiteral("font-family:'%1';font-size:%2px;font-weight:%3;color:%4;")
        .arg(family)
        .arg(look.size)
        .arg(look.weight)
        .arg(look.color.name());
}
// A card whose lines keep a reading measure: about 80 characters of the
// text's size however wide the window, the column centred in the card.
class MeasuredCard : public QTextBrowser {
  public:
    // The text size comes in as a function, not a number, so that each fit() reads the size of the
    // moment and the card needs no call to tell it of a change.
    MeasuredCard(std::function<qreal()> textPx, QWidget *parent)
        : QTextBrowser(parent), m_textPx(std::move(textPx)) {}
    // Splits the width beyond the measure evenly into side margins: a card 1000 px wide with a
    // measure of 600 px gets 200 px on each side, and a card narrower than the measure gets none.
    // Sizes under 8 px are counted as 8. The margins are set only when they differ, which spares a
    // new layout of the text.
    void fit() {
        const int measure = qRound(TafsirSheet::kMeasureEm * std::max<qreal>(m_textPx(), 8));
        const int side = std::max(0, (width() - measure) / 2);
        if (viewportMargins().left() != side)
            setViewportMargins(side, 0, side, 0);
    }
    // Only as tall as its text (the ayah over the host's empty view), or
    // taking the page's height.
    void setFitsText(bool on) {
        m_fitsText = on;
        // setFixedHeight pins both the minimum and the maximum, so both have to be released before
        // the layout can stretch the card again.
        if (!on) {
            setMinimumHeight(0);
            setMaximumHeight(QWIDGETSIZE_MAX);
        }
        fitHeight();
    }

  protected:
    void resizeEvent(QResizeEvent *e) override {
        // The margins come first because they settle the viewport's width, and the height measured
        // last depends on how the text wraps in that width.
        fit();
        QTextBrowser::resizeEvent(e);
        fitHeight();
    }

  private:
    // Wraps the document at the viewport's width and takes its height, rounded up so that the last
    // line is not cut, plus whatever the frame, padding and margins take outside the viewport. A
    // document 210.3 px high with 14 px around it gives a card of 225 px. Setting the height
    // causes another resize, which measures the same text at the same width and so settles at
    // once.
    void fitHeight() {
        // Before the first layout the viewport may have no width, and text wrapped at that width
        // would give a meaningless height.
        if (!m_fitsText || viewport()->width() <= 0)
            return;
        document()->setTextWidth(viewport()->width());
        setFixedHeight(int(std::ceil(document()->size().height())) + height() - viewport()->height());
    }
    std::function<qreal()> m_textPx;
    bool m_fitsText = false;
};
} // namespace

QString TafsirSheet::noTafsirText() {
    return HostLanguage::pick(QStringLiteral("لا يوجد تفسير متاح"), QStringLiteral("No tafsir available"));
}

QString TafsirSheet::unreadableText() {
    return HostLanguage::pick(QStringLiteral("تعذّرت قراءة نص هذه الآية"),
                              QStringLiteral("This ayah's text cannot be read"));
}

QString TafsirSheet::blankAyahText() {
    return HostLanguage::pick(QStringLiteral("ليس في هذا العمل نصّ لهذه الآية"),
                              QStringLiteral("This work has no text for this ayah"));
}

// Has no English form, unlike the texts around it, so cardHtml wraps it in a right-to-left span of
// its own.
QString TafsirSheet::previousAyahsNotice() {
    return QStringLiteral("تفسير هذه الآية في الأيات السابقة");
}
QString TafsirSheet::footnotesTitle() {
    return HostLanguage::pick(QStringLiteral("الحواشي"), QStringLiteral("Footnotes"));
}

// Builds the widgets once, in the order style, tabs, texts, signals, load, cards. pressedUq picks
// both the ayah given to the tajweed tab and the card shown first. Without a tajweed controller
// the shared instance is used.
TafsirSheet::TafsirSheet(TafsirCtrl &ctrl, QList<MenuAyah> pageAyahs, int pressedUq, bool isDark,
                         QWidget *parent, TajweedAyaCtrl *tajweed, std::optional<TafsirStyle> style)
    : QWidget(parent), m_ctrl(ctrl), m_ayahs(std::move(pageAyahs)), m_dark(isDark) {
    setObjectName(QStringLiteral("tafsir_sheet"));
    // The style is looked up from the parent given here, so the sheet has to be created under its
    // host even if it is moved elsewhere afterwards.
    m_style = TafsirTheme::resolve(parent, style, isDark, &m_styleSource);
    qCDebug(lcTafsirUi).noquote() << "TafsirStyle source=" + m_styleSource
                                  << "height=" << m_style.heightOfBottomSheet;
    if (!tajweed)
        tajweed = &TajweedAyaCtrl::instance();

    auto *outer = new QVBoxLayout(this);
    // The extra 14 px at the top keep the tabs clear of the drag handle, which paintEvent draws
    // from y 6 to y 10.
    outer->setContentsMargins(int(m_style.horizontalMargin), int(m_style.verticalMargin) + 14,
                              int(m_style.horizontalMargin), int(m_style.verticalMargin));
    outer->setSpacing(4);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tafsir_tabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setExpanding(true);
    m_tabs->tabBar()->setFont(PackageFonts::font(m_style.tabLabelStyle.family, m_style.tabLabelStyle.size,
                                                 m_style.tabLabelStyle.weight));
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab{color:%1;padding:8px 12px;background:transparent;}"
                                         "QTabBar::tab:selected{border-bottom:2px solid %2;}"
                                         "QTabWidget::pane{border-top:1px solid %3;}")
                              .arg(m_style.tabLabelStyle.color.name(), m_style.selectedBorderColor.name(),
                                   css(m_style.borderColor)));
    outer->addWidget(m_tabs, 1);

    // The tafsir tab: header over the pager.
    auto *tafsirTab = new QWidget(m_tabs);
    auto *col = new QVBoxLayout(tafsirTab);
    col->setContentsMargins(0, 6, 0, 0);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tafsirTab);
    m_title = title;
    title->setObjectName(QStringLiteral("tafsir_title"));
    title->setFont(PackageFonts::font(m_style.tafsirTitleStyle.family, m_style.tafsirTitleStyle.size,
                                      m_style.tafsirTitleStyle.weight));
    {
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText,
                     readableOn(m_style.tafsirTitleStyle.color, m_style.backgroundColor, 3.0));
        title->setPalette(pal);
    }
    m_chooser = new ChangeTafsirDialog(ctrl, m_style, isDark, tafsirTab);
    m_chooser->setMinimumWidth(120);
    m_fontSize = new FontSizeDropDown(ctrl, isDark, std::nullopt, tafsirTab);
    auto *vline = new QFrame(tafsirTab);
    vline->setFrameShape(QFrame::VLine);
    vline->setFixedHeight(24);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_chooser, 2);
    header->addStretch();
    header->addWidget(vline);
    header->addWidget(m_fontSize);
    col->addLayout(header);
    // The first opening of a row fetches its text: what, from where, how far.
    m_fetching = new QWidget(tafsirTab);
    m_fetching->setObjectName(QStringLiteral("tafsir_fetching"));
    auto *fetchCol = new QVBoxLayout(m_fetching);
    fetchCol->setContentsMargins(8, 6, 8, 6);
    fetchCol->setSpacing(4);
    auto *fetchRow = new QHBoxLayout;
    fetchRow->setContentsMargins(0, 0, 0, 0);
    m_fetchingText = new QLabel(m_fetching);
    m_fetchingText->setObjectName(QStringLiteral("tafsir_fetching_text"));
    m_fetchingText->setWordWrap(true);
    m_fetchingPercent = new QLabel(m_fetching);
    m_fetchingPercent->setObjectName(QStringLiteral("tafsir_fetching_percent"));
    for (QLabel *l : {m_fetchingText, m_fetchingPercent}) {
        // The row's name is the catalogue's, the source's name the host's: text only.
        l->setTextFormat(Qt::PlainText);
        l->setFont(PackageFonts::font(m_style.itemTitleStyle.family, 14, 600));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, readableOn(m_style.textColor, m_style.backgroundColor));
        l->setPalette(pal);
    }
    fetchRow->addWidget(m_fetchingText, 1);
    fetchRow->addWidget(m_fetchingPercent);
    fetchCol->addLayout(fetchRow);
    m_fetchingBar = new QProgressBar(m_fetching);
    m_fetchingBar->setObjectName(QStringLiteral("tafsir_fetching_bar"));
    // The bar counts in thousandths, so a fraction of 0.372 is held as 372; refreshMissing writes
    // on this scale and fetchingProgress divides by the same 1000. Change all three together.
    m_fetchingBar->setRange(0, 1000);
    m_fetchingBar->setTextVisible(false);
    m_fetchingBar->setFixedHeight(6);
    {
        QPalette pal = m_fetchingBar->palette();
        pal.setColor(QPalette::Highlight,
                     readableOn(m_style.selectedBorderColor, m_style.backgroundColor, 3.0));
        pal.setColor(QPalette::Base, withAlpha(m_style.selectedBorderColor, 0.15));
        m_fetchingBar->setPalette(pal);
    }
    fetchCol->addWidget(m_fetchingBar);
    // Hidden explicitly, because fetchingText asks isHidden(), which tells this widget's own flag
    // even while the sheet itself is not on screen.
    m_fetching->hide();
    col->addWidget(m_fetching);
    m_pages = new QStackedWidget(tafsirTab);
    col->addWidget(m_pages, 1);
    // Without text for the selected row: fetch it, or choose another (the
    // English translation ships and is always there).
    m_missing = new QWidget(tafsirTab);
    m_missing->setObjectName(QStringLiteral("tafsir_missing"));
    auto *missingCol = new QVBoxLayout(m_missing);
    missingCol->setContentsMargins(0, 4, 0, 4);
    auto *missingRow = new QHBoxLayout;
    missingRow->setContentsMargins(0, 0, 0, 0);
    m_download = new QPushButton(m_missing);
    m_download->setObjectName(QStringLiteral("tafsir_download"));
    auto *choose = new QPushButton(m_missing);
    m_choose = choose;
    choose->setObjectName(QStringLiteral("tafsir_choose_other"));
    for (QPushButton *b : {m_download, choose}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(PackageFonts::font(m_style.itemTitleStyle.family, 14, 700));
    }
    // Filled with the accent for the download, outlined for the chooser.
    const QColor accent = readableOn(m_style.selectedBorderColor, m_style.backgroundColor);
    m_download->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:8px;"
                       "padding:6px 16px;}QPushButton:disabled{background:%3;}")
            .arg(accent.name(), readableOn(Qt::white, accent).name(), css(withAlpha(accent, 0.5))));
    choose->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %1;"
                                         "border-radius:8px;padding:6px 16px;}")
                              .arg(accent.name()));
    missingRow->addStretch();
    missingRow->addWidget(m_download);
    missingRow->addWidget(choose);
    missingRow->addStretch();
    missingCol->addLayout(missingRow);
    m_failure = new QLabel(m_missing);
    m_failure->setObjectName(QStringLiteral("tafsir_download_error"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setFont(PackageFonts::font(m_style.itemTitleStyle.family, 13, 600));
    {
        QPalette pal = m_failure->palette();
        pal.setColor(QPalette::WindowText, readableOn(m_style.errorColor, m_style.backgroundColor));
        m_failure->setPalette(pal);
    }
    m_failure->hide();
    missingCol->addWidget(m_failure);
    col->addWidget(m_missing);
    m_missing->hide();
    connect(m_download, &QPushButton::clicked, this, &TafsirSheet::downloadSelected);
    connect(choose, &QPushButton::clicked, m_chooser, [this] { m_chooser->openChooser(); });
    // Progress refreshes the strips alone. Rebuilding the cards at each step would set every
    // card's text again while nothing in it has changed.
    connect(&m_ctrl, &TafsirCtrl::downloadProgressChanged, this, &TafsirSheet::refreshMissing);
    auto *nav = new QHBoxLayout;
    m_prev = new QPushButton(QStringLiteral("‹"), tafsirTab);
    m_next = new QPushButton(QStringLiteral("›"), tafsirTab);
    m_prev->setObjectName(QStringLiteral("tafsir_prev"));
    m_next->setObjectName(QStringLiteral("tafsir_next"));
    m_prev->setAccessibleName(QStringLiteral("Previous ayah"));
    m_next->setAccessibleName(QStringLiteral("Next ayah"));
    nav->addWidget(m_prev);
    nav->addStretch();
    nav->addWidget(m_next);
    col->addLayout(nav);
    // Added without a label, as the tajweed tab is below; retranslate sets both by position, so
    // the tafsir has to stay tab 0 and the tajweed rules tab 1.
    m_tabs->addTab(tafsirTab, QString());

    // Finds the pressed ayah for the tajweed tab. A number that is not in the list is passed on
    // with only its uq set; number 0 stands for no particular ayah and takes the first of the
    // page, if there is one.
    MenuAyah pressed;
    for (const MenuAyah &a : std::as_const(m_ayahs))
        if (a.uq == pressedUq)
            pressed = a;
    if (pressed.uq == 0) {
        pressed.uq = pressedUq;
        if (!m_ayahs.isEmpty() && pressedUq == 0)
            pressed = m_ayahs.first();
    }
    m_tajweed = new TajweedAyaTab(*tajweed, pressed, isDark, m_style, m_tabs);
    m_tabs->addTab(m_tajweed, QString());
    // Runs before the first reload(), while no load has been counted, so it sets the labels only
    // and leaves the cards to the calls below.
    retranslate();

    // Right to left: "previous" ayah is to the right.
    connect(m_prev, &QPushButton::clicked, this, [this] { showIndex(currentIndex() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showIndex(currentIndex() + 1); });
    // A new selection needs its text loaded, and reload() rebuilds the cards when that ends. A new
    // text size or a changed list of rows needs only the cards built again from what the
    // controller already holds.
    connect(&m_ctrl, &TafsirCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("actualTafsirContent")) {
            m_chooser->update();
            reload(); // a new selection: load its text
        } else if (channel == QLatin1String("change_font_size") ||
                   channel == QLatin1String("tafsirs_menu_list")) {
            rebuildCards();
        }
    });

    // The selected text is (re)loaded each time the sheet opens; the cards
    // hold their ayahs alone until that load has ended.
    reload();
    // reload() may still be waiting for its text, so the pages are made here: showIndex below does
    // nothing while the pager is empty.
    rebuildCards();
    // Stays 0, the first card, when the pressed ayah is not among the page's ayahs.
    int start = 0;
    for (int i = 0; i < m_ayahs.size(); ++i)
        if (m_ayahs[i].uq == pressedUq)
            start = i;
    showIndex(start);
}

void TafsirSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rounded shape reaches 16 px below the widget, as much as the corner radius, and the clip
    // cuts that part off. On a sheet 600 px high the lower corners begin to curve at 600, so the
    // visible bottom edge stays square.
    const QRectF r = rect();
    // Rounded top corners, square bottom.
    path.addRoundedRect(r.adjusted(0, 0, 0, 16), 16, 16);
    p.setClipRect(rect());
    p.fillPath(path, m_style.backgroundColor);
    // Drag handle.
    p.setPen(Qt::NoPen);
    p.setBrush(m_style.dividerColor);
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 6, 40, 4), 2, 2);
}

// Starts a load and returns without waiting for it. Each load takes the next number as its token,
// and loads may overlap when the selection changes quickly.
void TafsirSheet::reload() {
    const int token = ++m_loads;
    qCDebug(lcTafsirUi).noquote() << "بدء تهيئة بيانات التفسير";
    QPointer<TafsirSheet> self(this);
    // The sheet, controller and token are passed as parameters, not captured: parameters are
    // copied into the coroutine's frame, while the captures would vanish with this temporary
    // lambda at the end of the statement, before the coroutine resumes.
    [](QPointer<TafsirSheet> self, TafsirCtrl *ctrl, int token) -> QCoro::Task<void> {
        try {
            co_await ctrl->fetchSelected();
            qCDebug(lcTafsirUi).noquote() << "تم تحميل بيانات التفسير بنجاح";
        } catch (const std::exception &e) {
            // A failed load is only logged here and then counts as ended like any other, so the
            // cards go on from the ayah alone to the notice and the download strip can appear.
            qCWarning(lcTafsirUi).noquote() << "خطأ في تهيئة التفسير: " << e.what();
        }
        // The sheet may have been closed and deleted during the wait; from here on it is reached
        // through the guarded pointer only.
        if (!self)
            co_return;
        // Keeps the highest token that has ended. If load 2 ends before load 1, the mark stays at
        // 2 when load 1 comes in late, and does not fall back.
        self->m_loadsDone = std::max(self->m_loadsDone, token);
        self->rebuildCards();
    }(self, &m_ctrl, token);
}

int TafsirSheet::currentIndex() const {
    return m_pages->currentIndex();
}
int TafsirSheet::pageCount() const {
    return m_pages->count();
}

// Moves the pager and sets the two buttons to match, so page changes should go through here. There
// is no wrapping round: with 5 pages an index of 7 shows page 4 and disables the next button.
void TafsirSheet::showIndex(int index) {
    // With no pages the upper bound below would be -1, under the lower bound of 0, which
    // std::clamp does not allow.
    if (m_pages->count() == 0)
        return;
    index = std::clamp(index, 0, int(m_pages->count()) - 1);
    m_pages->setCurrentIndex(index);
    m_prev->setEnabled(index > 0);
    m_next->setEnabled(index < m_pages->count() - 1);
}

QString TafsirSheet::cardText(int index) const {
    return index >= 0 && index < m_cards.size() ? m_cards[index]->toPlainText() : QString();
}

const QTextDocument *TafsirSheet::cardDocument(int index) const {
    return index >= 0 && index < m_cards.size() ? m_cards[index]->document() : nullptr;
}

bool TafsirSheet::cardIsRightToLeft(int index) const {
    return index >= 0 && index < m_cardRtl.size() && m_cardRtl[index];
}

// Builds a card in two steps: first the body from the selected row, then the ayah, a rule and the
// body in one frame. An empty body means that no text was found. noTextOut reports that, while the
// notices for a blank, unreadable or earlier-explained ayah fill the body and so do not count as
// missing. Both out pointers may be null.
QString TafsirSheet::cardHtml(const MenuAyah &ayah, bool *rtlOut, bool *noTextOut) const {
    const auto selected = m_ctrl.selectedTafsir();
    const int size = qRound(m_ctrl.fontSize());
    const QString color = m_style.textColor.name();
    QString body;
    bool rtl = true;
    const bool loaded = m_ctrl.selectedTextLoaded();
    // An ayah the work leaves without text is said to be so.
    const QString blank =
        QStringLiteral("<i style='font-size:14px;color:%1'>%2</i>")
            .arg(readableOn(Grey::s500, m_style.cardColor).name(), blankAyahText().toHtmlEscaped());
    if (!loaded) {
        // An earlier row's text still held is not this row's.
    } else if (selected && !selected->isKeyedFormat) {
        // The rows are marked-up fragments: their classes, Quran quotations and breaks, styled.
        if (m_ctrl.ayahHasNoText(ayah.surah, ayah.ayah)) {
            // Asked before the row is looked up, so an ayah known to have no text gets its own
            // notice and not the general one for missing tafsir.
            body = blank;
        } else if (const auto row = m_ctrl.tafsirRowForAyah(ayah.surah, ayah.ayah)) {
            bool readable = true;
            const auto spans = TextSpanExtension::toStyledSpans(row->tafsirText, m_dark, &readable);
            body = readable ? styledSpansHtml(spans, m_style.cardColor)
                            : QStringLiteral("<i style='font-size:14px;color:%1'>%2</i>")
                                  .arg(readableOn(Grey::s500, m_style.cardColor).name(),
                                       unreadableText().toHtmlEscaped());
        }
    } else if (selected && !m_ctrl.translationList().isEmpty()) {
        // The row's name decides the direction of its text, since the entry's text is not examined
        // for it. A name in Latin letters that carries "(UR)" also counts as right to left.
        rtl = isRightToLeftName(selected->name) || selected->name.contains(QStringLiteral("(UR)"));
        if (const auto entry = m_ctrl.translationForAyah(ayah.surah, ayah.ayah)) {
            const QString clean = entry->cleanText();
            const QList<ShownFootnote> notes = footnotesToShow(*entry);
            // An empty text means two things: in a row with edition info the ayah has no text of
            // its own, in other rows its tafsir stands under earlier ayahs.
            const bool hostBlank = clean.isEmpty() && m_ctrl.editionInfo(m_ctrl.radioValue());
            if (hostBlank) {
                // The host's edition gives this ayah no text, its notes (if any) still shown.
                body = blank;
                // The blank notice alone follows the interface's language; with notes below it,
                // the translation's own direction is kept.
                if (notes.isEmpty())
                    rtl = HostLanguage::isArabic();
            } else if (clean.isEmpty()) {
                // The notice is Arabic whatever the translation's direction.
                body = QStringLiteral(
                           "<br/><br/><span dir='rtl' style='font-family:\"%1\";font-size:18px'>%2</span>")
                           .arg(PackageFonts::resolve(PackageFonts::kCairo), previousAyahsNotice());
            } else {
                body = clean.toHtmlEscaped();
            }
            // Notes go under real text or under the blank notice, but not under the notice that
            // points to earlier ayahs. Their sizes follow the text size: at 20 px the title is 19,
            // the numbers 18 and the notes 17.
            if ((!clean.isEmpty() || hostBlank) && !notes.isEmpty()) {
                body += QStringLiteral("<br/><br/><br/><b style='font-size:%1px'>%2</b><br/>")
                            .arg(qRound(size * 0.95))
                            .arg(footnotesTitle());
                for (const ShownFootnote &n : notes) {
                    // A note the source gives as one text carries its own numbers.
                    if (n.number > 0)
                        body += QStringLiteral("<b style='font-size:%1px'>(%2) </b>")
                                    .arg(qRound(size * 0.9))
                                    .arg(n.number);
                    // The text is escaped before its line breaks become tags; the other way round,
                    // the tags would be escaped too and appear as text.
                    body += QStringLiteral("<span style='font-size:%1px'>%2</span><br/><br/>")
                                .arg(qRound(size * 0.85))
                                .arg(n.text.toHtmlEscaped().replace(QLatin1Char('\n'), "<br/>"));
                }
            }
        }
    }
    // Has to be read before the general notice is put into the body below, or no card would ever
    // be reported as lacking text.
    if (noTextOut)
        *noTextOut = body.isEmpty();
    if (body.isEmpty()) {
        rtl = true;
        // Leaves the notice out only for a caller that asked for noTextOut, since only such a
        // caller can know to add the host's view.
        if (noTafsirView && noTextOut) // the host's view says it under the ayah
            return ayahHtml(ayah);
        const QColor grey = readableOn(Grey::s500, m_style.cardColor);
        body = QStringLiteral("<i style='font-size:14px;color:%1'>%2</i>").arg(grey.name(), noTafsirText());
    }
    if (rtlOut)
        *rtlOut = rtl;
    // The body goes in with the last call, together with the font. The form of arg() with several
    // strings fills them in one pass, so a percent sign followed by a digit inside the body is not
    // taken for a placeholder.
    return QStringLiteral(
               "<div dir='rtl' style='font-family:\"%6\";font-size:24px;color:%1' align='center'>%2</div>"
               "<hr/>"
               "<div dir='%3' style='font-size:%4px;color:%1;line-height:150%' align='justify'>%5</div>")
        .arg(color, ayah.text.toHtmlEscaped(), rtl ? QStringLiteral("rtl") : QStringLiteral("ltr"))
        .arg(size)
        .arg(body, PackageFonts::resolve(PackageFonts::kHafs));
}

// While a download runs or starts, the answer is yes only if it is the selected row's: with row 3
// selected and row 5 downloading it is no, even if row 3 also lacks its file.
bool TafsirSheet::isFetchingSelected() const {
    const int index = m_ctrl.radioValue();
    if (m_ctrl.isDownloading() || m_ctrl.isDownloadStarting())
        return m_ctrl.downloadIndex() == index;
    // Before its first turn: the load the sheet started fetches a row whose file is not here.
    return !isLoaded() && m_ctrl.needsDownload(index);
}

QString TafsirSheet::fetchingText() const {
    return m_fetching->isHidden() ? QString()
                                  : m_fetchingText->text() + QLatin1Char(' ') + m_fetchingPercent->text();
}

double TafsirSheet::fetchingProgress() const {
    return m_fetchingBar->value() / 1000.0;
}

QString TafsirSheet::ayahHtml(const MenuAyah &ayah) const {
    return QStringLiteral("<div dir='rtl' style='font-family:\"%3\";font-size:24px;color:%1' "
                          "align='center'>%2</div>")
        .arg(m_style.textColor.name(), ayah.text.toHtmlEscaped(), PackageFonts::resolve(PackageFonts::kHafs));
}

// Brings the fetching strip and the missing-text strip in line with the controller. It keeps no
// state of its own and can be called at any time; the two strips are not shown together, because
// missing requires that nothing is being fetched.
void TafsirSheet::refreshMissing() {
    const int index = m_ctrl.radioValue();
    const bool fetching = isFetchingSelected();
    if (fetching) {
        const auto row = m_ctrl.selectedTafsir();
        const QString source = m_ctrl.sourceName(index);
        // Both names are filled in by one arg() call, so a percent sign in the row's name cannot
        // swallow the source's place.
        m_fetchingText->setText(
            HostLanguage::pick(QStringLiteral("جارٍ تنزيل «%1» من %2 — مرة واحدة عند أول فتح"),
                               QStringLiteral("Downloading “%1” from %2 — once, on its first opening"))
                .arg(isolated(row ? row->name : QString()),
                     isolated(!source.isEmpty()
                                  ? source
                                  : HostLanguage::pick(QStringLiteral("خادم التنزيل"),
                                                       QStringLiteral("the download server")))));
        m_fetchingText->setLayoutDirection(HostLanguage::direction());
        const bool running = m_ctrl.isDownloading() && m_ctrl.downloadIndex() == index;
        // Stays 0 while the download is only starting, when the controller's progress is not yet
        // taken as this row's. Once running, 0.426 sets the bar to 426 and the label to 43
        // percent.
        const double fraction = running ? std::clamp(m_ctrl.downloadProgress(), 0.0, 1.0) : 0.0;
        m_fetchingBar->setValue(qRound(fraction * 1000));
        m_fetchingPercent->setText(
            HostLanguage::pick(QStringLiteral("%1٪"), QStringLiteral("%1%")).arg(qRound(fraction * 100)));
    }
    m_fetching->setVisible(fetching);
    // Told only once the sheet's own load has ended: until then the text may still come.
    const bool missing = isLoaded() && !m_ctrl.selectedTextLoaded() && !fetching;
    // Without a file to fetch the button disappears and only the choice of another row remains in
    // the strip.
    m_download->setVisible(m_ctrl.needsDownload(index));
    // Disabled during any row's download, not just this one's: with row 5 downloading, row 3 shows
    // its button but cannot start a second download.
    m_download->setEnabled(!m_ctrl.isDownloading() && !m_ctrl.isDownloadStarting());
    m_download->setText(HostLanguage::pick(m_style.downloadText, QStringLiteral("Download")));
    const QString failure = m_ctrl.downloadFailure(index);
    m_failure->setText(failure);
    m_failure->setLayoutDirection(HostLanguage::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_failure->setVisible(!failure.isEmpty());
    m_missing->setVisible(missing);
}

QString TafsirSheet::downloadFailureText() const {
    return m_failure->isHidden() ? QString() : m_failure->text();
}

// Sets the texts that depend on the interface's language. The cards carry translated notices
// inside their HTML, so they have to be built again, which also refreshes the download strip.
void TafsirSheet::retranslate() {
    // Laid out in the interface's direction; the cards' Arabic keeps its own.
    setLayoutDirection(HostLanguage::direction());
    m_tabs->setTabText(0, HostLanguage::pick(QStringLiteral("التفسير"), QStringLiteral("Tafsir")));
    m_tabs->setTabText(1,
                       HostLanguage::pick(QStringLiteral("أحكام التجويد"), QStringLiteral("Tajweed rules")));
    m_title->setText(HostLanguage::pick(m_style.tafsirTitle, QStringLiteral("Tafsir")));
    m_choose->setText(HostLanguage::pick(m_style.changeTafsirTitle, QStringLiteral("Change tafsir")));
    if (m_loads > 0) // once opened: the cards' notices and the download label too
        rebuildCards();
}

void TafsirSheet::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The tabs are tested because retranslate uses them, and they exist only once the constructor
    // has made them.
    if (e->type() == QEvent::LanguageChange && m_tabs)
        retranslate();
}

void TafsirSheet::downloadSelected() {
    // Passes its pointers as parameters for the same reason as reload(). The sheet is tested after
    // the wait, since the operands of && run from left to right, and the text is loaded again only
    // if the download reports success.
    [](QPointer<TafsirSheet> self, TafsirCtrl *ctrl) -> QCoro::Task<void> {
        // The row is already selected: its text is loaded again here.
        if (co_await ctrl->downloadSelected() && self)
            self->reload();
    }(QPointer<TafsirSheet>(this), &m_ctrl);
    // The coroutine above has already run up to its first wait, so the strips can show a starting
    // download now and need not wait for the first progress signal.
    refreshMissing();
}

// Creates the pages on the first call and only refills them on later ones, so the reader stays on
// the same card. The lists of cards, directions and empty views run parallel to the ayahs and must
// grow together.
void TafsirSheet::rebuildCards() {
    // Is -1 on the first call, when no page exists yet; the constructor then chooses the page
    // itself.
    const int keep = m_pages->currentIndex();
    // The ayah alone while the first load runs; after it, the notice where a card has no text.
    const bool empty = !isLoaded() && !m_ctrl.selectedTextLoaded();
    if (m_cards.size() != m_ayahs.size()) {
        for (int i = 0; i < m_ayahs.size(); ++i) {
            // The function captures the controller, not the sheet, and is asked for the size at
            // each fit().
            auto *card = new MeasuredCard([ctrl = &m_ctrl] { return ctrl->fontSize(); }, m_pages);
            card->setObjectName(QStringLiteral("tafsir_card"));
            card->setOpenLinks(false);
            card->setFrameShape(QFrame::NoFrame);
            card->setStyleSheet(QStringLiteral("QTextBrowser{background:%1;border-top:1px solid %2;"
                                               "border-bottom:1px solid %2;padding:6px;}")
                                    .arg(css(m_style.cardColor), css(m_style.borderColor)));
            // The card over the room for the host's empty view.
            auto *page = new QWidget(m_pages);
            auto *col = new QVBoxLayout(page);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            card->setParent(page);
            col->addWidget(card, 1);
            m_pages->addWidget(page);
            m_cards << card;
            m_cardRtl << true;
            m_cardEmpty << nullptr;
        }
    }
    for (int i = 0; i < m_ayahs.size(); ++i) {
        bool rtl = true;
        bool noText = false;
        // The cast holds because the loop above is the only place that adds cards, and it makes
        // them all of this class.
        auto *card = static_cast<MeasuredCard *>(m_cards[i]);
        card->fit(); // the text size may have changed
        // Until the load ends each card holds its ayah alone (under the fetching line, when it fetches).
        card->setHtml(empty ? ayahHtml(m_ayahs[i]) : cardHtml(m_ayahs[i], &rtl, &noText));
        m_cardRtl[i] = rtl;
        // Made again each time: the view speaks the interface's language of the moment.
        delete m_cardEmpty[i];
        m_cardEmpty[i] = nullptr;
        if (!empty && noText && noTafsirView) {
            QWidget *page = card->parentWidget();
            // The host's function may return null; the card then keeps the whole page, as if there
            // were no view.
            if ((m_cardEmpty[i] = noTafsirView(page))) {
                m_cardEmpty[i]->setObjectName(QStringLiteral("tafsir_sheet_empty"));
                static_cast<QVBoxLayout *>(page->layout())->addWidget(m_cardEmpty[i], 1);
            }
        }
        // Comes after setHtml because the height is measured from the new text. With an empty view
        // the card shrinks to its ayah and the view takes the remaining height; without one the
        // card has the stretch to itself.
        card->setFitsText(m_cardEmpty[i] != nullptr);
        static_cast<QVBoxLayout *>(card->parentWidget()->layout())
            ->setStretchFactor(card, m_cardEmpty[i] ? 0 : 1);
    }
    if (keep >= 0)
        showIndex(keep);
    refreshMissing();
}

// Collects the pressed ayah's page by its running number: back to the first neighbour on the same
// page, then forward to the last. With 8 to 13 on one page and 10 pressed, it steps back to 8 and
// returns 8 to 13. This relies on a page's ayahs having consecutive numbers, since the first gap
// or other page ends each walk.
QList<MenuAyah> pageAyahsAround(const MenuAyah &pressed,
                                const std::function<std::optional<MenuAyah>(int uq)> &byUq) {
    int first = pressed.uq;
    while (first > 1) {
        const auto a = byUq(first - 1);
        if (!a || a->page != pressed.page)
            break;
        --first;
    }
    QList<MenuAyah> out;
    for (int uq = first; uq <= 6236; ++uq) {
        const auto a = byUq(uq);
        if (!a || a->page != pressed.page)
            break;
        out << *a;
    }
    // If not even the starting number can be looked up, the sheet still gets the pressed ayah, so
    // its pager is not empty.
    if (out.isEmpty())
        out << pressed;
    return out;
}

// Opens the sheet and returns its modal without waiting for it to close. Returns null, after a
// warning, when there is no host to take a window from.
QWidget *showTafsirOnTap(QWidget *host, TafsirCtrl &ctrl, const MenuAyah &ayah, QList<MenuAyah> pageAyahs,
                         bool isDark, std::optional<TafsirStyle> style, TajweedAyaCtrl *tajweed) {
    qCDebug(lcTafsirUi) << "showTafsirOnTap called";
    QWidget *window = host ? host->window() : nullptr;
    if (!window) {
        qCWarning(lcTafsirUi).noquote() << "خطأ في عرض نافذة التفسير المنبثقة: "
                                        << "no window";
        return nullptr;
    }
    qCDebug(lcTafsirUi).noquote() << "عرض نافذة التفسير مع تحميل البيانات بالتوازي";
    auto *sheet =
        new TafsirSheet(ctrl, std::move(pageAyahs), ayah.uq, isDark, host, tajweed, std::move(style));
    // The host was needed as parent only while the constructor resolved the style; the sheet is
    // detached before it is handed to the modal.
    sheet->setParent(nullptr);
    // A bottom sheet inside the window, over a dimmed barrier.
    auto *modal = new RecitationModal(host, RecitationModal::Placement::bottom, sheet);
    const qreal height = sheet->style().heightOfBottomSheet;
    // A positive height from the style is used up to the height available, otherwise nine tenths
    // of it: 700 in a window of 600 gives 600, and no height in a window of 800 gives 720. The
    // height is copied, so the function does not need the sheet.
    modal->panelSize = [height](QSize w) {
        return QSize(w.width(), std::min(w.height(), int(height > 0 ? height : w.height() * 0.9)));
    };
    [](QPointer<RecitationModal> modal) -> QCoro::Task<void> {
        if (!modal)
            co_return;
        co_await modal->exec();
        qCDebug(lcTafsirUi).noquote() << "تم عرض نافذة التفسير بنجاح";
    }(QPointer<RecitationModal>(modal));
    return modal;
}

// Connects the ayah menu to the sheet. The hook keeps a reference to the controller, which
// therefore has to outlive it, while the lookup function is copied and the host is held by a
// guarded pointer.
void installTafsirMenuHook(TafsirCtrl &ctrl, std::function<std::optional<MenuAyah>(int uq)> byUq,
                           QWidget *host) {
    if (!ctrl.isInitialized())
        ctrl.onInit();
    QPointer<QWidget> hostGuard(host);
    // Every reader installs this hook and the last one holds it: the sheet
    // opens over the view the menu was opened from, which may be another
    // reader or outlive the installing one.
    AyahMenuHooks::instance().showTafsir = [&ctrl, byUq, hostGuard](const MenuAyah &ayah, int, bool isDark,
                                                                    QWidget *context) {
        // The view the menu came from is preferred, then the installing host. If that has been
        // deleted the guard gives null, and showTafsirOnTap warns and opens nothing.
        showTafsirOnTap(context ? context : hostGuard.data(), ctrl, ayah, pageAyahsAround(ayah, byUq),
                        isDark);
    };
}

} // namespace surafolio

/*
 * Shows the ayahs of a mushaf page as cards, each with the ayah, its tools and the selected tafsir
 * or translation. setPage picks the ayahs from the page source, load asks the controller for the
 * text, and rebuildCards makes the widgets from both. Cards are replaced rather than edited, so
 * the expanded flags, the current card and the values they were built from live in the page
 * object. Signals from controller, session and source lead back into those methods. TafsirSideArea
 * puts such a list beside or below a printed page, and installTafsirModeViews registers both
 * layouts with the mode views.
 */
#include "tafsir/widgets/tafsir_modes.h"

#include "core/theme/icons.h"
#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"
#include "core/widgets/styled_spans.h"
#include "quran/presentation/controllers/quran_display_mode.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "quran/presentation/widgets/mode_views.h"
#include "quran/presentation/widgets/mushaf_port.h"
#include "quran/presentation/widgets/preload_page_view.h"
#include "tafsir/tafsir_ctrl.h"
#include "tafsir/widgets/font_size_menu.h"
#include "tafsir/widgets/footnotes.h"
#include "tafsir/widgets/tafsir_chooser.h"
#include "tafsir/widgets/tafsir_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace surafolio {

namespace {
// Maps each decimal digit to the Arabic-Indic one at the same offset from U+0660, so 12 becomes
// ١٢. A minus sign has no digit value, so the number must not be negative; the callers pass ayah
// numbers and counts from 1.
QString arabicDigits(int n) {
    QString out;
    for (const QChar c : QString::number(n))
        out += QChar(0x0660 + c.digitValue());
    return out;
}

// One strongly right-to-left letter anywhere in the name is enough. A name written wholly in Latin
// letters still counts when it contains the literal "(UR)".
bool isRightToLeftName(const QString &name) {
    for (const QChar c : name)
        if (c.direction() == QChar::DirAL || c.direction() == QChar::DirR)
            return true;
    return name.contains(QStringLiteral("(UR)"));
}

QColor blendOver(const QColor &top, const QColor &bottom) {
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Writes #AARRGGBB, the order Qt style sheets read, so translucent colours keep their alpha. A
// plain name() drops it and is used below where the colour is meant to be opaque.
QString css(const QColor &c) {
    return c.name(QColor::HexArgb);
}

// A marked-up text's words alone: every tag a space, every run of white
// space one space. Its character references stay, for the label to read.
QString strippedMarkup(const QString &text) {
    // Static, so the patterns are compiled once and not for each card of each rebuild.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString out = text;
    out.replace(tag, QStringLiteral(" ")).replace(space, QStringLiteral(" "));
    // A bracket that belongs to no whole tag is still here and is escaped, since the label reads
    // its text as rich text: "a<br>b" gives "a b", while "3 < 5" gives "3 &lt; 5". The ampersand
    // is left alone, or the references would show as typed.
    return out.trimmed()
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}
} // namespace

// The two toggle texts are picked in the interface language of the moment of the call and do not
// follow a later change by themselves; changeEvent calls this again to fetch them.
AyahTafsirInlineStyle AyahTafsirInlineStyle::defaults(const StyleContext &ctx, bool isDark) {
    AyahTafsirInlineStyle s;
    const QColor primary = ctx.primary;
    s.backgroundColor = isDark ? kDarkSurface : kLightSurface;
    s.ayahTextColor = isDark ? QColor(Qt::white) : QColor(Qt::black);
    s.tafsirTextColor = isDark ? QColor::fromRgba(0xFFE0E0E0) : Grey::s800;
    // Translucent in both themes, so code that needs the colour really seen behind the text must
    // first blend it over backgroundColor.
    s.tafsirBackgroundColor =
        isDark ? withAlpha(QColor::fromRgba(0xFF212121), 0.5) : withAlpha(Grey::s200, 0.7);
    s.dividerColor = kTeal;
    s.readMoreText = HostLanguage::pick(QStringLiteral("اقرأ المزيد"), QStringLiteral("Read more"));
    s.readLessText = HostLanguage::pick(QStringLiteral("اقرأ أقل"), QStringLiteral("Read less"));
    s.toggleColor = primary;
    s.toggleTextStyle = TextLook{QString(), 13, 600, primary, 0};
    s.cardPadding = QMargins(16, 12, 16, 12);
    s.tafsirPadding = QMargins(16, 8, 16, 8);
    s.ayahNumberColor = primary;
    s.headerRowColor = withAlpha(primary, 0.1);
    s.iconColor = primary;
    // Written as 0xAARRGGBB and read with QColor::fromRgba, which keeps the alpha. The position in
    // this list is the colour index that toggleBookmark takes and that names the bookmark buttons.
    s.bookmarkColors = {0xAAFFD354, 0xAAF36077, 0xAA00CD00};
    return s;
}

// Sets the colours alone; the side ratio and the divider's width stay as the struct initialises
// them.
QuranTafsirSideStyle QuranTafsirSideStyle::defaults(const StyleContext &, bool isDark) {
    QuranTafsirSideStyle s;
    s.panelBackgroundColor = isDark ? QColor::fromRgba(0xFF212121) : QColor::fromRgba(0xFFFAFAFA);
    s.dividerColor = isDark ? Grey::s700 : QColor::fromRgba(0xFFE0E0E0);
    return s;
}

// Finds the page's first ayah by halving the range of running numbers, then walks on from it. This
// relies on page numbers never falling as the running number rises. A page without ayahs gives an
// empty list.
QList<MenuAyah> ayahsOfPage(const MushafPageSource &src, int page) {
    // Lowest running number whose page is at least `page`.
    int lo = 1, hi = 6236;
    // Ends with lo on the first ayah that is not before the page, after at most 13 lookups. An
    // ayah the source cannot give counts as not before it, so the search moves down.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const auto a = src.ayahByUq(mid);
        if (a && a->page < page)
            lo = mid + 1;
        else
            hi = mid;
    }
    QList<MenuAyah> out;
    for (int uq = lo; uq <= 6236; ++uq) {
        const auto a = src.ayahByUq(uq);
        // The search may have stopped on an ayah of a later page or on none at all; the same test
        // that ends the walk then leaves the list empty.
        if (!a || a->page != page)
            break;
        out << *a;
    }
    return out;
}

// m_pageIndex starts at -1, which no real page has, so the first setPage below gets past its test
// for an unchanged page and builds the cards.
AyahTafsirInlinePage::AyahTafsirInlinePage(MushafPageSource *src, MushafState *session, TafsirCtrl &ctrl,
                                           int pageIndex, bool isDark, Options options, QWidget *parent)
    : QWidget(parent), m_src(src), m_session(session), m_ctrl(ctrl), m_pageIndex(-1), m_dark(isDark),
      m_options(options) {
    setObjectName(QStringLiteral("inline_page"));
    setLayoutDirection(Qt::RightToLeft);
    m_style = AyahTafsirInlineStyle::defaults(StyleContext::of(parent), isDark);
    m_tafsirStyle = TafsirTheme::resolve(parent, std::nullopt, isDark);
    setAutoFillBackground(true);
    // A default that the owner may replace: the side panel sets a palette of its own after
    // construction.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_style.backgroundColor);
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The strip with the chooser and the text size.
    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("inline_tafsir_header"));
    // The rule names the strip's object name so that it does not spread to the chooser and buttons
    // inside it.
    strip->setStyleSheet(QStringLiteral("#inline_tafsir_header{background:%1;border-bottom:1px solid %2;}")
                             .arg(css(m_style.backgroundColor), css(m_style.dividerColor)));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 12, 4);
    row->addWidget(new ChangeTafsirDialog(ctrl, m_tafsirStyle, isDark, strip), 1);
    // The selected row without text, where it can be fetched.
    m_download = new QPushButton(m_tafsirStyle.downloadText, strip);
    m_download->setObjectName(QStringLiteral("inline_tafsir_download"));
    m_download->setCursor(Qt::PointingHandCursor);
    {
        const QColor accent = readableOn(m_tafsirStyle.selectedBorderColor, m_style.backgroundColor);
        m_download->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:8px;"
                           "padding:4px 12px;}")
                .arg(accent.name(), readableOn(Qt::white, accent).name()));
    }
    // Hidden until refreshDownload finds that the selected row has no text and can be fetched.
    m_download->hide();
    connect(m_download, &QPushButton::clicked, this, [this] {
        // The coroutine takes what it needs as parameters, because these are copied into its frame
        // while captures would die with the temporary lambda at the first wait. The QPointer tells
        // afterwards whether the page still exists; the controller is a plain pointer and must
        // outlive the download.
        [](QPointer<AyahTafsirInlinePage> self, TafsirCtrl *ctrl) -> QCoro::Task<void> {
            if (co_await ctrl->downloadSelected() && self)
                self->load(true);
        }(QPointer<AyahTafsirInlinePage>(this), &m_ctrl);
    });
    connect(&m_ctrl, &TafsirCtrl::downloadProgressChanged, this, &AyahTafsirInlinePage::refreshDownload);
    row->addWidget(m_download);
    row->addStretch();
    row->addWidget(new FontSizeDropDown(ctrl, isDark, m_tafsirStyle, strip));
    outer->addWidget(strip);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("inline_tafsir_download_error"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setContentsMargins(12, 4, 12, 4);
    {
        QPalette fp = m_failure->palette();
        fp.setColor(QPalette::WindowText, readableOn(m_tafsirStyle.errorColor, m_style.backgroundColor));
        m_failure->setPalette(fp);
    }
    // Shown by refreshDownload when the selected row has a failure to report; while hidden it adds
    // nothing to the height fitToCards works out.
    m_failure->hide();
    outer->addWidget(m_failure);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards are the Tab stop; a click on the list still lets the keys scroll it.
    m_scroll->setFocusPolicy(Qt::ClickFocus);
    outer->addWidget(m_scroll, 1);
    // The card the keyboard went to by a click or by Tab is the one Tab reaches next time.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus that leaves the cards, or goes to the strip, does not change the current card, so
        // Tab comes back to the same one.
        if (!now || !m_list || !m_list->isAncestorOf(now))
            return;
        for (int i = 0; i < m_cards.size(); ++i)
            if ((m_cards[i] == now || m_cards[i]->isAncestorOf(now)) && i != m_currentCard) {
                // The index is changed before the focus policies are redone, since applyCardReach
                // reads it. focusCard also sets it before moving the focus, so this branch is
                // skipped for its own moves.
                m_currentCard = i;
                applyCardReach();
                break;
            }
    });

    connect(&m_ctrl, &TafsirCtrl::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("actualTafsirContent")) {
            // Forces a fetch if another row was chosen since the last load. For the same row load
            // does nothing when its text is already here, so repeated announcements cost little.
            load(m_ctrl.radioValue() != m_lastRadioValue);
        } else if (channel == QLatin1String("change_font_size")) {
            // The size goes into each card's fonts, inline styles and collapsed height, so the
            // cards are built anew; their text is not fetched again.
            rebuildCards();
        } else if (channel == QLatin1String("tafsirs_menu_list")) {
            rebuildIfChanged();
        }
    });
    // The page also works without a session: the cards then show no bookmarks or selection and do
    // not follow the current page.
    if (m_session) {
        connect(m_session, &MushafState::updated, this, [this](const QString &channel) {
            if (channel == QLatin1String("bookmarks"))
                rebuildCards();
        });
        // Page numbers start at 1 and indexes at 0: page 1 is index 0 and page 604 is index 603.
        // The clamp keeps a number outside that range on the first or last page.
        if (m_options.followCurrentPage)
            connect(m_session, &MushafState::pageChanged, this,
                    [this](int page) { setPage(std::clamp(page - 1, 0, 603)); });
    }
    if (m_src)
        connect(m_src, &MushafPageSource::loaded, this, [this] {
            // The index is the same as before, but the ayahs were looked up while the source was
            // not loaded and came out empty. Putting -1 in its place makes setPage look them up
            // again.
            const int index = m_pageIndex;
            m_pageIndex = -1;
            setPage(index);
        });
    // The session's page takes the place of the index handed in, so a panel opened in the middle
    // of reading starts beside the page being read.
    if (m_options.followCurrentPage && m_session)
        pageIndex = std::clamp(m_session->currentPageNumber() - 1, 0, 603);
    // Comes after the scroll area, the download button and the failure line are made, because
    // rebuildCards uses all three.
    setPage(pageIndex);
    // The cards are on screen before the text is asked for; when it arrives, rebuildIfChanged puts
    // it in them.
    load(false);
}

// Having this object as its context would end the connection only in QObject's destructor, and
// QWidget's destructor deletes the children before that, when m_cards no longer exists.
AyahTafsirInlinePage::~AyahTafsirInlinePage() {
    // The cards are deleted after this body, the focus moving as they go:
    // the watch must not reach a page half taken down.
    disconnect(m_focusWatch);
}

// Keeps the strip and the cards in step about whether Tab may reach them. Nothing is done when the
// state is unchanged, so it can be told repeatedly.
void AyahTafsirInlinePage::setOnShownPage(bool shown) {
    if (m_onShownPage == shown)
        return;
    m_onShownPage = shown;
    setTabReachable(findChild<QWidget *>(QStringLiteral("inline_tafsir_header")), shown);
    applyCardReach();
}

// Makes the list one Tab stop with its tools: of five cards with the third current, that card and
// its buttons take Tab and the other four take clicks. It must run after each change of
// m_currentCard, of the cards or of m_onShownPage.
void AyahTafsirInlinePage::applyCardReach() {
    for (int i = 0; i < m_cards.size(); ++i) {
        // The others stay in the chain's order for a click or a move to make them current.
        const Qt::FocusPolicy policy = m_onShownPage && i == m_currentCard ? Qt::StrongFocus : Qt::ClickFocus;
        m_cards[i]->setFocusPolicy(policy);
        for (QAbstractButton *tool : m_cards[i]->findChildren<QAbstractButton *>())
            tool->setFocusPolicy(policy);
    }
}

// Moves the keyboard to a card and scrolls it into sight. An index before the first or after the
// last card finds no card, so the focus and the current card stay as they are.
void AyahTafsirInlinePage::focusCard(int index) {
    QWidget *card = m_cards.value(index);
    if (!card)
        return;
    m_currentCard = index;
    applyCardReach();
    // Moved by the keys: the ring marks it.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    card->setFocus(Qt::TabFocusReason);
    // Into sight, its top first: in the page's own list or the column around it.
    for (QWidget *p = card->parentWidget(); p; p = p->parentWidget()) {
        // Areas with nothing to scroll are passed over: when this page grows with its cards its
        // own list has no range, and the column around it is the one to move.
        auto *area = qobject_cast<QScrollArea *>(p);
        if (!area || !area->widget() || area->verticalScrollBar()->maximum() <= 0)
            continue;
        // The card's place in the content's coordinates, the same scale as the scroll bar's value.
        const QRect r(card->mapTo(area->widget(), QPoint(0, 0)), card->size());
        QScrollBar *bar = area->verticalScrollBar();
        const int view = area->viewport()->height();
        // A card above the view, or taller than it, is put with its top at the top. One that ends
        // below is moved up just far enough: with a view of 400 at 100, a card from 450 to 599
        // sets the bar to 200.
        if (r.top() < bar->value() || r.height() > view)
            bar->setValue(r.top());
        else if (r.bottom() >= bar->value() + view)
            bar->setValue(r.bottom() - view + 1);
        // The nearest area that can scroll is enough; those further out are left where they are.
        break;
    }
}

// Decides what a key pressed on a card does. True means it was used here and eventFilter stops it;
// false lets it go its usual way.
bool AyahTafsirInlinePage::cardKey(int card, QKeyEvent *key) {
    // The keypad flag is dropped so that the keypad's Enter and arrows act like the main ones.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mods != Qt::NoModifier)
            return false;
        // Counts as used even at the first or last card, so an arrow with no card to go to does
        // not go on to turn or scroll the page.
        focusCard(card + (key->key() == Qt::Key_Down ? 1 : -1));
        return true;
    case Qt::Key_F10:
        // F10 opens the tools with Shift alone and from there shares the Enter and Menu case.
        if (mods != Qt::ShiftModifier)
            return false;
        Q_FALLTHROUGH();
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Menu: {
        // To the card's first tool.
        const QList<QAbstractButton *> tools = m_cards[card]->findChildren<QAbstractButton *>();
        for (QAbstractButton *tool : tools)
            if (tool->isVisible() && tool->isEnabled()) {
                window()->setAttribute(Qt::WA_KeyboardFocusChange);
                tool->setFocus(Qt::TabFocusReason);
                return true;
            }
        // A card without a usable tool leaves the key unused, so it is not swallowed with nothing
        // to show for it.
        return false;
    }
    default:
        break;
    }
    // The other keys turn and move the page, as on the other layouts: the
    // page view around the card, or the one beside this panel.
    for (QWidget *p = parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        // Each ancestor is first tried as the page view itself, then searched for one inside it.
        // The first finds the view this page is a leaf of; the second finds the printed page's
        // view from an ancestor it shares with the side panel.
        auto *pager = qobject_cast<PatchedPreloadPageView *>(p);
        if (!pager)
            pager = p->findChild<PatchedPreloadPageView *>();
        if (pager)
            return pager->handleKey(key->key(), key->modifiers());
    }
    return false;
}

// Makes another page current: looks up its ayahs, closes all its cards and builds them. The index
// starts at 0 while the source counts pages from 1, hence the added one. A call for the page
// already set does nothing.
void AyahTafsirInlinePage::setPage(int pageIndex) {
    if (pageIndex == m_pageIndex)
        return;
    m_pageIndex = pageIndex;
    // Without a loaded source the list is empty and rebuildCards shows a waiting mark in its
    // place.
    m_ayahs = m_src && m_src->isLoaded() ? ayahsOfPage(*m_src, pageIndex + 1) : QList<MenuAyah>{};
    // One flag per ayah at the same position; buildCard and toggleExpanded use the card's index
    // for it.
    m_expanded = QList<bool>(m_ayahs.size(), false);
    rebuildCards();
}

// Asks the controller for the selected row's text and rebuilds once it has come. The row is noted
// even when nothing is fetched, because the "actualTafsirContent" handler compares with it to see
// a change of row.
void AyahTafsirInlinePage::load(bool force) {
    m_lastRadioValue = m_ctrl.radioValue();
    const auto selected = m_ctrl.selectedTafsir();
    if (!selected)
        return;
    QPointer<AyahTafsirInlinePage> self(this);
    // Read before the wait, so the kind of fetch belongs to the row that was selected when the
    // load began.
    const bool keyed = selected->isKeyedFormat;
    if (!force && m_ctrl.selectedTextLoaded())
        return;
    [](QPointer<AyahTafsirInlinePage> self, TafsirCtrl *ctrl, bool keyed) -> QCoro::Task<void> {
        if (keyed)
            co_await ctrl->fetchTranslate();
        else
            co_await ctrl->fetchData();
        // The page may have been deleted while the text was fetched, for instance when the reader
        // has gone on to other pages.
        if (self)
            self->rebuildIfChanged();
    }(self, &m_ctrl, keyed);
}

// What the controller contributes to the look of all cards: row, whether its text is here, and
// text size. The page, the expanded flags and the bookmarks are left out, as their changes call
// rebuildCards directly.
AyahTafsirInlinePage::CardsSource AyahTafsirInlinePage::cardsSource() const {
    return {m_ctrl.radioValue(), m_ctrl.selectedTextLoaded(), m_ctrl.fontSize()};
}

// When the three values are as they were, just the download button and failure line can have
// changed, and these are brought up to date without touching the cards.
void AyahTafsirInlinePage::rebuildIfChanged() {
    // Every page asks for a missing row's text when it is built, and each
    // failed fetch announces the list several times: building every card of
    // every page again for each took the whole thread on a slow machine.
    if (cardsSource() != m_builtFrom)
        rebuildCards();
    else
        refreshDownload();
}

int AyahTafsirInlinePage::cardCount() const {
    return int(m_ayahs.size());
}

// Reads the label as built, so it includes a notice shown in place of text. An index outside the
// cards gives an empty string.
QString AyahTafsirInlinePage::cardTafsirText(int card) const {
    return card >= 0 && card < m_texts.size()
               ? QTextDocumentFragment::fromHtml(m_texts[card]->text()).toPlainText()
               : QString();
}

QString AyahTafsirInlinePage::cardTafsirHtml(int card) const {
    return card >= 0 && card < m_texts.size() ? m_texts[card]->text() : QString();
}

bool AyahTafsirInlinePage::isExpanded(int card) const {
    return m_expanded.value(card);
}

// Flips the flag and builds all cards again; rebuildCards keeps the scroll position and the focus,
// so the reader stays at the card.
void AyahTafsirInlinePage::toggleExpanded(int card) {
    if (card < 0 || card >= m_expanded.size())
        return;
    m_expanded[card] = !m_expanded[card];
    rebuildCards();
}

std::optional<AyahPlace> AyahTafsirInlinePage::ayahPlace(int ayahUq) {
    // Below the page in one column, the ayah is brought into sight on the page.
    if (m_grow)
        return std::nullopt;
    // Cards and ayahs are built in the same order, so one index serves both; the second bound
    // covers cards not built yet.
    for (int i = 0; i < m_ayahs.size() && i < m_cards.size(); ++i) {
        if (m_ayahs[i].uq != ayahUq)
            continue;
        QWidget *card = m_cards[i];
        const auto *ayah = card->findChild<QLabel *>(QStringLiteral("inline_ayah"));
        if (!ayah || card->height() <= 0 || ayah->height() <= 0) // not laid out yet
            return std::nullopt;
        // Covers the card from its top to the end of the ayah's label and leaves the tafsir box
        // out. The added one turns the last pixel row into a height: a label ending at row 79
        // gives 80.
        return AyahPlace{card, QRect(0, 0, card->width(), ayah->geometry().bottom() + 1)};
    }
    return std::nullopt;
}

// Pressing the colour the ayah already has removes its bookmark; another colour, or none before,
// saves one. The cards are not touched here: the session's "bookmarks" announcement rebuilds them.
void AyahTafsirInlinePage::toggleBookmark(int card, int colourIndex) {
    if (!m_session || card < 0 || card >= m_ayahs.size() || colourIndex < 0 ||
        colourIndex >= m_style.bookmarkColors.size())
        return;
    const QColor colour = QColor::fromRgba(m_style.bookmarkColors[colourIndex]);
    const auto existing = m_session->bookmarkFor(m_ayahs[card].uq);
    if (existing && existing->color.rgba() == colour.rgba())
        m_session->removeBookmark(existing->id);
    else
        m_session->saveBookmark(m_ayahs[card].uq, colour);
}

// Builds the rich text of one card's tafsir and sets its reading direction through rtl, which must
// not be null. An empty result means there is nothing to show, and buildCard puts its own notice
// or the host's view there.
QString AyahTafsirInlinePage::tafsirHtml(const MenuAyah &ayah, bool expanded, bool *rtl) const {
    const auto selected = m_ctrl.selectedTafsir();
    *rtl = true;
    if (!selected)
        return {};
    const int size = qRound(m_ctrl.fontSize());
    QString body;
    // An ayah the work leaves without text is said to be so.
    const bool blank = m_ctrl.selectedTextLoaded() && m_ctrl.ayahHasNoText(ayah.surah, ayah.ayah);
    const QString blankNotice = QStringLiteral("<i>%1</i>").arg(TafsirSheet::blankAyahText().toHtmlEscaped());
    // Leaves the body empty, which ends in the empty result below.
    if (!m_ctrl.selectedTextLoaded()) {
        // An earlier row's text still held is not this row's.
    } else if (!selected->isKeyedFormat) {
        // The rows are marked-up fragments: styled when expanded, their bare words when collapsed.
        if (blank) {
            *rtl = HostLanguage::isArabic();
            body = blankNotice;
        } else if (const auto row = m_ctrl.tafsirRowForAyah(ayah.surah, ayah.ayah)) {
            // Markup that fails this test is replaced by a notice and is not handed to the span
            // parser.
            if (!TextSpanExtension::isReadableMarkup(row->tafsirText))
                body = QStringLiteral("<i>%1</i>").arg(TafsirSheet::unreadableText().toHtmlEscaped());
            else
                body =
                    expanded
                        ? styledSpansHtml(TextSpanExtension::toStyledSpans(row->tafsirText, m_dark),
                                          blendOver(m_style.tafsirBackgroundColor, m_style.backgroundColor))
                        : strippedMarkup(row->tafsirText);
        }
    } else {
        *rtl = isRightToLeftName(selected->name);
        if (const auto entry = m_ctrl.translationForAyah(ayah.surah, ayah.ayah)) {
            // A translation is plain text, so it is escaped before it becomes part of the rich
            // text; the notice is markup already.
            body = blank ? blankNotice : entry->cleanText().toHtmlEscaped();
            const QList<ShownFootnote> notes = footnotesToShow(*entry);
            // With no notes the notice stands alone and reads in the interface's direction. With
            // notes the translation's own direction is kept for them.
            if (blank && notes.isEmpty())
                *rtl = HostLanguage::isArabic();
            // Notes are left out of the collapsed card. Their sizes follow the text size: at 20
            // the heading is 19, the number 18 and the note 17.
            if (expanded && !notes.isEmpty()) {
                body += QStringLiteral("<br/><br/><b style='font-size:%1px'>%2:</b><br/>")
                            .arg(qRound(size * 0.95))
                            .arg(TafsirSheet::footnotesTitle());
                for (const ShownFootnote &n : notes) {
                    // A note the source gives as one text carries its own numbers.
                    const QString number = n.number > 0
                                               ? QStringLiteral("<b style='font-size:%1px'>(%2) </b>")
                                                     .arg(qRound(size * 0.9))
                                                     .arg(n.number)
                                               : QString();
                    // The note's text is filled in last. Each arg call replaces the lowest place
                    // still open, so a "%2" inside a text filled in earlier would be taken for a
                    // place.
                    body += QStringLiteral("%1<span style='font-size:%2px'>%3</span><br/><br/>")
                                .arg(number)
                                .arg(qRound(size * 0.85))
                                .arg(n.text.toHtmlEscaped().replace(QLatin1Char('\n'), "<br/>"));
                }
            }
        }
    }
    if (body.isEmpty())
        return {};
    // The body goes in last for the same reason: percent signs in a tafsir are then not read as
    // places. The line height of 150% is what the factor 1.5 in buildCard's collapsed height
    // answers to.
    return QStringLiteral("<div dir='%1' style='font-size:%2px;line-height:150%'>%3</div>")
        .arg(*rtl ? QStringLiteral("rtl") : QStringLiteral("ltr"))
        .arg(size)
        .arg(body);
}

// Builds the widgets of one ayah. The card's index is the number of texts so far, so the cards
// must be built in order after m_texts is cleared, and each must add exactly one label to it.
QWidget *AyahTafsirInlinePage::buildCard(const MenuAyah &ayah) {
    const int card = int(m_texts.size());
    const bool selected = m_session && m_session->isSelected(ayah.uq);
    auto *box = new QFrame(m_list);
    box->setObjectName(QStringLiteral("inline_card"));
    box->setAccessibleName(HostLanguage::pick(QStringLiteral("الآية %1").arg(arabicDigits(ayah.ayah)),
                                              QStringLiteral("Ayah %1").arg(ayah.ayah)));
    // Applies until applyCardReach sets the real policy. It must not be NoFocus meanwhile, as
    // rebuildCards leaves such widgets out of the Tab chain.
    box->setFocusPolicy(Qt::StrongFocus);
    // Sends the card's key presses through eventFilter to cardKey.
    box->installEventFilter(this);
    const QColor primary = m_tafsirStyle.selectedBorderColor;
    // The tint of a selected ayah is blended to an opaque colour because fill.name() below writes
    // no alpha.
    const QColor fill = selected
                            ? blendOver(withAlpha(primary, m_dark ? 0.24 : 0.12), m_style.backgroundColor)
                            : m_style.backgroundColor;
    box->setStyleSheet(
        QStringLiteral("#inline_card{background:%1;border-bottom:%2px solid %3;%4}")
            .arg(fill.name())
            .arg(m_style.dividerThickness)
            .arg(css(m_style.dividerColor))
            .arg(selected ? QStringLiteral("border-right:4px solid %1;").arg(primary.name()) : QString()));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(m_style.cardPadding);
    const int fontSize = qRound(m_ctrl.fontSize());
    if (ayah.ayah == 1 && m_src) {
        auto *banner = new QLabel(m_src->surahNameArabic(ayah.surah), box);
        banner->setObjectName(QStringLiteral("inline_surah_banner"));
        banner->setAlignment(Qt::AlignCenter);
        banner->setFont(PackageFonts::font(PackageFonts::kCairo, 20, 700));
        banner->setStyleSheet(QStringLiteral("color:%1;padding:6px;border:1px solid %2;border-radius:8px;")
                                  .arg(m_style.ayahTextColor.name(), css(m_style.dividerColor)));
        col->addWidget(banner);
    }
    if (m_options.showHeaderRow) {
        auto *header = new QFrame(box);
        header->setObjectName(QStringLiteral("inline_header_row"));
        header->setStyleSheet(QStringLiteral("#inline_header_row{background:%1;border-radius:%2px;}"
                                             "QPushButton{color:%3;border:none;padding:2px 6px;}")
                                  .arg(css(m_style.headerRowColor))
                                  .arg(m_style.cornerRadius)
                                  .arg(m_style.iconColor.name()));
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(int(m_style.iconSpacing));
        // Looked up while the card is built; a later change shows through the rebuild that follows
        // the session's "bookmarks" announcement.
        const auto bookmark = m_session ? m_session->bookmarkFor(ayah.uq) : std::nullopt;
        auto *number = new QLabel(header);
        if (bookmark && m_options.showAyahBookmarkedIcon) {
            // The ribbon in its bookmark's colour: each colour is a list of its own.
            constexpr int kRibbon = 30;
            // The pixmap is made in device pixels and marked with the ratio, so the ribbon stays
            // sharp: at a ratio of 2 it is 60 by 60 pixels and still takes 30 by 30 in the layout.
            const qreal dpr = devicePixelRatioF();
            QPixmap ribbon(QSize(kRibbon, kRibbon) * dpr);
            ribbon.setDevicePixelRatio(dpr);
            ribbon.fill(Qt::transparent);
            QPainter p(&ribbon);
            QColor colour = bookmark->color;
            // Bookmarks saved from the buttons carry the translucent colours of the style; the
            // ribbon is drawn in full strength.
            colour.setAlpha(255);
            paintIcon(p, Icon::Bookmark, QRectF(0, 0, kRibbon, kRibbon), colour);
            // Painting must end before the pixmap is given to the label.
            p.end();
            number->setObjectName(QStringLiteral("inline_bookmark_mark"));
            number->setPixmap(ribbon);
        } else {
            // A label of the interface, in its digits (the end mark on the text is the mushaf's).
            number->setText(HostLanguage::pick(arabicDigits(ayah.ayah), QString::number(ayah.ayah)));
            number->setFont(PackageFonts::font(PackageFonts::kCairo, fontSize + 5));
            number->setStyleSheet(QStringLiteral("color:%1;").arg(m_style.ayahNumberColor.name()));
        }
        row->addWidget(number);
        row->addStretch();
        // Captures by reference because it is used and dropped inside buildCard. The actions
        // passed to it outlive this call, so they take their values by copy.
        auto button = [&](const QString &text, const QString &objectName, const QString &name,
                          std::function<void()> act) {
            auto *b = new QPushButton(text, header);
            b->setObjectName(objectName);
            b->setAccessibleName(name);
            b->setToolTip(name);
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &QPushButton::clicked, this, std::move(act));
            row->addWidget(b);
            return b;
        };
        const bool dark = m_dark;
        button(QStringLiteral("▶"), QStringLiteral("inline_play"),
               HostLanguage::pick(QStringLiteral("تشغيل"), QStringLiteral("Play")), [ayah, dark] {
                   // The hook is looked up at the click, not while building, so a player set later
                   // still works; with none set the button does nothing. The second argument is
                   // true here and false for playing on from this ayah.
                   if (AyahMenuHooks::instance().playAyah)
                       AyahMenuHooks::instance().playAyah(ayah, true, dark);
               });
        button(QStringLiteral("⏵⏵"), QStringLiteral("inline_play_from_here"),
               HostLanguage::pick(QStringLiteral("تشغيل من هنا"), QStringLiteral("Play from here")),
               [ayah, dark] {
                   if (AyahMenuHooks::instance().playAyah)
                       AyahMenuHooks::instance().playAyah(ayah, false, dark);
               });
        // Copies the ayah's text without the end mark and number that the label below may add.
        button(QStringLiteral("⧉"), QStringLiteral("inline_copy"),
               HostLanguage::pick(QStringLiteral("نسخ"), QStringLiteral("Copy")),
               [ayah] { QApplication::clipboard()->setText(ayah.text); });
        for (int i = 0; i < m_style.bookmarkColors.size(); ++i) {
            // Numbered: three buttons of one name could not be told apart by ear.
            auto *b = button(QStringLiteral("■"), QStringLiteral("inline_bookmark_%1").arg(i),
                             HostLanguage::pick(QStringLiteral("علامة %1").arg(arabicDigits(i + 1)),
                                                QStringLiteral("Bookmark %1").arg(i + 1)),
                             [this, card, i] { toggleBookmark(card, i); });
            // The button's own colour comes before the icon colour the header's rule gives; the
            // border and padding of that rule still apply.
            b->setStyleSheet(
                QStringLiteral("color:%1;").arg(css(QColor::fromRgba(m_style.bookmarkColors[i]))));
        }
        col->addWidget(header);
    }
    // The end of ayah sign U+06DD is followed directly by the digits, without a space, so a font
    // that supports it can set the number inside the sign.
    auto *ayahText =
        new QLabel(ayah.text + (m_options.showAyahNumber ? QStringLiteral(" \u06DD") + arabicDigits(ayah.ayah)
                                                         : QString()),
                   box);
    ayahText->setObjectName(QStringLiteral("inline_ayah"));
    ayahText->setWordWrap(true);
    ayahText->setAlignment(Qt::AlignCenter);
    ayahText->setFont(PackageFonts::font(PackageFonts::kHafs, fontSize));
    ayahText->setStyleSheet(QStringLiteral("color:%1;").arg(m_style.ayahTextColor.name()));
    col->addWidget(ayahText);
    col->addSpacing(10);

    auto *tafsirBox = new QFrame(box);
    tafsirBox->setObjectName(QStringLiteral("inline_tafsir_box"));
    tafsirBox->setStyleSheet(QStringLiteral("#inline_tafsir_box{background:%1;border-radius:%2px;}")
                                 .arg(css(m_style.tafsirBackgroundColor))
                                 .arg(m_style.cornerRadius));
    auto *inner = new QVBoxLayout(tafsirBox);
    inner->setContentsMargins(m_style.tafsirPadding);
    const bool expanded = m_expanded.value(card);
    bool rtl = true;
    const QString html = tafsirHtml(ayah, expanded, &rtl);
    // A blank ayah's line is a notice; it has more to show only if it has notes.
    bool otherRtl = rtl;
    const bool blank = m_ctrl.ayahHasNoText(ayah.surah, ayah.ayah);
    // Builds the text for the opposite state and compares: if opening the card would change
    // nothing, no toggle is made. Ayahs with text skip this second build, and otherRtl keeps it
    // from overwriting the direction in use.
    const bool nothingMore = blank && tafsirHtml(ayah, !expanded, &otherRtl) == html;
    auto *text = new QLabel(html, tafsirBox);
    text->setObjectName(QStringLiteral("inline_tafsir_text"));
    QWidget *emptyView = nullptr;
    if (html.isEmpty()) {
        // The row's file is missing or empty, or it lacks this ayah: the
        // host's empty state says so (the label keeps the notice as its text).
        text->setText(TafsirSheet::noTafsirText());
        text->setFont(PackageFonts::font(PackageFonts::kCairo, fontSize));
        rtl = true;
        // The host's view is optional and may also decline by returning null; the label then stays
        // visible with its notice.
        if (TafsirSheet::noTafsirView && (emptyView = TafsirSheet::noTafsirView(tafsirBox))) {
            emptyView->setObjectName(QStringLiteral("inline_tafsir_empty"));
            text->hide();
        }
    }
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    text->setAlignment(Qt::AlignJustify | Qt::AlignTop);
    // Checked against the colour really behind the text, the translucent box over the page.
    const QColor notice =
        readableOn(Grey::s500, blendOver(m_style.tafsirBackgroundColor, m_style.backgroundColor));
    text->setStyleSheet(
        QStringLiteral("color:%1;").arg((html.isEmpty() || blank ? notice : m_style.tafsirTextColor).name()));
    if (!expanded) {
        // Collapsed: as many lines as the style allows.
        const QFontMetrics fm(PackageFonts::font(QString(), fontSize));
        // Limits the height and not the text itself, so the rest is cut off. The 1.5 matches the
        // line height in tafsirHtml: a line spacing of 30 and a limit of 3 lines give 135 pixels.
        text->setMaximumHeight(int(fm.lineSpacing() * 1.5 * m_style.collapsedMaxLines));
    }
    inner->addWidget(text);
    if (emptyView)
        inner->addWidget(emptyView);
    // Added for cards with a notice too, which keeps the label positions equal to the card
    // indexes.
    m_texts << text;
    if (!html.isEmpty() && !nothingMore) {
        auto *toggle = new QPushButton((expanded ? m_style.readLessText + QStringLiteral(" ▲")
                                                 : m_style.readMoreText + QStringLiteral(" ▼")),
                                       tafsirBox);
        toggle->setObjectName(QStringLiteral("inline_toggle"));
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:%3;border:none;")
                                  .arg(m_style.toggleTextStyle.color.name())
                                  .arg(m_style.toggleTextStyle.size)
                                  .arg(m_style.toggleTextStyle.weight));
        // The index stays right for as long as the button exists, as a rebuild replaces the
        // buttons together with the cards.
        connect(toggle, &QPushButton::clicked, this, [this, card] { toggleExpanded(card); });
        inner->addWidget(toggle, 0, Qt::AlignLeading);
    }
    col->addWidget(tafsirBox);
    return box;
}

// Replaces the whole list of cards with one built from the current page, text, flags and
// bookmarks. All changes to what the cards show come through here, so what must outlast a rebuild
// is saved first and put back at the end.
void AyahTafsirInlinePage::rebuildCards() {
    // The same page built again (its text loaded, a card opened, a bookmark)
    // stays where it was read, and the keyboard on the control it was on.
    const bool samePage = m_builtPage == m_pageIndex;
    // Another page starts at its top.
    const int keep = samePage ? m_scroll->verticalScrollBar()->value() : 0;
    int keptCard = -1;
    QString keptName;
    if (QWidget *focused = QApplication::focusWidget();
        samePage && focused && m_list && m_list->isAncestorOf(focused)) {
        for (int i = 0; i < m_cards.size(); ++i)
            if (m_cards[i] == focused || m_cards[i]->isAncestorOf(focused))
                keptCard = i;
        // The focused widget is about to be deleted, so it is remembered by card index and object
        // name, which its successor will share.
        keptName = focused->objectName();
    }
    if (!samePage)
        m_currentCard = 0;
    m_builtPage = m_pageIndex;
    // Noted as the cards are built, so that rebuildIfChanged compares later values with what is on
    // screen.
    m_builtFrom = cardsSource();
    // The old labels and cards still exist here and go with the old list below; the pointers are
    // dropped first so that nothing reaches them while they are deleted.
    m_texts.clear();
    m_cards.clear();
    // m_list points at the new list before the old one is deleted, so the focus watch, which may
    // run during the deletion, looks in the new one.
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("inline_cards"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // Tells a source that is still loading from a page that has no ayahs; the second shows
    // nothing.
    if (m_ayahs.isEmpty() && m_src && !m_src->isLoaded()) {
        auto *wait = new QLabel(QStringLiteral("…"), m_list);
        wait->setAlignment(Qt::AlignCenter);
        m_listLayout->addWidget(wait);
    }
    for (const MenuAyah &a : std::as_const(m_ayahs)) {
        m_cards << buildCard(a);
        m_listLayout->addWidget(m_cards.last());
    }
    m_listLayout->addStretch();
    m_scroll->setWidget(m_list); // deletes the previous list
    m_scroll->verticalScrollBar()->setValue(keep);
    m_list->installEventFilter(this);
    // The cards and their tools in the Tab chain after the strip, in the order read.
    QWidget *previous = nullptr;
    // Ends with the strip's last control that can take focus, the point in the Tab chain after
    // which the cards follow.
    if (auto *strip = findChild<QWidget *>(QStringLiteral("inline_tafsir_header")))
        for (QWidget *w : strip->findChildren<QWidget *>())
            if (w->window() == window() && w->focusPolicy() != Qt::NoFocus)
                previous = w;
    // Children are listed parent first and in the order of creation, so a card comes before its
    // tools and those before the next card. Widgets in another window are left out, since
    // setTabOrder needs both in the same one.
    for (QWidget *w : m_list->findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::NoFocus || w->window() != window())
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    if (keptCard >= 0)
        m_currentCard = keptCard;
    // Without cards the upper bound would be -1, so it is raised to 0 to keep the clamp's range
    // valid.
    m_currentCard = std::clamp(m_currentCard, 0, std::max(0, int(m_cards.size()) - 1));
    applyCardReach();
    // keptCard is -1 when the focus was elsewhere and finds no card, so a rebuild does not pull
    // the keyboard over from another place.
    if (QWidget *card = m_cards.value(keptCard)) {
        // If the control has no successor the card itself takes the focus. That also serves a
        // focus that was on the card, as findChild does not find the widget it is called on.
        QWidget *named = keptName.isEmpty() ? nullptr : card->findChild<QWidget *>(keptName);
        (named ? named : card)->setFocus(Qt::OtherFocusReason);
    }
    // Before fitToCards, because the failure line counts towards the height when it is shown.
    refreshDownload();
    fitToCards();
    // The page view hands the keyboard to the cards once there are some.
    if (auto *pager = qobject_cast<PatchedPreloadPageView *>(parentWidget()))
        pager->refreshKeys();
}

// When growing, the page is as tall as its cards and an outer column does the scrolling. Turning
// it off lifts the fixed height again, or the page would keep its last one in the row layout.
void AyahTafsirInlinePage::setGrowsWithCards(bool grow) {
    m_grow = grow;
    m_scroll->setVerticalScrollBarPolicy(grow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (grow) {
        fitToCards();
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void AyahTafsirInlinePage::fitToCards() {
    if (!m_grow || !m_list || !m_list->layout())
        return;
    // Before the first layout the viewport may have no width yet, and the page's own stands in for
    // it.
    const int w = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    QLayout *cards = m_list->layout();
    // The texts wrap, so the height depends on the width; the plain size hint is used when the
    // layout has no such dependence.
    const int list =
        cards->hasHeightForWidth() ? cards->totalHeightForWidth(w) : cards->totalSizeHint().height();
    int above = 0;
    // Asks isHidden, which tells whether the widget itself was hidden, rather than isVisible,
    // which is false for the strip too until the page is on screen.
    for (QWidget *w :
         {findChild<QWidget *>(QStringLiteral("inline_tafsir_header")), static_cast<QWidget *>(m_failure)})
        if (w && !w->isHidden())
            above += w->sizeHint().height();
    // A strip of 40 over cards of 900 makes the page 940 tall, so the inner list has nothing left
    // to scroll.
    setFixedHeight(above + list);
}

// Watches the list for changes of layout and the cards for keys. A layout request is passed on
// after the fit; a key stops here only when cardKey used it.
bool AyahTafsirInlinePage::eventFilter(QObject *watched, QEvent *event) {
    // A card opened or closed, or its text arrived: the panel grows with it.
    if (watched == m_list && event->type() == QEvent::LayoutRequest)
        fitToCards();
    // The cast pointer is only compared with the cards, so it does not matter that the watched
    // object may be the list, which gives -1.
    if (event->type() == QEvent::KeyPress)
        if (const int card = int(m_cards.indexOf(static_cast<QWidget *>(watched)));
            card >= 0 && cardKey(card, static_cast<QKeyEvent *>(event)))
            return true;
    return QWidget::eventFilter(watched, event);
}

void AyahTafsirInlinePage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    fitToCards(); // a new width wraps the texts anew
}

void AyahTafsirInlinePage::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The cards' numbers and names and their toggles' texts are the
    // interface's: built again in its language.
    if (e->type() == QEvent::LanguageChange) {
        // Only the two toggle texts are taken from the new defaults; the colours and measures in
        // use stay as they are. Before the first build there is no list, and the texts are simply
        // kept for it.
        const AyahTafsirInlineStyle now = AyahTafsirInlineStyle::defaults(StyleContext::of(this), m_dark);
        m_style.readMoreText = now.readMoreText;
        m_style.readLessText = now.readLessText;
        if (m_list)
            rebuildCards();
    }
}

// Brings the strip's button and the failure line in step with the selected row. It runs after each
// rebuild and on each progress signal, so it touches no card.
void AyahTafsirInlinePage::refreshDownload() {
    const int index = m_ctrl.radioValue();
    const bool fetching = m_ctrl.isDownloading() || m_ctrl.isDownloadStarting();
    m_download->setVisible(!m_ctrl.isLoading() && !m_ctrl.selectedTextLoaded() &&
                           m_ctrl.needsDownload(index));
    // Any running download blocks the button, but the progress text appears just when the download
    // is of the selected row.
    m_download->setEnabled(!fetching);
    m_download->setText(fetching && m_ctrl.downloadIndex() == index
                            ? downloadingLabel(m_tafsirStyle, m_ctrl.progressText())
                            : m_tafsirStyle.downloadText);
    // A failure is held back while a download runs and once the text is here, so an old message
    // does not stand beside a new try or a loaded text.
    const QString failure =
        fetching || m_ctrl.selectedTextLoaded() ? QString() : m_ctrl.downloadFailure(index);
    m_failure->setText(failure);
    m_failure->setLayoutDirection(HostLanguage::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_failure->setVisible(!failure.isEmpty());
}

QString AyahTafsirInlinePage::downloadFailureText() const {
    return m_failure->isHidden() ? QString() : m_failure->text();
}

// Takes over the page and the panel as its children. The page gets pageParts of ten shares and the
// panel the rest, so pageParts must lie between 1 and 9 for both to have a share.
TafsirSideArea::TafsirSideArea(QWidget *page, QWidget *panel, int pageParts, const QColor &divider,
                               int dividerWidth, QWidget *parent)
    : QWidget(parent), m_page(page), m_panel(panel), m_pageParts(pageParts), m_dividerWidth(dividerWidth) {
    setObjectName(QStringLiteral("quranWithTafsirSide"));
    // The page on the right of a row; above the tafsir when stacked.
    setLayoutDirection(Qt::RightToLeft);
    // Qt mirrors a LeftToRight box under a right-to-left layout direction, so the page, added
    // first, comes out on the right.
    m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("tafsir_side_divider"));
    m_line->setStyleSheet(QStringLiteral("background:%1;").arg(css(divider)));
    page->setParent(this);
    panel->setParent(this);
    m_box->addWidget(page, pageParts);
    m_box->addWidget(m_line);
    m_box->addWidget(panel, 10 - pageParts);
    // Settles the arrangement for the width of the moment; resizeEvent asks again when the real
    // width is known.
    arrange();
}

void TafsirSideArea::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    arrange();
}

bool TafsirSideArea::eventFilter(QObject *watched, QEvent *event) {
    // The column exists only while stacked, so it is tested first. Its viewport is watched because
    // a scroll bar coming or going changes the width the page may fill without resizing this
    // widget.
    if (m_column && watched == m_column->viewport() && event->type() == QEvent::Resize)
        fitPage();
    return QWidget::eventFilter(watched, event);
}

void TafsirSideArea::fitPage() {
    // The printed page fitted to the column's width, as tall as that makes it.
    if (m_column)
        m_page->setFixedHeight(pageCellHeightForWidth(m_column->viewport()->width()));
}

void TafsirSideArea::arrange() {
    // m_arranged lets the first call through whatever m_stacked holds. After that the widgets are
    // moved only when the width crosses the limit, not at each step of a resize.
    const bool stack = width() < kStackBelow;
    if (m_arranged && stack == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stack;
    auto *panel = qobject_cast<AyahTafsirInlinePage *>(m_panel);
    // Takes the three out of the box before they are placed anew; otherwise going from row to
    // column would leave them in two layouts.
    for (QWidget *w : {m_page, static_cast<QWidget *>(m_line), m_panel})
        m_box->removeWidget(w);
    if (stack) {
        // One column: the page at the column's width, its tafsir below it,
        // both scrolled together (a share of a narrow window's height drew
        // the page a third of the width wide).
        m_column = new QScrollArea(this);
        m_column->setObjectName(QStringLiteral("tafsir_side_column"));
        m_column->setFrameShape(QFrame::NoFrame);
        m_column->setWidgetResizable(true);
        m_column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_column->viewport()->setAutoFillBackground(false);
        m_columnContent = new QWidget;
        m_columnContent->setAutoFillBackground(false);
        auto *col = new QVBoxLayout(m_columnContent);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // Lifts the fixed width the line has as an upright divider, so it can span the column and
        // be fixed in height instead.
        m_line->setMinimumWidth(0);
        m_line->setMaximumWidth(QWIDGETSIZE_MAX);
        m_line->setFixedHeight(m_dividerWidth);
        col->addWidget(m_page);
        col->addWidget(m_line);
        col->addWidget(m_panel);
        col->addStretch();
        m_column->setWidget(m_columnContent);
        m_column->viewport()->installEventFilter(this);
        m_box->addWidget(m_column);
        // The panel shows all its cards at full height, leaving the column as the one thing that
        // scrolls.
        if (panel)
            panel->setGrowsWithCards(true);
        fitPage();
    } else {
        // Must come before the column is deleted: the three are children of its content and would
        // be deleted with it.
        for (QWidget *w : {m_page, static_cast<QWidget *>(m_line), m_panel})
            w->setParent(this);
        delete m_column; // the column's content, now empty, with it
        m_column = nullptr;
        m_columnContent = nullptr;
        // Undoes the fixed height fitPage gave the page in the column, so that the row can stretch
        // it again.
        m_page->setMinimumHeight(0);
        m_page->setMaximumHeight(QWIDGETSIZE_MAX);
        m_line->setMinimumHeight(0);
        m_line->setMaximumHeight(QWIDGETSIZE_MAX);
        m_line->setFixedWidth(m_dividerWidth);
        if (panel)
            panel->setGrowsWithCards(false);
        m_box->addWidget(m_page, m_pageParts);
        m_box->addWidget(m_line);
        m_box->addWidget(m_panel, 10 - m_pageParts);
        // Qt hides a widget when its parent is changed, so each is shown again after the move.
        for (QWidget *w : {m_page, static_cast<QWidget *>(m_line), m_panel})
            w->show();
    }
}

// Builds the printed page and its tafsir panel side by side. Without a controller the panel is
// given the first page's index.
QWidget *buildQuranWithTafsirSide(const ModeViewInputs &in, PageController *controller, TafsirCtrl &ctrl,
                                  QWidget *parent) {
    const bool dark = in.page.look.isDark;
    const QuranTafsirSideStyle style = QuranTafsirSideStyle::defaults(StyleContext::of(parent), dark);
    // Ten parts: the page and the panel share them by the style's ratio.
    const int pageParts = qBound(1, qRound(10 * (1 - style.sideRatio)), 9);
    QWidget *page = buildDefaultPageView(in, controller, parent);
    auto *panel = new AyahTafsirInlinePage(in.src, in.session, ctrl, controller ? controller->page() : 0,
                                           dark, AyahTafsirInlinePage::Options::sidePanel(), parent);
    panel->setObjectName(QStringLiteral("tafsir_side_panel"));
    // Replaces the background the panel set in its constructor; the cards keep the colours of
    // their own style.
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, style.panelBackgroundColor);
    panel->setPalette(pal);
    return new TafsirSideArea(page, panel, pageParts, style.dividerColor, qMax(1, qRound(style.dividerWidth)),
                              parent);
}

// Registers a builder for the two tafsir modes and answers null for other modes. The controller is
// captured by reference and must outlive the registered function.
void installTafsirModeViews(TafsirCtrl &ctrl) {
    TafsirModeViews::instance().build = [&ctrl](int mode, const ModeViewInputs &in,
                                                PageController *controller, QWidget *parent) -> QWidget * {
        if (mode == int(QuranDisplayMode::quranWithTafsirSide))
            return buildQuranWithTafsirSide(in, controller, ctrl, parent);
        if (mode != int(QuranDisplayMode::ayahWithTafsirInline))
            return nullptr;
        const bool dark = in.page.look.isDark;
        // Runs later, when the page view needs a page, so the inputs are copied rather than
        // referred to; the controller alone is kept by reference.
        auto builder = [in, &ctrl, dark](int index, QWidget *p) -> QWidget * {
            AyahTafsirInlinePage::Options options;
            return new AyahTafsirInlinePage(in.src, in.session, ctrl, index, dark, options, p);
        };
        auto *view =
            PatchedPreloadPageView::builder(controller, builder, in.onPageChange, nullptr, 1, parent);
        view->setObjectName(QStringLiteral("ayahWithTafsirInline"));
        // A click beside the cards' controls is the page's tap, as on a
        // drawn page: the host's, else the mushaf's controls come or go.
        QPointer<MushafState> session(in.session);
        std::function<void()> onPagePress = in.page.onPagePress;
        // Captures the session through a QPointer, so a tap after the session is gone does
        // nothing. A host's handler replaces the mushaf's own action and does not run in addition
        // to it.
        view->setOnTap([session, onPagePress] {
            if (onPagePress) {
                onPagePress();
                return;
            }
            if (session) {
                session->setShowMenu(false);
                session->showControlToggle();
            }
        });
        return view;
    };
}

} // namespace surafolio

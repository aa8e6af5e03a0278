#pragma once

#include "core/theme/styles.h"
#include "quran/presentation/widgets/preload_page_view.h"
#include "quran/presentation/widgets/quran_page.h"
#include "tafsir/widgets/tafsir_style.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <tuple>

class QBoxLayout;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TafsirCtrl;

namespace surafolio {
class MushafPageSource;
class MushafState;
struct ModeViewInputs;
class PageController;

// Colours and texts of the ayah cards with their tafsir.
struct AyahTafsirInlineStyle {
    QColor backgroundColor;
    QColor ayahTextColor;
    QColor tafsirTextColor;
    QColor tafsirBackgroundColor;
    QColor dividerColor;
    qreal dividerThickness = 1;
    int collapsedMaxLines = 4;
    QString readMoreText;
    QString readLessText;
    QColor toggleColor;
    TextLook toggleTextStyle;
    QMargins cardPadding;
    QMargins tafsirPadding;
    QColor ayahNumberColor;
    QColor headerRowColor;
    QColor iconColor;
    qreal iconSize = 24;
    QList<quint32> bookmarkColors;
    qreal iconSpacing = 4;
    qreal cornerRadius = 12;
    static AyahTafsirInlineStyle defaults(const StyleContext &ctx, bool isDark);
};

// Colours of the page-with-tafsir split.
struct QuranTafsirSideStyle {
    qreal sideRatio = 0.5;
    QColor panelBackgroundColor;
    QColor dividerColor;
    qreal dividerWidth = 1;
    static QuranTafsirSideStyle defaults(const StyleContext &ctx, bool isDark);
};

// The ayahs of a 1-based page in running order (found by the running
// numbers, which grow with the pages).
QList<MenuAyah> ayahsOfPage(const MushafPageSource &src, int page);

// One page as cards: each ayah with the selected tafsir or translation under
// it, collapsed to a few lines behind a toggle; a strip with the chooser and
// the text size above. `followCurrentPage` makes it show the reader's
// current page and follow it. The cards are one Tab stop: Up and Down move
// from card to card, the focused card's tools follow it in the Tab order.
class AyahTafsirInlinePage : public QWidget, public AyahPlaces, public PageCellKeys {
    Q_OBJECT
  public:
    struct Options {
        bool showHeaderRow = true;
        bool showAyahNumber = false;
        bool showAyahBookmarkedIcon = true;
        bool followCurrentPage = false;
        // The panel beside the page of the page-with-tafsir mode: the
        // current page, its ayahs numbered, no header rows.
        static Options sidePanel() { return {false, true, true, true}; }
    };
    AyahTafsirInlinePage(MushafPageSource *src, MushafState *session, TafsirCtrl &ctrl, int pageIndex,
                         bool isDark, Options options, QWidget *parent = nullptr);
    ~AyahTafsirInlinePage() override;

    int pageIndex() const { return m_pageIndex; }
    int cardCount() const;
    // The tafsir text a card shows now (plain), and whether it is expanded.
    QString cardTafsirText(int card) const;
    // The same as the rich text drawn (for tests of its styles).
    QString cardTafsirHtml(int card) const;
    bool isExpanded(int card) const;
    void toggleExpanded(int card);
    bool hasHeaderRows() const { return m_options.showHeaderRow; }
    // Offered in the header strip while the selected row has no text and can be fetched.
    QPushButton *downloadButton() const { return m_download; }
    // Why the selected row's download failed, as shown under the strip.
    QString downloadFailureText() const;
    // What the card's bookmark button of a colour does.
    void toggleBookmark(int card, int colourIndex);
    // The ayah's card down to its ayah.
    std::optional<AyahPlace> ayahPlace(int ayahUq) override;
    QScrollArea *scrollArea() const { return m_scroll; }
    // As tall as its cards instead of scrolling them itself: for a column
    // that scrolls the page and this panel together.
    void setGrowsWithCards(bool grow);
    bool growsWithCards() const { return m_grow; }
    // The card the keyboard is on, or reaches by Tab.
    int currentCard() const { return m_currentCard; }
    QWidget *card(int index) const { return m_cards.value(index); }
    void setOnShownPage(bool shown) override;
    QWidget *keyboardEntry() const override { return m_cards.value(m_currentCard); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    void fitToCards();
    void setPage(int pageIndex);
    void load(bool force);
    void rebuildCards();
    // What the cards show of the controller: the row, whether its text is in, the text size.
    using CardsSource = std::tuple<int, bool, double>;
    CardsSource cardsSource() const;
    // The cards built again only when that changed; the download strip always follows.
    void rebuildIfChanged();
    void refreshDownload();
    QWidget *buildCard(const MenuAyah &ayah);
    // Only the current card and its tools are reached by Tab (on a page shown).
    void applyCardReach();
    void focusCard(int index);
    bool cardKey(int card, QKeyEvent *key);
    QString tafsirHtml(const MenuAyah &ayah, bool expanded, bool *rtl) const;

    MushafPageSource *m_src;
    MushafState *m_session;
    TafsirCtrl &m_ctrl;
    int m_pageIndex;
    bool m_dark;
    Options m_options;
    AyahTafsirInlineStyle m_style;
    TafsirStyle m_tafsirStyle;
    int m_lastRadioValue = -1;
    QList<MenuAyah> m_ayahs;
    QList<bool> m_expanded;
    QList<QLabel *> m_texts;
    QList<QWidget *> m_cards;
    int m_builtPage = -1; // the page the cards were last built for
    CardsSource m_builtFrom{-1, false, 0};
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_download = nullptr;
    QLabel *m_failure = nullptr;
    bool m_grow = false;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    int m_currentCard = 0;
    bool m_onShownPage = true;
    QMetaObject::Connection m_focusWatch;
};

// Makes the mushaf screen draw "page with tafsir" (the printed page beside
// the current page's tafsir) and "ayah with tafsir" (a page view of card
// pages) with the tafsir views.
void installTafsirModeViews(TafsirCtrl &ctrl);

// The page and its tafsir side by side while both have room to be read,
// else one column that scrolls: the page as wide as the column, the tafsir
// below it. Laid out again on every resize.
class TafsirSideArea : public QWidget {
  public:
    // Below this width each half would be too narrow to read.
    static constexpr int kStackBelow = 720;
    TafsirSideArea(QWidget *page, QWidget *panel, int pageParts, const QColor &divider, int dividerWidth,
                   QWidget *parent = nullptr);
    bool isStacked() const { return m_stacked; }
    // The column's scroll view while stacked.
    QScrollArea *column() const { return m_column; }

  protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void arrange();
    void fitPage();
    QScrollArea *m_column = nullptr;
    QWidget *m_columnContent = nullptr;
    QBoxLayout *m_box;
    QWidget *m_page;
    QWidget *m_panel;
    QFrame *m_line;
    int m_pageParts;
    int m_dividerWidth;
    bool m_stacked = false;
    bool m_arranged = false;
};

// The page area of the "page with tafsir" mode.
QWidget *buildQuranWithTafsirSide(const ModeViewInputs &in, PageController *controller, TafsirCtrl &ctrl,
                                  QWidget *parent);

} // namespace surafolio

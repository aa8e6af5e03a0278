#pragma once

#include "core/theme/styles.h"
#include "tafsir/widgets/tafsir_style.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTextBrowser;
class QTextDocument;
class TafsirCtrl;
class TajweedAyaCtrl;

namespace surafolio {
class ChangeTafsirDialog;
class FontSizeDropDown;
class TajweedAyaTab;

// The tafsir of the ayahs of one page: a tab with a header (title, chooser,
// text size) over a pager of one card per ayah that opens on the pressed
// ayah and goes no further than the page's first and last ayah, and a tab
// with the pressed ayah's tajweed note.
class TafsirSheet : public QWidget {
    Q_OBJECT
  public:
    TafsirSheet(TafsirCtrl &ctrl, QList<MenuAyah> pageAyahs, int pressedUq, bool isDark,
                QWidget *parent = nullptr, TajweedAyaCtrl *tajweed = nullptr,
                std::optional<TafsirStyle> style = std::nullopt);

    // The widest a card's lines run, in ems of its text size: about 80
    // characters, a reading measure on a wide window.
    static constexpr qreal kMeasureEm = 40;

    int currentIndex() const;
    int pageCount() const;
    void showIndex(int index); // clamped to the page's ayahs
    // The text a card shows under its ayah (plain, for tests and copying).
    QString cardText(int index) const;
    // The card's text as it is drawn (for tests of its styles).
    const QTextDocument *cardDocument(int index) const;
    bool cardIsRightToLeft(int index) const;
    ChangeTafsirDialog *chooser() const { return m_chooser; }
    FontSizeDropDown *fontSizeControl() const { return m_fontSize; }
    QTabWidget *tabs() const { return m_tabs; }
    TajweedAyaTab *tajweedTab() const { return m_tajweed; }
    const TafsirStyle &style() const { return m_style; }
    QString styleSource() const { return m_styleSource; }
    // Whether the load started by the sheet (open or a new selection) has ended.
    bool isLoaded() const { return m_loadsDone == m_loads; }

    // Shown instead of a blank card when the selected row's file is missing or empty.
    static QString noTafsirText();
    // In place of a row whose markup cannot be read (a broken or hostile file).
    static QString unreadableText();
    // For an ayah the work itself leaves without text (an edition that
    // gives some ayahs no words): what it is, not a failure.
    static QString blankAyahText();
    // The view an ayah card shows in its place: the host's empty state
    // (unset: the notice as plain text).
    static inline std::function<QWidget *(QWidget *parent)> noTafsirView;
    // The strip under the cards while the selected row has no text: its
    // download (where the row can be downloaded) and the chooser.
    QWidget *missingStrip() const { return m_missing; }
    QPushButton *downloadButton() const { return m_download; }
    // Why the selected row's download failed, as shown under the buttons.
    QString downloadFailureText() const;
    // While the selected row's text is fetched for this opening (from the
    // first frame on): what is fetched from where, and how far it has come.
    QWidget *fetchingLine() const { return m_fetching; }
    QString fetchingText() const;
    // 0 to 1, as the bar shows it.
    double fetchingProgress() const;

    static QString previousAyahsNotice();
    static QString footnotesTitle();

  protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

  private:
    // The sheet's own labels in the host's interface language.
    void retranslate();
    void rebuildCards();
    void reload();
    void refreshMissing();
    // The selected row's text is being fetched for this opening.
    bool isFetchingSelected() const;
    QString ayahHtml(const MenuAyah &ayah) const;
    void downloadSelected();
    // noText: the card has no text for the ayah (the notice or the host's view shows).
    QString cardHtml(const MenuAyah &ayah, bool *rtl, bool *noText = nullptr) const;

    TafsirCtrl &m_ctrl;
    QList<MenuAyah> m_ayahs;
    bool m_dark;
    TafsirStyle m_style;
    QString m_styleSource;
    QTabWidget *m_tabs = nullptr;
    ChangeTafsirDialog *m_chooser = nullptr;
    FontSizeDropDown *m_fontSize = nullptr;
    TajweedAyaTab *m_tajweed = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QWidget *m_missing = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_choose = nullptr;
    QLabel *m_failure = nullptr;
    QWidget *m_fetching = nullptr;
    QLabel *m_fetchingText = nullptr;
    QLabel *m_fetchingPercent = nullptr;
    class QProgressBar *m_fetchingBar = nullptr;
    QLabel *m_title = nullptr;
    QList<QTextBrowser *> m_cards;
    QList<bool> m_cardRtl;
    QList<QWidget *> m_cardEmpty; // the host's empty view under each card, or null
    int m_loads = 0;
    int m_loadsDone = 0;
};

// The ayahs on the pressed ayah's page, in running order, found by walking
// the running numbers on both sides of it.
QList<MenuAyah> pageAyahsAround(const MenuAyah &pressed,
                                const std::function<std::optional<MenuAyah>(int uq)> &byUq);

// Opens the sheet over `host` for the pressed ayah and the other ayahs of
// its page; returns the sheet's window.
QWidget *showTafsirOnTap(QWidget *host, TafsirCtrl &ctrl, const MenuAyah &ayah, QList<MenuAyah> pageAyahs,
                         bool isDark, std::optional<TafsirStyle> style = std::nullopt,
                         TajweedAyaCtrl *tajweed = nullptr);

// Makes the ayah menu's Tafsir open the sheet over the menu's view (else
// `host`) for the pressed ayah and the other ayahs of its page.
void installTafsirMenuHook(TafsirCtrl &ctrl, std::function<std::optional<MenuAyah>(int uq)> byUq,
                           QWidget *host);

} // namespace surafolio

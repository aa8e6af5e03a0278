#pragma once

#include "core/theme/styles.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTextBrowser;
class TafsirCtrl;

namespace surafolio {

// The tafsir of the ayahs of one page: a header with the chooser and the
// text size, and a pager of one card per ayah that opens on the pressed
// ayah and goes no further than the page's first and last ayah.
class TafsirSheet : public QWidget {
    Q_OBJECT
  public:
    TafsirSheet(TafsirCtrl &ctrl, QList<MenuAyah> pageAyahs, int pressedUq, bool isDark, QWidget *parent = nullptr);

    int currentIndex() const;
    int pageCount() const;
    void showIndex(int index); // clamped to the page's ayahs
    // The text a card shows under its ayah (plain, for tests and copying).
    QString cardText(int index) const;
    QComboBox *chooser() const { return m_chooser; }
    QSpinBox *fontSizeBox() const { return m_fontSize; }

    static QString previousAyahsNotice();
    static QString footnotesTitle();

  private:
    void rebuildChooser();
    void rebuildCards();
    QString cardHtml(const MenuAyah &ayah) const;

    TafsirCtrl &m_ctrl;
    QList<MenuAyah> m_ayahs;
    bool m_dark;
    QComboBox *m_chooser = nullptr;
    QSpinBox *m_fontSize = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QList<QTextBrowser *> m_cards;
};

// The ayahs on the pressed ayah's page, in running order, found by walking
// the running numbers on both sides of it.
QList<MenuAyah> pageAyahsAround(const MenuAyah &pressed, const std::function<std::optional<MenuAyah>(int uq)> &byUq);

// Makes the ayah menu's Tafsir open the sheet over `host` for the pressed
// ayah and the other ayahs of its page.
void installTafsirMenuHook(TafsirCtrl &ctrl, std::function<std::optional<MenuAyah>(int uq)> byUq, QWidget *host);

} // namespace surafolio

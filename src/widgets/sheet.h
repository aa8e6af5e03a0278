#pragma once

#include "widgets/kit_style.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The one sheet and dialog of the interface, drawn inside the window: a
// dimmed barrier (scrim) over the whole window and a panel, either at the
// bottom (a bottom sheet with one grab handle, rounded top corners, at most
// 720 pixels wide) or in the middle (a dialog, rounded, 280 to 560 pixels
// wide). A click on the barrier, Escape or the back key dismisses it
// (result false); finish() closes it with a result. It deletes itself once
// closed. Its panel takes the theme's sheet colour and follows theme
// changes; a sheet may show the other brightness (a dark sheet over the
// night page) without leaving the kit's colours.
//
//   auto *sheet = new Sheet(this);                 // or Sheet::Placement::Centre
//   sheet->addTitle(glyph, ar, en);
//   sheet->body()->addWidget(...);                 // scrolls when tall
//   sheet->footer()->addWidget(new ActionButton(...)); // stays in view
//   const bool ok = co_await sheet->exec();        // check a QPointer after it
class Sheet : public QWidget {
    Q_OBJECT
  public:
    enum class Placement { Bottom, Centre };

    // dark: the sheet's own brightness; unset follows the application theme.
    explicit Sheet(QWidget *context, std::optional<bool> dark = std::nullopt,
                   Placement placement = Placement::Bottom);
    ~Sheet() override;

    Placement placement() const { return m_placement; }
    QWidget *panel() const { return m_panel; }
    // The scrolling column of the panel.
    QVBoxLayout *body() const { return m_body; }
    // A row below the scrolling body that stays in view (made on first use).
    QVBoxLayout *footer();
    // The widest the panel gets (720 at the bottom, 560 in the middle).
    void setMaxPanelWidth(int px);
    // A bottom sheet of a fixed share of the window's height (up to 0.92)
    // whatever its content's height: the body fills it (content that scrolls
    // itself below fixed rows) or scrolls in it.
    void setFillHeight(double share);
    double fillHeight() const { return m_fill; }
    // Leaves the window under the sheet undimmed; a tap there still dismisses.
    void setClearBarrier(bool clear);
    // Keeps the panel right to left whatever the interface language (sheets
    // whose content is Arabic only).
    void setRightToLeft();
    // Undoes that: the panel runs in the interface language's direction and
    // follows a later change of language.
    void followInterfaceDirection();

    // Marks a screen as the area its sheets belong to (a screen beside the
    // shell's sidebar): a sheet opened from inside it is placed over it, the
    // barrier still covering the whole window.
    static void markArea(QWidget *area);
    // Where the panel is placed, in the sheet's coordinates: the marked
    // area the sheet was opened from, else the whole window.
    QRect areaRect() const;

    bool isDarkSheet() const;
    // The sheet's text colour (on-surface of its brightness).
    QColor textColor() const;
    // The icon and title row at the top of the body (a pair follows the language).
    QLabel *addTitle(char16_t glyph, const QString &title);
    QLabel *addTitle(char16_t glyph, const QString &ar, const QString &en);
    // A wrapped label in a text style and a colour role of the sheet's brightness.
    QLabel *addLabel(const QString &text, Kit::TextStyle style, Kit::Role tone = Kit::Role::OnSurface);

    // For a sheet whose texts and brightness are set once: when the interface
    // language or the appearance changes while it is open, it closes (result
    // false) and reopen() then opens it afresh, reading its state again.
    // Not for a sheet whose opener awaits its result or that holds input.
    void setReopen(std::function<void()> reopen);

    bool isClosed() const { return m_closed; }
    bool result() const { return m_result; }
    // Closes with false (as a tap outside does).
    void dismiss();
    // Closes with a result.
    void finish(bool result);
    // Shows the sheet; completes with its result once it has closed (also
    // false when the window takes it down).
    QCoro::Task<bool> exec();

  signals:
    void closed(bool result);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // Tab and Shift+Tab go round the sheet's own controls, never to the
    // screen under the barrier.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    void place();
    void updateHandles();
    void closeToReopen();

    Placement m_placement;
    std::optional<bool> m_dark;
    QPointer<QWidget> m_area;
    QWidget *m_panel;
    QWidget *m_handle = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_body;
    QWidget *m_footer = nullptr;
    int m_maxWidth;
    double m_fill = 0;
    bool m_clearBarrier = false;
    bool m_closed = false;
    bool m_result = false;
    // The control that had the keyboard when the sheet opened: it takes it
    // back when the sheet closes (or the control of its name, when what it
    // lay in was built again meanwhile).
    QPointer<QWidget> m_returnFocus;
    QPointer<QWidget> m_returnArea;
    QString m_returnName;
    bool m_returnRing = false;
    // The screen the sheet was opened from, when it has a keyboard home.
    QPointer<QWidget> m_returnHome;
    void giveFocusBack();
    std::function<void()> m_reopen;
};

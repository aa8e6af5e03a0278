#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The parts of a centred scrolling column (see ScrollColumn).
struct CentredScroll {
    QScrollArea *scroll;
    QWidget *body; // the scrolled widget
    QVBoxLayout *column;
};
// A see-through scroll area, child of parent, whose one column stays
// centred and at most maxWidth wide.
CentredScroll makeCentredScroll(QWidget *parent, const QMargins &margins, int maxWidth, int spacing = 12);

// A screen's scrolling column: a see-through scroll area (the flowing art
// shows behind it) over one column that stays centred and at most maxWidth
// wide, also on a wide window. Items go into column().
class ScrollColumn : public QWidget {
    Q_OBJECT
  public:
    explicit ScrollColumn(QWidget *parent = nullptr, int maxWidth = 760,
                          const QMargins &margins = QMargins(16, 12, 16, 24));
    QVBoxLayout *column() const { return m_column; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The scrolled widget (the column's centring row).
    QWidget *body() const { return m_body; }

    // Fills a screen with a column over the flowing background art.
    static ScrollColumn *fill(QWidget *screen, int maxWidth = 760, bool withArt = true);
    // A page body of its own (for a layout or a stack): the column over the
    // flowing art at the strength (0: its plain ground) on the theme's
    // surface, so nothing below shows through.
    static ScrollColumn *overArt(QWidget *parent, double art = 1.0, int spacing = 12);

    // The flowing art behind the column at the strength.
    void setArt(double strength);
    // Removes every widget of the column.
    void clear();

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    QScrollArea *m_scroll;
    QWidget *m_body;
    QVBoxLayout *m_column;
    QWidget *m_art = nullptr;
};

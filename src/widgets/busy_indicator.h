#pragma once

#include "widgets/kit_style.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;

// The one busy indicator: a turning ring. It turns only while visible, in
// a colour role of the theme (primary by default) or a given colour.
class BusyIndicator : public QWidget {
    Q_OBJECT
  public:
    explicit BusyIndicator(QWidget *parent = nullptr, int size = 22);
    void setTone(Kit::Role role);
    // A fixed colour (over a filled button or a picture).
    void setColor(const QColor &color);
    QColor color() const;
    bool isTurning() const { return m_timer != 0; }

    // A ring of the size in a colour role.
    static BusyIndicator *toned(Kit::Role role, int size = 22, QWidget *parent = nullptr);
    // A ring of the size centred in a row that fills the width: the loading
    // state of a list or a screen.
    static QWidget *centred(QWidget *parent = nullptr, int size = 36);
    // Paints the ring's arc at an angle (degrees), for widgets that draw a
    // busy state themselves (a button while its request runs).
    static void paintArc(QPainter &painter, const QRectF &rect, int angle, const QColor &color);

  protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

  private:
    bool underSheet() const;

    Kit::Role m_role = Kit::Role::Primary;
    std::optional<QColor> m_color;
    int m_timer = 0;
    int m_angle = 0;
};

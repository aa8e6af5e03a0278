#pragma once

#include <QAbstractButton>
#include <QBrush>

// A round choice of a data colour (a card background, a text colour): a
// circle filled with its brush, a colour or a gradient, or see-through
// behind its icon (a "pick an image" choice). The chosen one (checked) is
// ringed in the primary colour, the others by a thin outline; both come
// from the theme at paint time.
class Swatch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit Swatch(const QBrush &fill, int diameter = 40, QWidget *parent = nullptr);
    // A top-right to bottom-left gradient of two data colours.
    static QBrush diagonal(const QColor &from, const QColor &to);

    void setFill(const QBrush &fill);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QBrush m_fill;
    int m_diameter;
};

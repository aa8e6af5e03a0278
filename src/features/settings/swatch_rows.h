#pragma once

#include <QList>
#include <QWidget>
#include <functional>

// One round colour to choose; the chosen one is ringed and checked. Large:
// the design page's 46 px circle with a soft shadow; small: the settings
// page's 36 px circle.
class ColorSwatch : public QWidget {
    Q_OBJECT
  public:
    enum class Size { Small, Large };
    ColorSwatch(quint32 color, bool selected, Size size, std::function<void()> onTap,
                QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    quint32 m_color;
    bool m_selected;
    Size m_size;
    std::function<void()> m_onTap;
};

// The colours as rows of perRow swatches, each row closed by a stretch;
// a tap calls pick with the swatch's colour.
QWidget *swatchRows(const QList<quint32> &colors, quint32 current, int perRow, int spacing,
                    ColorSwatch::Size size, std::function<void(quint32)> pick, QWidget *parent);

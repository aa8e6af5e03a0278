#pragma once

#include "widgets/kit_style.h"

#include <QFrame>
#include <QPushButton>
#include <optional>

class QVBoxLayout;

// A rounded card on the screen's surface. It paints itself from the theme
// at paint time (follows theme changes). Variants: filled (the card colour),
// outlined (a thin border on the surface), tinted (a data colour at a low
// opacity, for the catalogue's coloured tiles). Tappable cards highlight
// under the pointer, take Enter and Space, and emit clicked().
class Card : public QFrame {
    Q_OBJECT
  public:
    enum class Variant { Filled, Outlined, Tinted };

    explicit Card(QWidget *parent = nullptr, Variant variant = Variant::Filled);
    // A column inside the card (16 pixels of padding, 8 between items),
    // made on first use.
    QVBoxLayout *column();
    void setVariant(Variant variant);
    // The tint of a Tinted card (a data colour).
    void setTint(const QColor &tint);
    void setRadius(double radius);
    void setTappable(bool on);
    bool isTappable() const { return m_tappable; }
    // A card that shows itself chosen (a stronger border in the primary).
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

  private:
    Variant m_variant;
    std::optional<QColor> m_tint;
    double m_radius = 16;
    bool m_tappable = false;
    bool m_keyRule = false;
    bool m_selected = false;
    bool m_hovered = false;
};

// A small rounded chip: a label with an optional glyph, checkable or not,
// in the primary colour (or a data colour). Its text follows the language
// when set with Live::setText or the pair constructor.
class Chip : public QPushButton {
    Q_OBJECT
  public:
    explicit Chip(const QString &text, char16_t glyph = 0, QWidget *parent = nullptr);
    Chip(const QString &ar, const QString &en, char16_t glyph, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

  private:
    void init();
    QColor accent() const;
    char16_t m_glyph;
    std::optional<QColor> m_color;
};

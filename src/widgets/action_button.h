#pragma once

#include "widgets/kit_style.h"

#include <QPushButton>
#include <optional>

// The kit's button: an optional icon glyph and a label, together and
// centred (also when the button is full width), in one of four variants and
// a colour role. It paints itself from the theme at paint time, so it
// follows theme, text scale and language changes (texts given as a pair are
// bound, see live_text.h). While busy it shows only the busy ring and
// cannot be pressed.
class ActionButton : public QPushButton {
    Q_OBJECT
  public:
    enum class Variant { Filled, Tonal, Outlined, Text };

    // A label in the interface language of the moment (bind it with
    // Live::setText, or use the pair constructor).
    explicit ActionButton(const QString &text, char16_t glyph = 0, Variant variant = Variant::Filled,
                          QWidget *parent = nullptr);
    ActionButton(const QString &ar, const QString &en, char16_t glyph, Variant variant = Variant::Filled,
                 QWidget *parent = nullptr);

    void setVariant(Variant variant);
    Variant variant() const { return m_variant; }
    // The colour role of the fill (filled) or of the label (the others).
    void setTone(Kit::Role role);
    // A data colour instead of a role (a feature's accent).
    void setColor(const QColor &color);
    void setGlyph(char16_t glyph);
    char16_t glyph() const { return m_glyph; }
    // A new label and icon at once.
    void setContent(const QString &text, char16_t glyph);
    // Takes all the width its layout gives it.
    void setFullWidth(bool on);
    // A lower button for rows and cards (36 instead of 46 pixels).
    void setCompact(bool on);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    // The colours the button paints with now.
    QColor fillColor() const;
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void changeEvent(QEvent *e) override;

  private:
    void init();
    QFont labelFont() const;
    int iconWidth() const;
    QColor baseColor() const;

    Variant m_variant;
    Kit::Role m_role = Kit::Role::Primary;
    std::optional<QColor> m_color;
    char16_t m_glyph;
    bool m_busy = false;
    bool m_compact = false;
    int m_timer = 0;
    int m_angle = 0;
};

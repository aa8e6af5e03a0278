#pragma once

#include <QColor>

#include "widgets/card.h"
#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QVBoxLayout;

// Small pieces the devotions pages share.
namespace DevotionsUi {
QLabel *text(QWidget *parent, const QString &text, double px, int weight, const QColor &color,
             Qt::Alignment align = {});
QColor onSurface(const QWidget *w);
// A chip-like pill with the text on a tinted background.
QLabel *pill(QWidget *parent, const QString &text, const QColor &fg, const QColor &bg);
// The centred icon, title and message of an empty list.
QWidget *emptyState(QWidget *parent, char16_t icon, const QString &title, const QString &message);
// Runs the platform's haptic feedback; desktops have none.
extern std::function<void(bool heavy)> haptic;
} // namespace DevotionsUi

// A rounded card that reports a click anywhere on it.
class DevCard : public Card {
    Q_OBJECT
  public:
    explicit DevCard(QWidget *parent = nullptr, bool clickable = false);
    QVBoxLayout *column() const { return m_col; }
    // A card marked with a colour (today's hadith, the streak): tinted with it.
    void setBorder(const QColor &color);

  private:
    QVBoxLayout *m_col;
};

#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

#include "widgets/card.h"
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Small pieces the memorisation screens share.
namespace MemoUi {
inline constexpr quint32 kGreen = 0xFF1B6B52;

QLabel *text(QWidget *parent, const QString &text, double px, int weight, const QColor &color,
             Qt::Alignment align = {});
QColor onSurface(const QWidget *w);
// The start side of the interface language, also for text of the other script.
Qt::Alignment startAlign();
// A rounded action button filled with the colour.
QPushButton *button(QWidget *parent, const QString &text, char16_t icon, const QColor &fill);
void restyleButton(QPushButton *b, const QString &text, char16_t icon, const QColor &fill);
// A chip that shows whether it is chosen.
QPushButton *chip(QWidget *parent, const QString &text);
void styleChip(QPushButton *b, bool selected);
// The surah's number in a small circle.
QLabel *numberBadge(QWidget *parent, int number);
} // namespace MemoUi

// A rounded card that reports a click anywhere on it.
class MemoCard : public Card {
    Q_OBJECT
  public:
    explicit MemoCard(QWidget *parent = nullptr, bool clickable = false);
};

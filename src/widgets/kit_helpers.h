#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Small factories the screens share, built from the kit's pieces.
namespace Kit {
// A wrapped plain-text label at a size and weight; the on-surface and muted
// colours follow a theme change, any other colour is the caller's.
QLabel *label(QWidget *parent, const QString &text, double px, int weight, const QColor &color);
// The muted (secondary) and the main text colour of the widget's theme.
QColor muted(const QWidget *w);
QColor text(const QWidget *w);
// A filled button in the primary colour (or a flat one in it).
QPushButton *button(QWidget *parent, const QString &text, bool filled = true);
// A rounded card on the surface.
QFrame *card(QWidget *parent, const QString &name = {});
// A scrolling column; items go into the returned layout.
QScrollArea *scrollColumn(QWidget *parent, QVBoxLayout **column, int maxWidth = 760);
// Pushes a page and calls onClosed once it has left the navigator.
void pushPage(QWidget *context, QWidget *page, std::function<void()> onClosed = {});
// Closes the page the widget sits in.
void closePage(QWidget *widget);
// A day of the interface language ("d MMM" or "d MMM yyyy").
QString shortDate(const QDate &date, bool withYear = false);
} // namespace Kit

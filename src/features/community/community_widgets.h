#pragma once

#include "elided_label.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <functional>

class AuthService;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Small pieces the community screens share.
namespace Community {
inline constexpr quint32 kPurple = 0xFF5B2E9D;
inline constexpr quint32 kGold = 0xFFCDAD80;

AuthService *auth(const QWidget *context);
QLabel *label(QWidget *parent, const QString &text, double px, int weight, const QColor &color);
QColor muted(const QWidget *w);
QColor text(const QWidget *w);
// A filled button in the primary colour (or a flat one in it).
QPushButton *button(QWidget *parent, const QString &text, bool filled = true);
// A rounded card on the surface.
QFrame *card(QWidget *parent, const QString &name = {});
// A scrolling column; items go into the returned layout.
QScrollArea *scrollColumn(QWidget *parent, QVBoxLayout **column, int maxWidth = 760);
// The brand gradient as a style-sheet background.
QString gradientCss();
// Pushes a page and calls onClosed once it has left the navigator.
void pushPage(QWidget *context, QWidget *page, std::function<void()> onClosed = {});
// Closes the page the widget sits in.
void closePage(QWidget *widget);
// A bar at the bottom of the window with an action; it stays until replaced
// or dismissed.
void showActionSnackBar(QWidget *context, const QString &text, const QString &action,
                        std::function<void()> onAction);
void hideSnackBars(QWidget *context);
// A day of the interface language ("d MMM" or "d MMM yyyy").
QString shortDate(const QDate &date, bool withYear = false);
} // namespace Community

// A centred progress ring.
class CommunityBusy : public QWidget {
    Q_OBJECT
  public:
    explicit CommunityBusy(QWidget *parent = nullptr);
};

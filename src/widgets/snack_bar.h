#pragma once

#include <QString>
#include <functional>

class QWidget;

// The snack bar: a short message at the bottom of the window, on the
// theme's inverse surface, with an optional action. A new one replaces the
// one shown; without an action it goes after durationMs, with one it stays
// until its action runs, it is replaced or hidden. Its widgets are named
// "snackBarFrame" (the bar), "snackBar" (the message) and "snackBarAction".
namespace SnackBar {
void show(QWidget *context, const QString &text, int durationMs = 4000);
void showWithAction(QWidget *context, const QString &text, const QString &action,
                    std::function<void()> onAction);
// Removes the bar shown in the window, if any.
void hide(QWidget *context);
} // namespace SnackBar

// The same, as the screens have long called them.
inline void showSnackBar(QWidget *context, const QString &text, int durationMs = 4000) {
    SnackBar::show(context, text, durationMs);
}
inline void hideSnackBar(QWidget *context) {
    SnackBar::hide(context);
}

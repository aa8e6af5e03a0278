#pragma once

#include "core/theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/kit_helpers.h"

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

AuthService *auth(const QWidget *context);
// The kit's small factories, as these screens have long called them.
using Kit::button;
using Kit::card;
using Kit::closePage;
using Kit::label;
using Kit::muted;
using Kit::pushPage;
using Kit::scrollColumn;
using Kit::shortDate;
using Kit::text;
// The brand gradient as a style-sheet background.
QString gradientCss();
// A bar at the bottom of the window with an action; it stays until replaced
// or dismissed.
void showActionSnackBar(QWidget *context, const QString &text, const QString &action,
                        std::function<void()> onAction);
void hideSnackBars(QWidget *context);
} // namespace Community

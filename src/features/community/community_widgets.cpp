#include "community_widgets.h"

#include "account_screens.h"
#include "action_button.h"
#include "app_scope.h"
#include "busy_indicator.h"
#include "card.h"
#include "feature_screens.h"
#include "kit_style.h"
#include "l10n.h"
#include "root_navigator.h"
#include "scroll_column.h"
#include "shell_style.h"
#include "snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

namespace Community {

AuthService *auth(const QWidget *context) {
    return AccountScreens::auth(context);
}

QString gradientCss() {
    return Kit::brandGradientCss();
}

void hideSnackBars(QWidget *context) {
    SnackBar::hide(context);
}

void showActionSnackBar(QWidget *context, const QString &message, const QString &action,
                        std::function<void()> onAction) {
    SnackBar::showWithAction(context, message, action, std::move(onAction));
}

} // namespace Community

CommunityBusy::CommunityBusy(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("busy"));
    auto *row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(new BusyIndicator(this, 36));
    row->addStretch();
}

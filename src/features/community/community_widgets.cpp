#include "features/community/community_widgets.h"

#include "core/l10n/l10n.h"
#include "features/account/account_screens.h"
#include "widgets/action_button.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/kit_style.h"
#include "widgets/root_navigator.h"
#include "widgets/scroll_column.h"
#include "widgets/shell_style.h"
#include "widgets/snack_bar.h"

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

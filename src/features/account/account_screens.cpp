/*
 * Connects the account screens to the rest of the app: it finds the auth and sync services through
 * the app scope, opens the sign-in page on request and registers the account and profile screens.
 * It also builds the view for people without an account, whose button leads to the same sign-in
 * path. The lookups can give null, and opening the sign-in page then ends at once with false if
 * there is no auth service.
 */
#include "features/account/account_screens.h"

#include "features/account/account_palette.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "widgets/kit_helpers.h"

#include "features/account/account_screen.h"

#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/sync/sync_service.h"
#include "features/account/login_screen.h"
#include "features/account/profile_screen.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace AccountScreens {

// Gives null when there is no scope, or when the scope's object is not an AuthService, so callers
// have to check the result.
AuthService *auth(const QWidget *context) {
    AppScope *scope = AppScope::of(context);
    return scope ? qobject_cast<AuthService *>(scope->auth()) : nullptr;
}

// Null is a normal answer here as well; the screens are then created without sync, and
// AccountScreen skips the upload at sign-out.
SyncService *sync(const QWidget *context) {
    AppScope *scope = AppScope::of(context);
    return scope ? dynamic_cast<SyncService *>(scope->sync()) : nullptr;
}

// A false result means either that no auth service was found, in which case no page is pushed, or
// that the page closed without a sign-in. Both services are looked up before the wait, so the
// context is not used here after it.
QCoro::Task<bool> openLogin(QWidget *context) {
    AuthService *session = auth(context);
    if (!session)
        co_return false;
    co_return co_await AccountFormPage::pushAndWait(context, new LoginScreen(*session, sync(context)));
}

// Registers the builders, which create their widgets when called, not now. The profile entry sets
// neither a sidebar nor a catalogue part.
void install() {
    FeatureScreens::add({
        {.key = "account",
         .icon = Fa::UserCircle,
         .title = {"حسابي", "My account"},
         .build = FeatureScreens::withSession<AuthService>([](AuthService &session, bool) -> QWidget * {
             // The builder receives no widget to search from, so the scope is looked up with a
             // null context.
             return new AccountScreen(session, sync(nullptr));
         }),
         .sidebar = {.icon = Fa::User, .label = {"حسابي", "Account"}},
         .catalogue = {.label = {"حسابي", "My Account"},
                       .subtitle = {"لتظهر بياناتك على أي جهاز", "So your data appears on any device"},
                       .color = AccountPalette::kAccount}},
        {.key = "profile",
         .icon = Fa::User,
         .title = {"الملف الشخصي", "Profile"},
         .build = FeatureScreens::withSession<AuthService>(
             [](AuthService &session, bool) -> QWidget * { return new ProfileScreen(session); })},
    });
}

} // namespace AccountScreens

// Stands alone with a working sign-in button, and can also be embedded by a host that finds the
// button by name and replaces its handler, as AccountScreen does.
SignedOutAccountView::SignedOutAccountView(QWidget *parent) : QWidget(parent) {
    using l10n::tr;
    setObjectName(QStringLiteral("signedOutAccount"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    const QColor hint = Kit::muted(this);
    const QColor gold = Kit::iconColor(QColor::fromRgba(AppTheme::kBrandGold), this);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 0, 20, 0);
    auto *inner = new QWidget(this);
    // The width cap and the two stretches centre the content. In a view 1000 wide, 960 remain
    // inside the margins: the column takes 460 and the sides share the rest. In a view 360 wide it
    // fills the 320 available.
    inner->setMaximumWidth(460);
    outer->addStretch();
    outer->addWidget(inner, 1);
    outer->addStretch();
    auto *col = new QVBoxLayout(inner);
    col->setSpacing(14);
    col->setContentsMargins(0, 24, 0, 24);
    col->addWidget(Fa::label(Fa::Cloud, hint, 72, inner), 0, Qt::AlignHCenter);
    auto addText = [&](const QString &text, Kit::TextStyle style, Kit::Role tone) {
        QLabel *l = Kit::textLabel(text, style, tone, inner);
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
    };
    addText(tr(QStringLiteral("أنت تستخدم التطبيق بلا حساب"),
               QStringLiteral("You are using the app without an account")),
            Kit::TextStyle::Title, Kit::Role::OnSurface);
    addText(
        tr(QStringLiteral("كل شيء يعمل بلا تسجيل دخول، لكن بياناتك محفوظة على هذا الجهاز فقط. إذا فقدته "
                          "أو غيّرته، تضيع."),
           QStringLiteral(
               "Everything works without signing in, but your data lives only on this device. If you lose "
               "it or change devices, it is gone.")),
        Kit::TextStyle::Body, Kit::Role::Muted);
    // The texts are plain UTF-8 literals, hence the fromUtf8 calls below; the language is chosen
    // once, while the rows are built.
    const struct {
        char16_t glyph;
        const char *ar, *en;
    } benefits[] = {{Fa::Book, "حفظك وختماتك", "Memorisation and khatmas"},
                    {Fa::Bookmark, "علاماتك المرجعية", "Your bookmarks"},
                    {Fa::Heart, "أدعيتك وأذكارك", "Your duas and adhkar"}};
    for (const auto &b : benefits) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(Fa::label(b.glyph, gold, 20, inner));
        auto *l = new QLabel(tr(QString::fromUtf8(b.ar), QString::fromUtf8(b.en)), inner);
        Kit::setTextStyle(l, Kit::TextStyle::Subtitle);
        Kit::setTone(l, Kit::Role::OnSurface);
        row->addWidget(l, 1);
        row->addWidget(Fa::label(Fa::Check, hint, 18, inner));
        col->addLayout(row);
    }
    auto *signIn = new QPushButton(tr(QStringLiteral("تسجيل الدخول"), QStringLiteral("Sign in")), inner);
    // AccountScreen::buildSignedOut() searches for this exact name; if it changes there is no
    // match, and the screen no longer loads the devices after a sign-in.
    signIn->setObjectName(QStringLiteral("accountSignIn"));
    signIn->setProperty("variant", QStringLiteral("filled"));
    signIn->setFixedHeight(52);
    signIn->setCursor(Qt::PointingHandCursor);
    Kit::setTextStyle(signIn, Kit::TextStyle::Subtitle);
    // The view is passed as an argument so that the pointer lives in the coroutine frame; a
    // capture would be gone once the temporary lambda is destroyed.
    connect(signIn, &QPushButton::clicked, this, [this] {
        StartupRunner::detach(
            [](QWidget *ctx) -> QCoro::Task<> { co_await AccountScreens::openLogin(ctx); }(this));
    });
    col->addSpacing(8);
    col->addWidget(signIn);
    col->addStretch();
}

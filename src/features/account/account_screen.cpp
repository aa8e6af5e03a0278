/*
 * Builds the account page as one scrolling column whose single view is swapped between a
 * signed-out and a signed-in version. The view is a snapshot: rebuild() makes it afresh from the
 * auth service and from the stored device rows, error text and loading flag, so a change to those
 * shows only after another rebuild. The user's actions run as coroutines that a click starts and
 * detaches. The screen can be destroyed while one of them waits, so they hold a QPointer to it and
 * check that before using the screen again.
 */
#include "features/account/account_screen.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "widgets/kit_helpers.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/device/device_identity.h"
#include "core/l10n/l10n.h"
#include "core/sync/sync_service.h"
#include "core/theme/app_theme.h"
#include "features/account/account_screens.h"
#include "preference_store.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/scroll_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// A card on the surface, or tinted with a colour role.
QWidget *card(QWidget *parent, const QString &name, std::optional<Kit::Role> tint = std::nullopt,
              Card::Variant variant = Card::Variant::Filled) {
    // The parent owns the card and also serves as the theme context for the tint. Without a tint,
    // setTint is not called and the card keeps the look of its variant.
    auto *c = new Card(parent, variant);
    c->setObjectName(name);
    if (tint)
        c->setTint(Kit::color(*tint, parent));
    return c;
}

// Takes the first character as a reader sees it, which can span several QChars: for a name that
// starts with م and a damma mark, the first boundary is at 2, so both stay together where left(1)
// would drop the mark. A name that is empty after trimming gives a question mark, and a finder
// answer of -1 falls back to one QChar.
QString firstGrapheme(const QString &name) {
    const QString t = name.trimmed();
    if (t.isEmpty())
        return QStringLiteral("؟");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    const int end = finder.toNextBoundary();
    return t.left(end > 0 ? end : 1);
}

// Waits for the answer to a modal question; callers go ahead on true. The context may be destroyed
// while the dialog is open, so a caller has to check its own QPointer after the co_await. The
// texts are references used before the wait, which lets callers pass temporaries.
QCoro::Task<bool> ask(QWidget *context, const QString &title, const QString &message,
                      const QString &confirm) {
    ModalOverlay *alert = makeConfirm(context, title, message, confirm);
    co_return co_await alert->exec();
}
} // namespace

// The plain user breaks out to the last return instead of having its own. A role added to the enum
// needs a case here, or it is labelled as User.
QString AccountScreen::roleLabel(const QString &role) {
    switch (userRoleFromWire(role)) {
    case UserRole::admin:
        return l10n::tr(QStringLiteral("مشرف"), QStringLiteral("Admin"));
    case UserRole::miniAdmin:
        return l10n::tr(QStringLiteral("مشرف فرعي"), QStringLiteral("Mini admin"));
    case UserRole::emam:
        return l10n::tr(QStringLiteral("إمام"), QStringLiteral("Imam"));
    case UserRole::user:
        break;
    }
    return l10n::tr(QStringLiteral("مستخدم"), QStringLiteral("User"));
}

// The auth service is kept as a reference and must outlive the screen, while sync may be null. The
// first rebuild() shows what the auth service already knows, so the page does not wait for the
// refresh and the device list, which run detached.
AccountScreen::AccountScreen(AuthService &auth, SyncService *sync, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_sync(sync) {
    setObjectName(QStringLiteral("accountScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const CentredScroll page =
        Kit::centredColumn(this, QStringLiteral("accountBody"), QMargins(20, 16, 20, 24), 560);
    m_column = page.column;
    outer->addWidget(page.scroll);
    // m_signedIn records which kind of view is on show, so only a switch between signed in and
    // signed out rebuilds here; other changes of the session leave the view alone. With the screen
    // as context object, the connection ends when the screen is destroyed.
    connect(&m_auth, &AuthService::changed, this, [this] {
        if (m_auth.isLoggedIn() != m_signedIn)
            rebuild();
    });
    rebuild();
    if (m_auth.isLoggedIn()) {
        StartupRunner::detach(m_auth.refresh());
        StartupRunner::detach(loadSessions());
    }
}

// Replaces the whole view. It has to run after each change to m_rows or m_sessionsError that
// should be seen, since the cards copy those values into labels.
void AccountScreen::rebuild() {
    // Deletion is deferred because a rebuild can start from a click on a button inside the old
    // view, which must survive until its signal handler has returned.
    if (m_view)
        m_view->deleteLater();
    m_signedIn = m_auth.isLoggedIn();
    // The device rows belong to the session that loaded them, so they are dropped here and the
    // next account to sign in does not start with them.
    if (!m_signedIn)
        m_rows.reset();
    m_view = m_signedIn ? buildSignedIn() : buildSignedOut();
    m_column->addWidget(m_view);
}

// Reuses the standalone signed-out view but takes over its sign-in button, so that a successful
// sign-in also loads the device list.
QWidget *AccountScreen::buildSignedOut() {
    auto *view = new SignedOutAccountView(this);
    if (auto *signIn = view->findChild<QPushButton *>(QStringLiteral("accountSignIn"))) {
        // Removes the view's own click handler, which was connected with the view as receiver.
        // Without this, one click would open the sign-in page twice.
        signIn->disconnect(view);
        connect(signIn, &QPushButton::clicked, this, [this] {
            // The lambda takes the pointer as a parameter instead of capturing it: parameters are
            // copied into the coroutine frame, whereas captures would die with the temporary
            // lambda at the first suspension. The QPointer then tells whether the screen survived
            // the sign-in.
            StartupRunner::detach([](QPointer<AccountScreen> self) -> QCoro::Task<> {
                const bool in = co_await AccountScreens::openLogin(self);
                if (in && self && self->isVisible())
                    co_await self->loadSessions();
            }(this));
        });
    }
    return view;
}

// Builds the signed-in column from top to bottom: profile, role tools where the role has them,
// devices, sign-out and deletion. The texts are fixed at build time from the current user and
// language.
QWidget *AccountScreen::buildSignedIn() {
    const ColorScheme &s = Kit::theme(this).scheme;
    const QColor gold = Kit::iconColor(QColor::fromRgba(AppTheme::kBrandGold), this);
    const QColor hint = Kit::muted(this);
    auto *view = new QWidget(this);
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    // An absent user becomes a default AuthUser, so the layout can still be built, with the
    // question mark as avatar letter if the name is empty.
    const AuthUser user = m_auth.user().value_or(AuthUser{});

    auto *profile = card(view, QStringLiteral("profileCard"), Kit::Role::BrandGold);
    auto *prow = new QHBoxLayout(profile);
    prow->setContentsMargins(16, 16, 16, 16);
    prow->setSpacing(14);
    auto *avatar = new Avatar(firstGrapheme(user.name), Kit::Role::BrandGold, 60, profile);
    avatar->setObjectName(QStringLiteral("avatar"));
    Kit::markData(avatar);
    prow->addWidget(avatar, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(4);
    who->addWidget(Kit::textLabel(user.name, Kit::TextStyle::Title, Kit::Role::OnSurface, profile));
    QLabel *email = Kit::textLabel(user.email, Kit::TextStyle::Small, Kit::Role::Muted, profile);
    Kit::markData(email);
    who->addWidget(email);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Adds one outlined chip to the row; chips appear in the order of the calls. It captures
    // locals by reference, so it must not be kept beyond this method.
    auto chip = [&](char16_t glyph, const QString &label, const QString &name) {
        auto *c = card(profile, name, std::nullopt, Card::Variant::Outlined);
        auto *r = new QHBoxLayout(c);
        r->setContentsMargins(10, 4, 10, 4);
        r->setSpacing(6);
        r->addWidget(Fa::label(glyph, gold, 14, c));
        r->addWidget(Kit::textLabel(label, Kit::TextStyle::Overline, Kit::Role::OnSurface, c));
        chips->addWidget(c);
    };
    // roleLabel() takes the wire form, so the enum is converted to it and parsed back there.
    chip(user.isAdmin() ? Fa::Shield : Fa::User, roleLabel(userRoleToWire(user.role)),
         QStringLiteral("roleChip"));
    if (user.trusted)
        chip(Fa::CheckCircle, l10n::tr(QStringLiteral("موثّق"), QStringLiteral("Trusted")),
             QStringLiteral("trustedChip"));
    // The stretch takes the spare width, which keeps the chips together at the start of the row.
    chips->addStretch();
    who->addLayout(chips);
    prow->addLayout(who, 1);
    col->addWidget(profile);

    // Imams and admins get the tools card; a mini admin or a plain user goes straight from the
    // profile to the devices.
    if (user.role == UserRole::emam || user.role == UserRole::admin)
        col->addWidget(roleSection());
    col->addWidget(sessionsCard());

    auto *signOutButton =
        new QPushButton(l10n::tr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out")), view);
    signOutButton->setObjectName(QStringLiteral("signOutButton"));
    signOutButton->setProperty("variant", QStringLiteral("outlined"));
    signOutButton->setFixedHeight(50);
    Kit::setTextStyle(signOutButton, Kit::TextStyle::Subtitle);
    connect(signOutButton, &QPushButton::clicked, this, [this] { StartupRunner::detach(signOut()); });
    col->addWidget(signOutButton);
    auto *deleteButton = new QPushButton(
        l10n::tr(QStringLiteral("حذف حسابي نهائياً"), QStringLiteral("Delete my account permanently")), view);
    deleteButton->setObjectName(QStringLiteral("deleteAccountButton"));
    deleteButton->setProperty("variant", QStringLiteral("text"));
    Kit::setTextStyle(deleteButton, Kit::TextStyle::BodyStrong);
    Kit::setTone(deleteButton, Kit::Role::Error);
    connect(deleteButton, &QPushButton::clicked, this, [this] { StartupRunner::detach(deleteAccount()); });
    col->addWidget(deleteButton);
    col->addStretch();
    return view;
}

// One card serves two roles: the heading and the tiles depend on whether the user is an admin.
QWidget *AccountScreen::roleSection() {
    const ColorScheme &s = Kit::theme(this).scheme;
    const QColor gold = Kit::iconColor(QColor::fromRgba(AppTheme::kBrandGold), this);
    const bool admin = m_auth.isAdmin();
    auto *c = card(this, QStringLiteral("roleSection"), Kit::Role::BrandGold);
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(14, 12, 14, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(Fa::label(Fa::Certificate, gold, 18, c));
    head->addWidget(
        Kit::textLabel(admin ? l10n::tr(QStringLiteral("أدوات المشرف"), QStringLiteral("Admin tools"))
                             : l10n::tr(QStringLiteral("أدوات الإمام"), QStringLiteral("Imam tools")),
                       Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c),
        1);
    col->addLayout(head);
    // The approval notice is for a non-admin who is not trusted. A missing user counts as not
    // trusted, and the check before the dereference keeps the optional from being read while
    // empty.
    if (!admin && !(m_auth.user() && m_auth.user()->trusted))
        col->addWidget(Kit::textLabel(
            l10n::tr(QStringLiteral("إعلاناتك تنتظر موافقة المشرف قبل النشر."),
                     QStringLiteral("Your announcements wait for admin approval before publishing.")),
            Kit::TextStyle::Caption, Kit::Role::Muted, c));
    // Makes a full-width row that opens a feature screen. The key is used twice: "janazah" gives
    // the object name tile_janazah and is also what FeatureScreens::open receives.
    auto tile = [&](char16_t glyph, const QString &label, const QString &key) {
        auto *b = new QPushButton(c);
        b->setObjectName(QStringLiteral("tile_") + key);
        b->setProperty("variant", QStringLiteral("text"));
        // A QPushButton computes its size from its own text and icon, not from a layout placed
        // inside it. This one has neither, so the minimum height makes room for the row.
        b->setMinimumHeight(44);
        auto *r = new QHBoxLayout(b);
        r->setContentsMargins(6, 0, 6, 0);
        r->addWidget(Fa::label(glyph, gold, 18, b));
        auto *l = Kit::textLabel(label, Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, b);
        // Lets presses on the label reach the button beneath it, so the whole row reacts.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(l, 1);
        // The chevron points in the reading direction, left in Arabic and right in English.
        r->addWidget(
            Fa::label(l10n::isArabic() ? Fa::ChevronLeft : Fa::ChevronRight, Kit::muted(this), 12, b));
        // The key is captured by value because the click comes long after this method and its
        // arguments are gone.
        connect(b, &QPushButton::clicked, this, [this, key] { FeatureScreens::open(this, key); });
        col->addWidget(b);
    };
    tile(Fa::University, l10n::tr(QStringLiteral("نشر إعلان جنازة"), QStringLiteral("Post a janazah")),
         QStringLiteral("janazah"));
    if (admin)
        tile(Fa::Tachometer, l10n::tr(QStringLiteral("لوحة الإدارة"), QStringLiteral("Administration")),
             QStringLiteral("admin_dashboard"));
    return c;
}

// Shows the outcome of the last load. An error text takes the place of the list, and with neither
// error nor rows only the heading appears, so "not loaded yet" differs from a failed load.
QWidget *AccountScreen::sessionsCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    const QColor hint = Kit::muted(this);
    auto *c = card(this, QStringLiteral("sessionsCard"));
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(14, 12, 14, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(Fa::label(Fa::Desktop, s.primary, 18, c));
    head->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("أجهزتي"), QStringLiteral("My devices")),
                                   Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c),
                    1);
    if (m_loading)
        head->addWidget(Kit::textLabel(QStringLiteral("…"), Kit::TextStyle::Subtitle, Kit::Role::Muted, c));
    col->addLayout(head);
    if (!m_sessionsError.isEmpty()) {
        col->addWidget(Kit::textLabel(m_sessionsError, Kit::TextStyle::Small, Kit::Role::Error, c));
    } else if (m_rows) {
        for (const QJsonObject &row : *m_rows) {
            // Only a JSON true matches: a missing key, a null or the number 1 marks the row as
            // another device.
            const bool current = row.value(QStringLiteral("is_current")) == QJsonValue(true);
            auto *r = new QHBoxLayout;
            r->addWidget(Fa::label(current ? Fa::Mobile : Fa::Laptop, hint, 18, c));
            auto *t = new QVBoxLayout;
            t->setSpacing(0);
            QLabel *device = Kit::textLabel(row.value(QStringLiteral("label")).toString(),
                                            Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, c);
            Kit::markData(device); // the name the device gave itself
            t->addWidget(device);
            // A missing or null time shows as a dash. Otherwise the value goes through QVariant,
            // so a number becomes text too, where QJsonValue::toString() would give an empty
            // string.
            const QJsonValue used = row.value(QStringLiteral("last_used_at"));
            t->addWidget(Kit::textLabel(
                current ? l10n::tr(QStringLiteral("هذا الجهاز"), QStringLiteral("This device"))
                        : l10n::tr(QStringLiteral("آخر استخدام: "), QStringLiteral("Last used: ")) +
                              (used.isUndefined() || used.isNull() ? QStringLiteral("—")
                                                                   : used.toVariant().toString()),
                Kit::TextStyle::Caption, Kit::Role::Muted, c));
            r->addLayout(t, 1);
            col->addLayout(r);
        }
    }
    // One row means there is no other session to end, so the button needs at least two. This
    // stands outside the error branch: rows kept from an earlier load still offer it after a
    // failed reload.
    if (m_rows && m_rows->size() > 1) {
        auto *others = new QPushButton(
            l10n::tr(QStringLiteral("إنهاء الجلسات الأخرى"), QStringLiteral("Sign out of other devices")), c);
        others->setObjectName(QStringLiteral("signOutOthersButton"));
        others->setProperty("variant", QStringLiteral("text"));
        connect(others, &QPushButton::clicked, this, [this] { StartupRunner::detach(signOutOthers()); });
        col->addWidget(others);
    }
    return c;
}

// Fetches the device rows and then rebuilds the view to show them. A failed request leaves the
// earlier rows in m_rows and sets the error, which the card shows in their place.
QCoro::Task<> AccountScreen::loadSessions() {
    QPointer<AccountScreen> self = this;
    m_loading = true;
    m_sessionsError.clear();
    AuthService &auth = m_auth;
    try {
        QList<QJsonObject> rows = co_await auth.sessions();
        if (self)
            self->m_rows = std::move(rows);
    } catch (const ApiException &e) {
        if (self)
            self->m_sessionsError = e.shownText();
    }
    if (self) {
        self->m_loading = false;
        // The session may have ended during the request, and the signed-out view has no device
        // card to refresh.
        if (self->m_signedIn)
            self->rebuild();
    }
}

// Ends the other sessions, reports how many, then reloads the list so that the ended ones leave
// the card. On an API error the list stays as it was and the error appears in a snack bar.
QCoro::Task<> AccountScreen::signOutOthers() {
    QPointer<AccountScreen> self = this;
    try {
        const int n = co_await m_auth.signOutOtherDevices();
        if (!self)
            co_return;
        const QString count = l10n::number(n);
        showSnackBar(
            self, l10n::tr(QStringLiteral("تم إنهاء ") + count + QStringLiteral(" جلسة على أجهزة أخرى."),
                           QStringLiteral("Signed out of ") + count + QStringLiteral(" other device(s).")));
        co_await self->loadSessions();
    } catch (const ApiException &e) {
        if (self)
            showSnackBar(self, e.shownText());
    }
}

// Uploads pending changes before ending the session and asks again if that left an error, because
// those changes would be lost. Saying no to either question leaves the user signed in.
QCoro::Task<> AccountScreen::signOut() {
    QPointer<AccountScreen> self = this;
    // Local copies of the service handles let the last steps run without the screen, which may be
    // destroyed while signOut() is awaited.
    AuthService &auth = m_auth;
    QPointer<SyncService> sync = m_sync;
    if (!co_await ask(
            this, l10n::tr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out")),
            l10n::tr(QStringLiteral("ستبقى بياناتك محفوظة في حسابك ويمكنك الدخول مرة أخرى في أي وقت."),
                     QStringLiteral("Your data stays in your account and you can sign in again any time.")),
            l10n::tr(QStringLiteral("خروج"), QStringLiteral("Sign out"))))
        co_return;
    if (!self)
        co_return;
    if (sync) {
        co_await sync->syncNow();
        // The next question needs the screen as its context, so losing the screen here stops the
        // sign-out.
        if (!self)
            co_return;
        // sync is checked again because it may have been destroyed during the await. With no error
        // the && stops early and no second question appears.
        if (sync && sync->lastError() &&
            !co_await ask(
                self,
                l10n::tr(QStringLiteral("تعذّر رفع بعض التغييرات"),
                         QStringLiteral("Some changes could not be uploaded")),
                l10n::tr(QStringLiteral("لم نتمكن من رفع آخر تغييراتك إلى حسابك، وستضيع إذا خرجت الآن. تحقّق "
                                        "من اتصالك وأعد المحاولة، أو اخرج على أي حال."),
                         QStringLiteral(
                             "Your latest changes could not be uploaded to your account and will be lost if "
                             "you sign out now. Check your connection and try again, or sign out anyway.")),
                l10n::tr(QStringLiteral("خروج على أي حال"), QStringLiteral("Sign out anyway"))))
            co_return;
    }
    co_await auth.signOut();
    // The sync state is forgotten after the session has ended, whether or not the screen still
    // exists.
    if (sync)
        sync->forgetSyncState();
    if (self)
        self->m_rows.reset();
}

// Asks twice, deletes the account on the server, then clears the local data. The order matters: if
// the server call throws, the local steps are skipped and the device keeps its data.
QCoro::Task<> AccountScreen::deleteAccount() {
    // Turns away a second call while a deletion request is running.
    if (m_deleting)
        co_return;
    QPointer<AccountScreen> self = this;
    AuthService &auth = m_auth;
    QPointer<SyncService> sync = m_sync;
    const QString cancel = l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    if (!co_await ask(
            this, l10n::tr(QStringLiteral("حذف حسابي"), QStringLiteral("Delete my account")),
            l10n::tr(
                QStringLiteral(
                    "سيُحذف حسابك نهائياً من خوادمنا: بياناتك المتزامنة (الحفظ، العلامات، الختمات…)، أدعيتك، "
                    "رسائلك، وجلساتك على كل الأجهزة. وستُمسح بيانات التطبيق على هذا الجهاز أيضاً."),
                QStringLiteral(
                    "Your account will be permanently deleted from our servers: your synced data "
                    "(memorisation, bookmarks, khatmas…), your duas, your messages, and your sessions "
                    "on all devices. App data on this device will be wiped too.")),
            l10n::tr(QStringLiteral("متابعة"), QStringLiteral("Continue"))) ||
        !self)
        co_return;
    // The second question uses self, which the condition above has just found alive; !self is
    // tested again after it because this wait can outlast the screen too.
    if (!co_await ask(
            self, l10n::tr(QStringLiteral("هل أنت متأكد تماماً؟"), QStringLiteral("Are you absolutely sure?")),
            l10n::tr(
                QStringLiteral("هذه هي الخطوة الأخيرة — لا يمكن استرجاع الحساب أو بياناته بعد الحذف."),
                QStringLiteral(
                    "This is the final step — the account and its data cannot be recovered after deletion.")),
            l10n::tr(QStringLiteral("احذف نهائياً"), QStringLiteral("Delete permanently"))) ||
        !self)
        co_return;
    self->m_deleting = true;
    try {
        // From here on the local cleanup does not depend on the screen: only the rows, the message
        // and the flag need it.
        co_await auth.deleteAccount();
        if (sync)
            sync->forgetSyncState();
        // Wiped like "Delete my data": everything but this device's id.
        DeviceIdentity::clearKeepingId(PreferenceStore::instance());
        if (self) {
            self->m_rows.reset();
            showSnackBar(self, l10n::tr(QStringLiteral("تم حذف حسابك وبياناتك نهائياً."),
                                        QStringLiteral("Your account and data were permanently deleted.")));
        }
    } catch (const ApiException &e) {
        if (self)
            showSnackBar(self, e.shownText());
    }
    // Reached after success and after an API error alike, so a failed deletion can be tried again.
    if (self)
        self->m_deleting = false;
}

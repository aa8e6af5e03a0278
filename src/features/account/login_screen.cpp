#include "features/account/login_screen.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/sync/sync_service.h"
#include "features/account/account_screens.h"
#include "features/account/forgot_password_screen.h"
#include "features/account/password_rules.h"
#include "features/account/register_screen.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginScreen::LoginScreen(AuthService &auth, SyncService *sync, QWidget *parent)
    : AccountFormPage(QStringLiteral("loginScreen"), QStringLiteral("تسجيل الدخول"),
                      QStringLiteral("Sign in"), parent),
      m_auth(auth), m_sync(sync) {
    using l10n::tr;
    addIcon(Fa::UserCircle, Kit::alpha(QColor::fromRgba(AppTheme::kBrandGold), 0.9), 76);
    addHeading(QStringLiteral("حسابك يتبعك"), QStringLiteral("Your account follows you"));
    addLine(
        QStringLiteral("سجّل الدخول ليظهر حفظك وختماتك وعلاماتك على أي جهاز آخر."),
        QStringLiteral("Sign in so your memorisation, khatmas and bookmarks appear on any other device."));
    m_login = addField(QStringLiteral("login"), QStringLiteral("الهاتف أو البريد"),
                       QStringLiteral("Phone or email"), Fa::User);
    // A phone number or an address, hinted in its own form in both languages.
    m_login->edit()->setPlaceholderText(QStringLiteral("05xxxxxxxx / email@…"));
    Kit::markData(m_login->edit());
    m_login->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_password = addField(QStringLiteral("password"), QStringLiteral("كلمة المرور"),
                          QStringLiteral("Password"), Fa::Lock, true);
    connect(m_login->edit(), &QLineEdit::returnPressed, m_password->edit(),
            [this] { m_password->edit()->setFocus(); });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!busy())
            StartupRunner::detach(submit());
    });
    addErrorBox(true);
    connect(addMainButton(QStringLiteral("دخول"), QStringLiteral("Sign in")), &QPushButton::clicked, this,
            [this] { StartupRunner::detach(submit()); });
    connect(addTextButton(QStringLiteral("forgotButton"), QStringLiteral("نسيت كلمة المرور؟"),
                          QStringLiteral("Forgot password?")),
            &QPushButton::clicked, this, [this] { openForgot(); });
    // No Apple sign-in on this platform (appleAvailable is false), so no "or" row.
    connect(addTextButton(QStringLiteral("registerButton"), QStringLiteral("ليس لديك حساب؟ أنشئ واحداً"),
                          QStringLiteral("No account? Create one")),
            &QPushButton::clicked, this, [this] { StartupRunner::detach(openRegister()); });
    column()->addStretch();
}

QString LoginScreen::claimText(const QMap<QString, int> &claimed) {
    qint64 sum = 0;
    for (int n : claimed)
        sum += n;
    if (sum <= 0)
        return {};
    const QString n = l10n::number(sum);
    return l10n::tr(QStringLiteral("تم ربط ") + n + QStringLiteral(" عنصراً من هذا الجهاز بحسابك."),
                    QStringLiteral("Linked ") + n +
                        QStringLiteral(" item(s) from this device to your account."));
}

QCoro::Task<> LoginScreen::submit() {
    if (busy())
        co_return;
    const QString loginError = AccountRules::loginProblem(m_login->text());
    const QString passwordError =
        m_password->text().isEmpty()
            ? l10n::tr(QStringLiteral("كلمة المرور مطلوبة."), QStringLiteral("Password is required."))
            : QString();
    m_login->setError(loginError);
    m_password->setError(passwordError);
    if (!loginError.isEmpty() || !passwordError.isEmpty())
        co_return;
    if (QWidget *f = focusWidget())
        f->clearFocus();
    QPointer<LoginScreen> self = this;
    auto run = runRequest(
        [this, self]() -> QCoro::Task<bool> {
            QPointer<QWidget> below = window();
            AuthService &auth = m_auth;
            QPointer<SyncService> sync = m_sync;
            const QMap<QString, int> claimed = co_await auth.login(m_login->text(), m_password->text());
            if (sync)
                co_await sync->syncAfterLogin();
            if (!self || !self->shown())
                co_return true;
            self->closeWith(true);
            if (const QString text = claimText(claimed); !text.isEmpty() && below)
                showSnackBar(below, text);
            co_return true;
        },
        l10n::tr(QStringLiteral("تعذّر تسجيل الدخول. حاول مرة أخرى."),
                 QStringLiteral("Could not sign in. Please try again.")));
    co_await std::move(run);
}

void LoginScreen::openForgot() {
    AccountFormPage::push(this, new ForgotPasswordScreen(m_auth, m_login->text().trimmed()));
}

QCoro::Task<> LoginScreen::openRegister() {
    QPointer<LoginScreen> self = this;
    const bool created = co_await pushAndWait(this, new RegisterScreen(m_auth, m_sync));
    if (created && self && self->shown())
        self->closeWith(true);
}

#include "features/account/register_screen.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "widgets/kit_helpers.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/sync/sync_service.h"
#include "features/account/password_rules.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"

#include "widgets/live_text.h"
#include <QHBoxLayout>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RegisterScreen::RegisterScreen(AuthService &auth, SyncService *sync, QWidget *parent)
    : AccountFormPage(QStringLiteral("registerScreen"), QStringLiteral("حساب جديد"),
                      QStringLiteral("Create account"), parent),
      m_auth(auth), m_sync(sync) {
    using l10n::tr;
    auto *note = new Card(this);
    note->setObjectName(QStringLiteral("linkNote"));
    note->setTint(Kit::color(Kit::Role::BrandGold, this));
    note->setRadius(14);
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(
        Fa::label(Fa::CloudUpload, Kit::iconColor(QColor::fromRgba(AppTheme::kBrandGold), this), 26, note), 0,
        Qt::AlignTop);
    auto *text = new QLabel(note);
    Live::setText(text, QStringLiteral("بياناتك على هذا الجهاز ستُربط بحسابك تلقائياً."),
                  QStringLiteral("Your data on this device will be linked to your account automatically."));
    text->setWordWrap(true);
    Kit::setTextStyle(text, Kit::TextStyle::Body);
    Kit::setTone(text, Kit::Role::OnSurface);
    row->addWidget(text, 1);
    column()->addWidget(note);

    m_name = addField(QStringLiteral("name"), QStringLiteral("الاسم"), QStringLiteral("Name"), Fa::User);
    m_email = addField(QStringLiteral("email"), QStringLiteral("البريد الإلكتروني"), QStringLiteral("Email"),
                       Fa::Envelope);
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_password =
        addField(QStringLiteral("password"), QStringLiteral("كلمة المرور"), QStringLiteral("Password"),
                 Fa::Lock, true, QStringLiteral("10 أحرف على الأقل، مع أرقام أو رموز."),
                 QStringLiteral("At least 10 characters, with numbers or symbols."));
    connect(m_name->edit(), &QLineEdit::returnPressed, m_email->edit(),
            [this] { m_email->edit()->setFocus(); });
    connect(m_email->edit(), &QLineEdit::returnPressed, m_password->edit(),
            [this] { m_password->edit()->setFocus(); });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] { StartupRunner::detach(submit()); });
    addErrorBox(false);
    connect(addMainButton(QStringLiteral("إنشاء الحساب"), QStringLiteral("Create account")),
            &QPushButton::clicked, this, [this] { StartupRunner::detach(submit()); });
    column()->addStretch();
}

QCoro::Task<> RegisterScreen::submit() {
    using l10n::tr;
    if (busy())
        co_return;
    const QString name = m_name->text(), email = m_email->text(), password = m_password->text();
    const QString nameError = name.trimmed().isEmpty()
                                  ? tr(QStringLiteral("الاسم مطلوب."), QStringLiteral("Name is required."))
                                  : QString();
    const QString e = email.trimmed();
    const QString emailError =
        e.isEmpty() ? tr(QStringLiteral("البريد مطلوب."), QStringLiteral("Email is required."))
        : (!e.contains(QLatin1Char('@')) || !e.contains(QLatin1Char('.')))
            ? tr(QStringLiteral("بريد غير صالح."), QStringLiteral("Enter a valid email."))
            : QString();
    const QString passwordError = AccountRules::passwordProblem(password, name, email);
    m_name->setError(nameError);
    m_email->setError(emailError);
    m_password->setError(passwordError);
    if (!nameError.isEmpty() || !emailError.isEmpty() || !passwordError.isEmpty())
        co_return;
    if (QWidget *f = focusWidget())
        f->clearFocus();
    setBusy(true);
    setErrorText({});
    QPointer<RegisterScreen> self = this;
    QPointer<QWidget> below = window();
    QPointer<SyncService> sync = m_sync;
    try {
        const QMap<QString, int> claimed = co_await m_auth.registerAccount(name, email, password);
        if (sync)
            co_await sync->syncNow();
        if (!self || !self->shown())
            co_return;
        qint64 sum = 0;
        for (int n : claimed)
            sum += n;
        self->closeWith(true);
        if (sum > 0 && below) {
            const QString n = l10n::number(sum);
            showSnackBar(below, tr(QStringLiteral("تم إنشاء حسابك وربط ") + n +
                                       QStringLiteral(" عنصراً من هذا الجهاز به."),
                                   QStringLiteral("Account created and ") + n +
                                       QStringLiteral(" item(s) from this device linked to it.")));
        }
        co_return;
    } catch (const ApiException &ex) {
        if (self)
            self->setErrorText(ex.shownText());
    } catch (...) {
        if (self)
            self->setErrorText(tr(QStringLiteral("تعذّر إنشاء الحساب. حاول مرة أخرى."),
                                  QStringLiteral("Could not create the account. Please try again.")));
    }
    if (self)
        self->setBusy(false);
}

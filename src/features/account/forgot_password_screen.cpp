#include "features/account/forgot_password_screen.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "widgets/kit_helpers.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "features/account/password_rules.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"

#include "widgets/live_text.h"
#include <QJsonObject>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

void setStepHeading(QLabel *heading, bool codeSent) {
    if (codeSent)
        Live::setText(heading, QStringLiteral("أدخل الرمز الذي وصلك"),
                      QStringLiteral("Enter the code we sent you"));
    else
        Live::setText(heading, QStringLiteral("سنرسل رمزاً إلى بريدك"),
                      QStringLiteral("We will email you a code"));
}
} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(AuthService &auth, const QString &initialEmail, QWidget *parent)
    : AccountFormPage(QStringLiteral("forgotPasswordScreen"), QStringLiteral("نسيت كلمة المرور"),
                      QStringLiteral("Forgot password"), parent),
      m_auth(auth) {
    using l10n::tr;
    const ColorScheme &s = Kit::theme(this).scheme;
    addIcon(Fa::UnlockAlt, s.primary, 64);
    m_heading = addHeading(QString(), QString());
    m_email = addField(QStringLiteral("email"), QStringLiteral("البريد الإلكتروني"), QStringLiteral("Email"),
                       Fa::Envelope);
    m_email->edit()->setText(initialEmail);
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_code = addField(QStringLiteral("code"), QStringLiteral("الرمز"), QStringLiteral("Code"), Fa::Key);
    m_code->edit()->setMaxLength(6);
    m_code->edit()->setAlignment(Qt::AlignCenter);
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont codeFont = Kit::font(24, 400, this);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    m_code->edit()->setFont(codeFont);
    m_code->edit()->setMinimumHeight(56);
    m_password = addField(QStringLiteral("newPassword"), QStringLiteral("كلمة المرور الجديدة"),
                          QStringLiteral("New password"), Fa::Lock, true,
                          QStringLiteral("10 أحرف على الأقل."), QStringLiteral("At least 10 characters."));

    auto *messageBox = new Card(this);
    messageBox->setTint(s.primary);
    messageBox->setRadius(12);
    m_messageBox = messageBox;
    m_messageBox->setObjectName(QStringLiteral("serverMessage"));
    auto *mcol = new QVBoxLayout(m_messageBox);
    mcol->setContentsMargins(14, 12, 14, 12);
    m_message = new QLabel(m_messageBox);
    m_message->setTextFormat(Qt::PlainText); // the server's own words
    m_message->setWordWrap(true);
    Kit::setTextStyle(m_message, Kit::TextStyle::Body);
    Kit::setTone(m_message, Kit::Role::OnSurface);
    mcol->addWidget(m_message);
    column()->addWidget(m_messageBox);
    addErrorBox(false);

    connect(addMainButton(QStringLiteral("إرسال الرمز"), QStringLiteral("Send code")), &QPushButton::clicked,
            this, [this] { StartupRunner::detach(m_codeSent ? submitNewPassword() : requestCode()); });
    m_changeEmail = addTextButton(QStringLiteral("changeEmailButton"), QStringLiteral("تغيير البريد"),
                                  QStringLiteral("Use a different email"));
    connect(m_changeEmail, &QPushButton::clicked, this, [this] { changeEmail(); });
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!busy() && !m_codeSent)
            StartupRunner::detach(requestCode());
    });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!busy() && m_codeSent)
            StartupRunner::detach(submitNewPassword());
    });
    column()->addStretch();
    showStep();
}

QString ForgotPasswordScreen::serverMessage() const {
    return m_messageBox->isHidden() ? QString() : m_message->text();
}

void ForgotPasswordScreen::showStep() {
    using l10n::tr;
    setStepHeading(m_heading, m_codeSent);
    m_email->edit()->setReadOnly(m_codeSent);
    m_code->setVisible(m_codeSent);
    m_password->setVisible(m_codeSent);
    m_messageBox->setVisible(m_codeSent);
    m_changeEmail->setVisible(m_codeSent);
    if (m_codeSent)
        setMainText(QStringLiteral("تغيير كلمة المرور"), QStringLiteral("Change password"));
    else
        setMainText(QStringLiteral("إرسال الرمز"), QStringLiteral("Send code"));
}

void ForgotPasswordScreen::changeEmail() {
    if (busy())
        return;
    m_codeSent = false;
    m_message->clear();
    setErrorText({});
    m_code->edit()->clear();
    showStep();
}

QCoro::Task<> ForgotPasswordScreen::requestCode() {
    if (busy())
        co_return;
    const QString email = m_email->text().trimmed();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        setErrorText(l10n::tr(QStringLiteral("أدخل بريداً صالحاً."), QStringLiteral("Enter a valid email.")));
        co_return;
    }
    QPointer<ForgotPasswordScreen> self = this;
    co_await runRequest([this, self, email]() -> QCoro::Task<bool> {
        QJsonObject body;
        body.insert(QStringLiteral("email"), email);
        const QJsonObject reply = co_await m_auth.api().post(QStringLiteral("/api/password/forgot"), body);
        if (!self || !self->shown())
            co_return true;
        const QJsonValue message = reply.value(QStringLiteral("message"));
        self->m_codeSent = true;
        self->m_message->setText(message.isString() ? message.toString()
                                 : message.isUndefined() || message.isNull()
                                     ? QString()
                                     : message.toVariant().toString());
        self->showStep();
        co_return false;
    });
}

QCoro::Task<> ForgotPasswordScreen::submitNewPassword() {
    if (busy())
        co_return;
    const QString email = m_email->text().trimmed();
    const QString code = m_code->text().trimmed();
    const QString password = m_password->text();
    // Six digits, and the new password must meet the registration rules,
    // before anything is sent.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(code).hasMatch()) {
        setErrorText(l10n::tr(QStringLiteral("الرمز ٦ أرقام."), QStringLiteral("The code is 6 digits.")));
        co_return;
    }
    const QString problem = AccountRules::passwordProblem(password, {}, email);
    m_password->setError(problem);
    setErrorText({});
    if (!problem.isEmpty())
        co_return;
    QPointer<ForgotPasswordScreen> self = this;
    co_await runRequest([this, self, email, code, password]() -> QCoro::Task<bool> {
        QPointer<QWidget> below = window();
        QJsonObject body;
        body.insert(QStringLiteral("email"), email);
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("password"), password);
        co_await m_auth.api().post(QStringLiteral("/api/password/reset"), body);
        if (!self || !self->shown())
            co_return true;
        self->closeWith(false);
        if (below)
            showSnackBar(below, l10n::tr(QStringLiteral("تم تغيير كلمة المرور. سجّل الدخول بها الآن."),
                                         QStringLiteral("Password changed. Sign in with it now.")));
        co_return true;
    });
}

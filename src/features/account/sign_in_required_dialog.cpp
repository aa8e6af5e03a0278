#include "features/account/sign_in_required_dialog.h"

#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/l10n.h"
#include "features/account/account_screens.h"

SignInRequiredDialog::SignInRequiredDialog(const QString &reason, QWidget *parent) : QDialog(parent) {
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(l10n::tr(QStringLiteral("تسجيل الدخول مطلوب"), QStringLiteral("Sign in required")));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    auto *body = new QLabel(
        !reason.isEmpty()
            ? reason
            : l10n::tr(QStringLiteral("هذه الميزة مرتبطة بحسابك — سجّل الدخول وسيتبعك كل شيء على أجهزتك."),
                   QStringLiteral("This feature is tied to your account — sign in and everything follows you across devices.")),
        this);
    body->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    m_later = buttons->addButton(l10n::tr(QStringLiteral("لاحقاً"), QStringLiteral("Later")), QDialogButtonBox::RejectRole);
    m_later->setFlat(true);
    m_signIn = buttons->addButton(l10n::tr(QStringLiteral("تسجيل الدخول"), QStringLiteral("Sign in")),
                                  QDialogButtonBox::AcceptRole);
    m_signIn->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

QCoro::Task<bool> DialogLoginPrompter::askToSignIn(QString reason) {
    if (!m_caller)
        co_return false;
    // Deleted only after the wait: the resumption is delivered through the
    // dialog, so it must outlive the finished signal.
    QPointer<SignInRequiredDialog> dialog = new SignInRequiredDialog(reason, m_caller->window());
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<> DialogLoginPrompter::showSignIn() {
    if (!m_caller)
        co_return;
    if (m_openSignIn) {
        auto task = m_openSignIn(m_caller);
        co_await std::move(task);
    } else {
        co_await AccountScreens::openLogin(m_caller);
    }
}

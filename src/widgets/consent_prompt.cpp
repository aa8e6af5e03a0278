#include "widgets/consent_prompt.h"

#include "widgets/modal_overlay.h"

#include <QPushButton>

bool WidgetConsentPrompt::isShown() const {
    return m_screen && m_screen->isVisible();
}

QCoro::Task<std::optional<bool>> WidgetConsentPrompt::ask(const QString &title, const QString &body,
                                                          const QString &declineLabel,
                                                          const QString &acceptLabel) {
    ModalOverlay *alert = makeAlert(m_screen, title, body, declineLabel, acceptLabel);
    alert->setObjectName(QStringLiteral("locationConsent"));
    bool declined = false;
    if (auto *no = alert->findChild<QPushButton *>(QStringLiteral("alertCancel")))
        QObject::connect(no, &QPushButton::clicked, [&declined] { declined = true; });
    const bool yes = co_await alert->exec();
    if (yes)
        co_return true;
    // "No thanks" and a dismissal both store nothing.
    co_return declined ? std::optional<bool>(false) : std::nullopt;
}

QCoro::Task<bool> askLocationConsent(QWidget *screen) {
    WidgetConsentPrompt prompt(screen);
    co_return co_await LocationDisclosure::ensure(prompt);
}

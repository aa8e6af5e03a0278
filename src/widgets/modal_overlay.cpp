#include "widgets/modal_overlay.h"

#include "core/l10n/l10n.h"
#include "widgets/key_press.h"
#include "widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ModalOverlay::ModalOverlay(QWidget *context, std::optional<bool> dark)
    : Sheet(context, dark, Placement::Centre) {
    setObjectName(QStringLiteral("overlay"));
    card()->setObjectName(QStringLiteral("overlayCard"));
}

ModalOverlay *makeAlert(QWidget *context, const QString &title, const QString &message,
                        const QString &cancelText, const QString &confirmText) {
    // In the interface's direction: the actions at the trailing edge.
    auto *overlay = new ModalOverlay(context);
    // Alerts may quote what the server or another user wrote: never markup.
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("alertTitle"));
    Kit::styleLabel(titleLabel, Kit::TextStyle::Headline);
    auto *text = new QLabel(message);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("alertMessage"));
    Kit::styleLabel(text, Kit::TextStyle::Body);
    auto *cancel = new QPushButton(cancelText);
    cancel->setObjectName(QStringLiteral("alertCancel"));
    cancel->setProperty("variant", "text");
    auto *confirm = new QPushButton(confirmText);
    confirm->setObjectName(QStringLiteral("alertConfirm"));
    confirm->setProperty("variant", "filled");
    for (auto *b : {cancel, confirm})
        b->setCursor(Qt::PointingHandCursor);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(false); });
    QObject::connect(confirm, &QPushButton::clicked, overlay, [overlay] { overlay->close(true); });
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    overlay->cardLayout()->addWidget(titleLabel);
    overlay->cardLayout()->addWidget(text);
    overlay->cardLayout()->addLayout(actions);
    // An alert may open by itself (a consent, a notice on closing): it takes
    // the keyboard at once, on its way out, so Return answers it safely.
    KeyPress::focusWhenShown(overlay, QString(), true, cancel);
    return overlay;
}

ModalOverlay *makeConfirm(QWidget *context, const QString &title, const QString &message,
                          const QString &confirmText) {
    return makeAlert(context, title, message, l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")),
                     confirmText);
}

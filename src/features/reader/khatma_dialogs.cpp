#include "features/reader/khatma_dialogs.h"

#include "widgets/kit_helpers.h"

#include "features/reader/reader_controls.h"
#include "widgets/app_scope.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace KhatmaCompletionTexts;

namespace {
QLabel *centred(const QString &text, Kit::TextStyle style, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    Kit::setTextStyle(label, style);
    return label;
}

QHBoxLayout *centredIcon(char16_t glyph) {
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Fa::label(glyph, QColor::fromRgba(AppTheme::kBrandGold), 40));
    row->addStretch();
    return row;
}
} // namespace

QCoro::Task<std::optional<KhatmaConsent>> askKhatmaConsent(QWidget *context,
                                                           std::optional<QString> initialName) {
    if (!context)
        co_return std::nullopt;
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("khatmaConsentDialog"));
    QWidget *card = overlay->card();
    overlay->cardLayout()->addLayout(centredIcon(Fa::Certificate));
    overlay->cardLayout()->addWidget(centred(consentTitle(), Kit::TextStyle::Headline, card));
    overlay->cardLayout()->addWidget(centred(consentBody(), Kit::TextStyle::Body, card));
    auto *field = new QLineEdit(initialName.value_or(QString()), card);
    field->setObjectName(QStringLiteral("khatmaNameField"));
    field->setPlaceholderText(nameHint());
    field->setAlignment(Qt::AlignCenter);
    Kit::setTextStyle(field, Kit::TextStyle::Subtitle);
    overlay->cardLayout()->addWidget(field);
    auto *keep = new QPushButton(keepPrivate(), card);
    keep->setObjectName(QStringLiteral("khatmaKeepPrivate"));
    keep->setProperty("variant", "text");
    auto *share = new QPushButton(shareName(), card);
    share->setObjectName(QStringLiteral("khatmaShareName"));
    share->setProperty("variant", "filled");
    // The two answers wrap onto two lines where the card is too narrow for
    // both side by side (English at 420 px).
    auto *actions = new FlowLayout(nullptr, 8);
    actions->addWidget(keep);
    actions->addWidget(share);
    overlay->cardLayout()->addLayout(actions);

    std::optional<KhatmaConsent> answer;
    const auto submit = [overlay, field, &answer] {
        const QString name = field->text().trimmed();
        if (name.isEmpty())
            return; // a blank name does nothing
        answer = KhatmaConsent{name, true};
        overlay->close(true);
    };
    QObject::connect(field, &QLineEdit::returnPressed, overlay, submit);
    QObject::connect(share, &QPushButton::clicked, overlay, submit);
    QObject::connect(keep, &QPushButton::clicked, overlay, [overlay, &answer] {
        answer = KhatmaConsent{std::nullopt, false};
        overlay->close(true);
    });
    QCoro::Task<bool> shown = overlay->exec();
    field->setFocus();
    const bool closedByAction = co_await std::move(shown);
    co_return closedByAction ? answer : std::nullopt;
}

QCoro::Task<> showKhatmaCompletionDialog(QWidget *context, bool nameShared) {
    if (!context)
        co_return;
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("khatmaCompletionDialog"));
    QWidget *card = overlay->card();
    overlay->cardLayout()->addLayout(centredIcon(Fa::Magic));
    overlay->cardLayout()->addWidget(centred(dialogTitle(), Kit::TextStyle::Headline, card));
    auto *body = centred(dialogBody(nameShared), Kit::TextStyle::Body, card);
    body->setObjectName(QStringLiteral("khatmaCompletionBody"));
    overlay->cardLayout()->addWidget(body);
    auto *ok = new QPushButton(ameen(), card);
    ok->setObjectName(QStringLiteral("khatmaAmeen"));
    ok->setProperty("variant", "filled");
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    overlay->cardLayout()->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, overlay, [overlay] { overlay->close(true); });
    co_await overlay->exec();
}

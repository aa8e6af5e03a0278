#include "widgets/titled_dialog.h"

#include "core/l10n/l10n.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

TitledDialog::TitledDialog(QWidget *context, const QString &title) : ModalOverlay(context) {
    card()->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    card()->setMinimumWidth(std::min(520, std::max(280, (context ? context->window()->width() : 520) - 32)));
    cardLayout()->setContentsMargins(20, 12, 20, 16);
    cardLayout()->setSpacing(8);
    if (!title.isEmpty()) {
        auto *t = Kit::textLabel(title, Kit::TextStyle::Title, Kit::Role::OnSurface, card());
        t->setObjectName(QStringLiteral("sheetTitle"));
        cardLayout()->addWidget(t);
    }
    // The kit's sheet scrolls its body and grows with it up to most of the
    // window: a second scroll inside it would hold the dialog at a fixed height.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 4, 0);
    m_body->setSpacing(8);
    cardLayout()->addLayout(m_body);
}

void TitledDialog::finish(const QString &result) {
    m_result = result;
    close(true);
}

QCoro::Task<QString> TitledDialog::run() {
    QPointer<TitledDialog> self(this);
    const bool answered = co_await exec();
    if (!answered || !self)
        co_return QString();
    co_return QString(m_result); // a copy: co_return would move the member
}

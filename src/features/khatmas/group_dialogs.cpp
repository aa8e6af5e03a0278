#include "features/khatmas/group_dialogs.h"

#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace GroupDialogs {

namespace {
ModalOverlay *overlayFor(QWidget *context, const QString &name, const QString &title) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(name);
    overlay->card()->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    overlay->card()->setMinimumWidth(std::min(440, context->window()->width() - 40));
    auto *head = Kit::textLabel(title, Kit::TextStyle::Title, Kit::Role::OnSurface, overlay->card());
    head->setObjectName(QStringLiteral("dialogTitle"));
    overlay->cardLayout()->addWidget(head);
    return overlay;
}
} // namespace

QCoro::Task<std::optional<int>> choose(QWidget *context, QString name, QString title, QString message,
                                       QStringList answers) {
    auto *overlay = overlayFor(context, name, title);
    auto *text = Kit::textLabel(message, Kit::TextStyle::Subtitle, Kit::Role::Muted, overlay->card());
    text->setObjectName(QStringLiteral("dialogMessage"));
    overlay->cardLayout()->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto answer = std::make_shared<std::optional<int>>();
    for (int i = 0; i < answers.size(); ++i) {
        // The last answer is the main one.
        auto *b = Kit::button(overlay->card(), answers[i], i == answers.size() - 1);
        b->setObjectName(name + QStringLiteral("Choice%1").arg(i));
        row->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, overlay, [overlay, answer, i] {
            *answer = i;
            overlay->close(true);
        });
    }
    overlay->cardLayout()->addLayout(row);
    auto closed = overlay->exec();
    co_await std::move(closed);
    co_return *answer;
}

QCoro::Task<std::optional<QString>> askText(QWidget *context, Field field) {
    auto *overlay = overlayFor(context, field.name, field.title);
    const ColorScheme &c = Kit::theme(context).scheme;
    auto *label =
        Kit::textLabel(field.label, Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, overlay->card());
    overlay->cardLayout()->addWidget(label);
    auto *edit = new QLineEdit(overlay->card());
    edit->setObjectName(QStringLiteral("dialogField"));
    edit->setPlaceholderText(field.hint);
    if (field.numeric)
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    Kit::setTextStyle(edit, Kit::TextStyle::Subtitle);
    overlay->cardLayout()->addWidget(edit);
    auto *error = Kit::textLabel({}, Kit::TextStyle::Small, Kit::Role::Error, overlay->card());
    error->setObjectName(QStringLiteral("dialogFieldError"));
    error->hide();
    overlay->cardLayout()->addWidget(error);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel =
        Kit::button(overlay->card(), l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")), false);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    auto *ok = Kit::button(overlay->card(), field.okText);
    ok->setObjectName(QStringLiteral("dialogOk"));
    row->addWidget(cancel);
    row->addWidget(ok);
    overlay->cardLayout()->addLayout(row);
    auto answer = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(false); });
    auto accept = [overlay, edit, error, answer, check = field.check] {
        const QString problem = check ? check(edit->text()) : QString();
        if (!problem.isEmpty()) {
            error->setText(problem);
            error->show();
            return;
        }
        *answer = edit->text();
        overlay->close(true);
    };
    QObject::connect(ok, &QPushButton::clicked, overlay, accept);
    QObject::connect(edit, &QLineEdit::returnPressed, overlay, accept);
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    auto closed = overlay->exec();
    co_await std::move(closed);
    co_return *answer;
}

void alignLeading(QLabel *label, const QWidget *screen) {
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (screen->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

QString errorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        if (e.kind != ApiErrorKind::network && e.kind != ApiErrorKind::timeout)
            return e.message;
        return e.connectionText();
    } catch (...) {
    }
    return l10n::networkErrorText();
}

} // namespace GroupDialogs

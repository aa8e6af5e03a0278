#include "features/admin/admin_lists.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/app_scope.h"
#include "widgets/kit_helpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace AdminLists {

QString retryText() {
    return l10n::tr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry"));
}

ListBody::Look listLook(const QString &emptyText, bool retry) {
    ListBody::Look look;
    look.emptyText = emptyText;
    if (retry)
        look.retryText = retryText();
    return look;
}

QCheckBox *switchBox(QWidget *parent, const QString &label, const QString &name) {
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(name);
    box->setCursor(Qt::PointingHandCursor);
    Kit::setTextStyle(box, Kit::TextStyle::Body);
    Kit::setTone(box, Kit::Role::OnSurface);
    return box;
}

QCheckBox *switchOverList(QVBoxLayout *column, QWidget *screen, const QString &label, const QString &name) {
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 6, 16, 0);
    bar->addStretch();
    QCheckBox *box = switchBox(screen, label, name);
    bar->addWidget(box);
    column->addWidget(overList(bar, screen));
    return box;
}

QLineEdit *input(QWidget *parent, QVBoxLayout *column, const QString &name, const QString &label,
                 bool password) {
    column->addWidget(Kit::textLabel(label, Kit::TextStyle::BodyStrong, Kit::Role::Muted, parent));
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (password)
        edit->setEchoMode(QLineEdit::Password); // drawn as "•"
    Kit::setTextStyle(edit, Kit::TextStyle::Subtitle);
    column->addWidget(edit);
    return edit;
}

std::optional<QString> isolated(const std::optional<QString> &value) {
    if (!value || value->isEmpty())
        return value;
    return QChar(0x2068) + *value + QChar(0x2069);
}

QString joined(const QList<std::optional<QString>> &values) {
    QStringList parts;
    for (const auto &v : values)
        if (v && !v->isEmpty())
            parts << *v;
    return parts.join(QStringLiteral(" · "));
}

QWidget *overList(QLayout *row, QWidget *parent) {
    auto *host = new QWidget(parent);
    host->setLayout(row);
    host->setMaximumWidth(kListWidth);
    host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *centre = new QWidget(parent);
    auto *h = new QHBoxLayout(centre);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(host);
    return centre;
}

} // namespace AdminLists

#include "features/memorization/practice_bar.h"

#include "core/l10n/l10n.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace PracticeBar {

QWidget *make(QWidget *parent, const QString &title, std::function<void()> onBack, QLabel **titleLabel,
              QLabel **trailing) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("memoPageBar"));
    bar->setFixedHeight(56);
    // Over the page, as the reader's bars: the theme's surface and text, so
    // the bar reads on whichever paper the page lies on.
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    auto *back =
        new IconButton(l10n::isArabic() ? Fa::ChevronRight : Fa::ChevronLeft, Kit::Role::OnSurface, bar, 18);
    back->setObjectName(QStringLiteral("backButton"));
    back->setCursor(Qt::PointingHandCursor);
    back->setAccessibleName(l10n::tr(QStringLiteral("رجوع"), QStringLiteral("Back")));
    back->setFixedSize(40, 40);
    QObject::connect(back, &QPushButton::clicked, bar, [onBack] { onBack(); });
    row->addWidget(back);
    auto *label = Kit::textLabel(title, Kit::TextStyle::Title, Kit::Role::OnSurface, bar);
    label->setObjectName(QStringLiteral("titleLabel"));
    label->setWordWrap(false);
    label->setAlignment(Kit::startAlignment());
    row->addWidget(label, 1);
    if (trailing) {
        *trailing = Kit::textLabel(QString(), Kit::TextStyle::Subtitle, Kit::Role::OnSurface, bar);
        (*trailing)->setObjectName(QStringLiteral("progressLabel"));
        (*trailing)->setWordWrap(false);
        row->addWidget(*trailing);
    }
    if (titleLabel)
        *titleLabel = label;
    return bar;
}

} // namespace PracticeBar

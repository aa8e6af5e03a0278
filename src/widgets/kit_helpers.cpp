#include "kit_helpers.h"

#include "action_button.h"
#include "card.h"
#include "feature_screens.h"
#include "kit_style.h"
#include "l10n.h"
#include "root_navigator.h"
#include "scroll_column.h"

#include <QLabel>
#include <QLocale>
#include <QScrollArea>

namespace Kit {

QLabel *label(QWidget *parent, const QString &text, double px, int weight, const QColor &color) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Kit::font(px, weight, parent));
    // The two text roles follow a theme change; any other colour is the caller's.
    if (color == Kit::color(Kit::Role::OnSurface, parent))
        Kit::setTone(l, Kit::Role::OnSurface);
    else if (color == Kit::color(Kit::Role::Muted, parent))
        Kit::setTone(l, Kit::Role::Muted);
    else
        l->setStyleSheet(QStringLiteral("color:%1;").arg(Kit::css(color)));
    return l;
}

QColor muted(const QWidget *w) {
    return Kit::color(Kit::Role::Muted, w);
}

QColor text(const QWidget *w) {
    return Kit::color(Kit::Role::OnSurface, w);
}

QPushButton *button(QWidget *parent, const QString &text, bool filled) {
    auto *b = new ActionButton(text, 0, filled ? ActionButton::Variant::Filled : ActionButton::Variant::Text,
                               parent);
    b->setCompact(!filled);
    return b;
}

QFrame *card(QWidget *parent, const QString &name) {
    auto *c = new Card(parent);
    c->setObjectName(name.isEmpty() ? QStringLiteral("communityCard") : name);
    return c;
}

QScrollArea *scrollColumn(QWidget *parent, QVBoxLayout **column, int maxWidth) {
    const CentredScroll parts = makeCentredScroll(parent, QMargins(16, 12, 16, 96), maxWidth, 8);
    parts.body->setObjectName(QStringLiteral("scrollInner"));
    *column = parts.column;
    return parts.scroll;
}

void pushPage(QWidget *context, QWidget *page, std::function<void()> onClosed) {
    if (onClosed)
        QObject::connect(page, &QObject::destroyed, context, [cb = std::move(onClosed)] { cb(); });
    FeatureScreens::push(context, page);
}

void closePage(QWidget *widget) {
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<PageFrame *>(w)) {
            frame->goBack();
            return;
        }
    if (RootNavigator *nav = RootNavigator::of(widget))
        nav->pop();
}

QString shortDate(const QDate &date, bool withYear) {
    if (!date.isValid())
        return {};
    const QLocale locale = l10n::isArabic() ? QLocale(QLocale::Arabic) : QLocale(QLocale::English);
    return locale.toString(date, withYear ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
}

} // namespace Kit

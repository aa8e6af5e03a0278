#include "widgets/live_text.h"

#include "core/l10n/l10n.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace Live {
namespace {
// The bindings of an object: property name -> {ar, en}.
const char *kBindings = "_nuravoLive";

void apply(QObject *object, const QVariantMap &bindings) {
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
        const QStringList pair = it.value().toStringList();
        if (pair.size() == 2)
            object->setProperty(it.key().toUtf8().constData(), l10n::tr(pair[0], pair[1]));
    }
}

void applyBound(QObject *object) {
    const QVariant v = object->property(kBindings);
    if (v.isValid())
        apply(object, v.toMap());
}
} // namespace

void bind(QObject *object, const char *property, const QString &ar, const QString &en) {
    if (!object)
        return;
    QVariantMap bindings = object->property(kBindings).toMap();
    bindings.insert(QString::fromUtf8(property), QStringList{ar, en});
    object->setProperty(kBindings, bindings);
    object->setProperty(property, l10n::tr(ar, en));
}

void unbind(QObject *object, const char *property) {
    if (!object)
        return;
    QVariantMap bindings = object->property(kBindings).toMap();
    if (bindings.remove(QString::fromUtf8(property)))
        object->setProperty(kBindings, bindings.isEmpty() ? QVariant() : QVariant(bindings));
}

bool isBound(const QObject *object, const char *property) {
    return object && object->property(kBindings).toMap().contains(QString::fromUtf8(property));
}

void setText(QObject *widget, const QString &ar, const QString &en) {
    bind(widget, "text", ar, en);
}
void setPlaceholder(QObject *edit, const QString &ar, const QString &en) {
    bind(edit, "placeholderText", ar, en);
}
void setToolTip(QObject *widget, const QString &ar, const QString &en) {
    bind(widget, "toolTip", ar, en);
}
void setTitle(QWidget *window, const QString &ar, const QString &en) {
    bind(window, "windowTitle", ar, en);
}
void setAccessibleName(QWidget *widget, const QString &ar, const QString &en) {
    bind(widget, "accessibleName", ar, en);
}

void retranslateAll() {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *w : widgets) {
        applyBound(w);
        // Actions and other helpers that belong to the widget.
        for (QObject *child : w->children())
            if (!child->isWidgetType())
                applyBound(child);
    }
    QEvent change(QEvent::LanguageChange);
    for (QWidget *w : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(w, &change);
}

} // namespace Live

#include "widgets/app_scope.h"

#include "core/settings/app_settings.h"
#include "core/ui/reading_bg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QWidget>

namespace {
QPointer<AppScope> g_last;
const char *kProperty = "nuravoAppScope";
} // namespace

AppScope::AppScope(AppSettings *settings, QObject *parent) : QObject(parent), m_settings(settings) {
    m_theme = AppTheme::light();
    g_last = this;
}

void AppScope::setAuth(QObject *auth) {
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    // By name: the session's type lies above this floor.
    if (auth && auth->metaObject()->indexOfSignal("changed()") >= 0)
        connect(auth, SIGNAL(changed()), this, SIGNAL(sessionChanged()));
}

void AppScope::setAppearance(const ThemeData &theme, double textScale, bool notify) {
    m_theme = theme;
    m_textScale = textScale;
    if (notify)
        emit appearanceChanged();
}

const ReadingBg &AppScope::readingBg(const AppSettings *settings) const {
    const AppSettings *s = settings ? settings : m_settings;
    return ReadingBg::forTheme(s ? s->quranBg() : ReadingBg::kCream, s && s->quranBgChosen(),
                               m_theme.scheme.dark);
}

QWidget *AppScope::buildHome() const {
    return m_homeBuilder ? m_homeBuilder() : new QWidget;
}

void AppScope::quit() const {
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}

void AppScope::attachTo(QWidget *widget) {
    widget->setProperty(kProperty, QVariant::fromValue<QObject *>(this));
}

AppScope *AppScope::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid())
            if (auto *scope = qobject_cast<AppScope *>(v.value<QObject *>()))
                return scope;
    }
    return g_last;
}

QFont scaledFont(const QWidget *widget, double px, int weight) {
    const AppScope *scope = AppScope::of(widget);
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, qRound(px * (scope ? scope->textScale() : 1.0))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

namespace {
double scaleOf(const QWidget *widget) {
    const AppScope *scope = AppScope::of(widget);
    return scope ? scope->textScale() : 1.0;
}
} // namespace

QString fontCss(const QWidget *widget, double px, int weight) {
    return QStringLiteral("font-size:%1px;font-weight:%2;").arg(qRound(px * scaleOf(widget))).arg(weight);
}

QString lineHeightCss(const QWidget *widget, double px, double factor) {
    return QStringLiteral("line-height:%1px;").arg(qRound(px * factor * scaleOf(widget)));
}

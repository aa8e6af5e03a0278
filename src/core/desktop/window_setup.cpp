#include "window_setup.h"

#include "json_text.h"
#include "preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>

QString DesktopWindow::title() {
    return QStringLiteral("نورافو");
}

WindowPlacement decodeWindowState(const std::optional<QString> &json) {
    WindowPlacement p;
    if (!json)
        return p;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
    if (!doc.isObject())
        return p;
    const QJsonObject o = doc.object();
    const QJsonValue w = o.value(QLatin1String("w")), h = o.value(QLatin1String("h"));
    if (!w.isDouble() || !h.isDouble())
        return p;
    p.size = QSizeF(w.toDouble(), h.toDouble());

    const QJsonValue x = o.value(QLatin1String("x")), y = o.value(QLatin1String("y"));
    const auto present = [](const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); };
    if (present(x) && present(y)) {
        if (!x.isDouble() || !y.isDouble())
            return p; // the size stays; no position, not maximised
        p.position = QPointF(x.toDouble(), y.toDouble());
    }
    p.maximized = o.value(QLatin1String("max")) == QJsonValue(true);
    return p;
}

QString encodeWindowState(const QRect &bounds, bool maximized) {
    JsonText::Ordered state;
    state["w"] = bounds.width();
    state["h"] = bounds.height();
    state["x"] = bounds.x();
    state["y"] = bounds.y();
    state["max"] = maximized;
    return QString::fromUtf8(JsonText::dump(state));
}

WindowStatePersister::WindowStatePersister(Probe probe, PreferenceStore *store, QObject *parent)
    : QObject(parent), m_probe(std::move(probe)), m_store(store) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(DesktopWindow::kSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &WindowStatePersister::save);
}

void WindowStatePersister::windowChanged() {
    m_timer.start();
}

void WindowStatePersister::flushPending() {
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    save();
}

void WindowStatePersister::save() {
    const auto snapshot = m_probe ? m_probe() : std::nullopt;
    if (!snapshot || !snapshot->bounds.isValid())
        return;
    PreferenceStore &store = m_store ? *m_store : PreferenceStore::instance();
    store.setString(QString::fromLatin1(DesktopWindow::kStateKey),
                    encodeWindowState(snapshot->bounds, snapshot->maximized));
}

#include "core/desktop/window_setup.h"

#include "core/json/json_text.h"
#include "json_number.h"
#include "preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

QString DesktopWindow::title() {
    return QStringLiteral("نورافو");
}

namespace {
constexpr int kMaxCoordinate = 1000000;
}

WindowPlacement decodeWindowState(const std::optional<QString> &json) {
    WindowPlacement p;
    if (!json)
        return p;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
    if (!doc.isObject())
        return p;
    const QJsonObject o = doc.object();
    // Bounds become integer pixels later: a number far off any screen is no bound at all.
    const auto onScreens = [](const QJsonValue &v) {
        return JsonNumber::toIntIn(v, -kMaxCoordinate, kMaxCoordinate, JsonNumber::Fraction::Truncate)
            .has_value();
    };
    const QJsonValue w = o.value(QLatin1String("w")), h = o.value(QLatin1String("h"));
    if (!onScreens(w) || !onScreens(h))
        return p;
    p.size = QSizeF(w.toDouble(), h.toDouble());

    const QJsonValue x = o.value(QLatin1String("x")), y = o.value(QLatin1String("y"));
    const auto present = [](const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); };
    if (present(x) && present(y)) {
        if (!onScreens(x) || !onScreens(y))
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

WindowPlacement storedWindowPlacement(PreferenceStore *store) {
    PreferenceStore &prefs = store ? *store : PreferenceStore::instance();
    return decodeWindowState(prefs.getString(QString::fromLatin1(DesktopWindow::kStateKey)));
}

bool DesktopWindow::closeHintShown(PreferenceStore *store) {
    PreferenceStore &prefs = store ? *store : PreferenceStore::instance();
    return prefs.getBool(QString::fromLatin1(kCloseHintKey)).value_or(false);
}

void DesktopWindow::setCloseHintShown(PreferenceStore *store) {
    PreferenceStore &prefs = store ? *store : PreferenceStore::instance();
    prefs.setBool(QString::fromLatin1(kCloseHintKey), true);
}

bool DesktopWindow::noTrayNoticeShown(PreferenceStore *store) {
    PreferenceStore &prefs = store ? *store : PreferenceStore::instance();
    return prefs.getBool(QString::fromLatin1(kNoTrayNoticeKey)).value_or(false);
}

void DesktopWindow::setNoTrayNoticeShown(PreferenceStore *store) {
    PreferenceStore &prefs = store ? *store : PreferenceStore::instance();
    prefs.setBool(QString::fromLatin1(kNoTrayNoticeKey), true);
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

QRect placeOnScreens(const QRect &bounds, const QList<QRect> &available) {
    if (available.isEmpty())
        return bounds;
    // The strip a user drags the window by: 40 px of its top edge.
    const QRect grip(bounds.topLeft(), QSize(bounds.width(), 40));
    for (const QRect &screen : available) {
        const QRect seen = screen.intersected(grip);
        if (seen.width() >= 100 && seen.height() >= 20)
            return bounds;
    }
    const auto distance = [&](const QRect &screen) {
        const QPoint d = screen.center() - bounds.center();
        return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    };
    QRect nearest = available.first();
    for (const QRect &screen : available)
        if (distance(screen) < distance(nearest))
            nearest = screen;
    QRect out(bounds.topLeft(), bounds.size().boundedTo(nearest.size()));
    out.moveLeft(qBound(nearest.left(), out.left(), nearest.right() - out.width() + 1));
    out.moveTop(qBound(nearest.top(), out.top(), nearest.bottom() - out.height() + 1));
    return out;
}

QRect firstWindowBounds(const QSize &wanted, const QRect &available, const QMargins &frame) {
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize inner = wanted.boundedTo((available.size() - frameSize).expandedTo(QSize(1, 1)));
    QRect outer(QPoint(), inner + frameSize);
    outer.moveCenter(available.center());
    // Centring may round off by a pixel; the frame's top left stays on the area.
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
    return outer.marginsRemoved(frame);
}

QRect fitFrameInside(const QRect &inner, const QRect &available, const QMargins &frame) {
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QRect outer(inner.topLeft() - QPoint(frame.left(), frame.top()),
                (inner.size() + frameSize).boundedTo(available.size()));
    outer.moveLeft(qBound(available.left(), outer.left(), available.right() - outer.width() + 1));
    outer.moveTop(qBound(available.top(), outer.top(), available.bottom() - outer.height() + 1));
    return outer.marginsRemoved(frame);
}

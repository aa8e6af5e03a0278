#include "core/notifications/local_notifications.h"
#include "app_identity.h"
#include "core/app/replaceable.h"
#include "preference_store.h"

#include <QCoroFuture>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPromise>
#include <algorithm>

Q_LOGGING_CATEGORY(lcNotif, "nuravo.notifications")

namespace {
// The timer never sleeps longer than this, so a changed system clock or a
// resume from suspend is noticed within a minute.
constexpr qint64 kMaxTimerMs = 60 * 1000;
} // namespace

NotifierSettings windowsNotifSettings(const QString &guid) {
    return {QStringLiteral("Nuravo"), QString::fromLatin1(AppIdentity::kDesktopId), guid};
}

LocalNotifications::LocalNotifications(PreferenceStore *store, QObject *parent)
    : QObject(parent), m_store(store) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LocalNotifications::fireDue);
}

LocalNotifications &LocalNotifications::instance() {
    return Replaceable<LocalNotifications, Lifetime::Application>::get();
}

void LocalNotifications::setInstance(LocalNotifications *service) {
    Replaceable<LocalNotifications, Lifetime::Application>::replace(service);
}

PreferenceStore &LocalNotifications::store() const {
    return m_store ? *m_store : PreferenceStore::instance();
}

void LocalNotifications::setPresenter(NotificationPresenter *presenter) {
    if (m_presenter)
        disconnect(m_presenter, nullptr, this, nullptr);
    m_presenter = presenter;
    if (m_presenter)
        connect(m_presenter, &NotificationPresenter::activated, this, &LocalNotifications::onActivated);
}

void LocalNotifications::setClock(const Clock &clock) {
    m_clock = clock;
    armTimer();
}

void LocalNotifications::initialize(const NotifierSettings &settings,
                                    std::function<void(const QString &)> onTap) {
    // The local zone is the clock's: the system's, which Qt reads from the
    // zone database itself.
    m_settings = settings;
    if (onTap)
        m_onTap = std::move(onTap);
    if (!m_loaded)
        rearm();
}

bool LocalNotifications::schedule(const Notification &n, QString *error) {
    if (!n.when.isValid()) {
        if (error)
            *error = QStringLiteral("no time given");
        return false;
    }
    if (!m_loaded)
        rearm();
    Notification copy = n;
    copy.when = n.when.toUTC();
    m_scheduled.insert(n.id, copy);
    persist();
    armTimer();
    return true;
}

void LocalNotifications::cancel(int id) {
    if (!m_loaded)
        rearm();
    if (m_scheduled.remove(id)) {
        persist();
        armTimer();
    }
    if (m_presenter)
        m_presenter->withdraw(id);
}

void LocalNotifications::show(const Notification &n, NotificationPresenter::Done done) {
    if (!m_presenter) {
        if (done)
            done({false, QStringLiteral("no notification service")});
        return;
    }
    m_presenter->present(n, std::move(done));
}

QCoro::Task<ShowResult> LocalNotifications::showAndWait(Notification n) {
    // The future finishes when done is called, or when it is dropped unanswered.
    auto answer = std::make_shared<std::optional<ShowResult>>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> answered = promise->future();
    show(n, [answer, promise](const ShowResult &r) {
        *answer = r;
        promise->finish();
    });
    promise.reset();
    co_await answered;
    co_return answer->value_or(ShowResult{false, QStringLiteral("the notification service did not answer")});
}

QList<Notification> LocalNotifications::pending(QString *) const {
    QList<Notification> list = m_scheduled.values();
    std::sort(list.begin(), list.end(), [](const Notification &a, const Notification &b) {
        return a.when != b.when ? a.when < b.when : a.id < b.id;
    });
    return list;
}

void LocalNotifications::rearm() {
    m_loaded = true;
    m_scheduled.clear();
    const QString json = store().getString(QString::fromLatin1(kScheduleKey)).value_or(QString());
    const QDateTime now = clock().now();
    bool dropped = false;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        Notification n;
        n.id = o.value(QLatin1String("id")).toInt();
        n.title = o.value(QLatin1String("title")).toString();
        n.body = o.value(QLatin1String("body")).toString();
        n.payload = o.value(QLatin1String("payload")).toString();
        n.when = QDateTime::fromMSecsSinceEpoch(o.value(QLatin1String("when")).toInteger(), QTimeZone::utc());
        if (!o.value(QLatin1String("when")).isDouble() || n.when <= now) {
            dropped = true;
            continue;
        }
        m_scheduled.insert(n.id, n);
    }
    if (dropped)
        persist();
    armTimer();
}

void LocalNotifications::persist() {
    QJsonArray array;
    for (const Notification &n : pending()) {
        QJsonObject o;
        o.insert(QLatin1String("id"), n.id);
        o.insert(QLatin1String("title"), n.title);
        o.insert(QLatin1String("body"), n.body);
        if (!n.payload.isEmpty())
            o.insert(QLatin1String("payload"), n.payload);
        o.insert(QLatin1String("when"), n.when.toMSecsSinceEpoch());
        array.append(o);
    }
    const QString json = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    // A store that cannot be written has told the user once already.
    if (!store().setString(QString::fromLatin1(kScheduleKey), json) && !store().isReadOnly())
        qCWarning(lcNotif) << "[notifications] schedule not saved; it lasts until the application ends";
}

void LocalNotifications::armTimer() {
    const auto due = nextDue();
    if (!due) {
        m_timer.stop();
        return;
    }
    const qint64 ms = std::clamp<qint64>(clock().now().msecsTo(*due), 0, kMaxTimerMs);
    m_timer.start(int(ms));
}

std::optional<QDateTime> LocalNotifications::nextDue() const {
    std::optional<QDateTime> earliest;
    for (const Notification &n : m_scheduled)
        if (!earliest || n.when < *earliest)
            earliest = n.when;
    return earliest;
}

void LocalNotifications::fireDue() {
    const QDateTime now = clock().now();
    const QList<Notification> all = pending();
    QList<Notification> due;
    for (const Notification &n : all)
        if (n.when <= now)
            due.append(n);
    for (const Notification &n : due)
        m_scheduled.remove(n.id);
    if (!due.isEmpty())
        persist();
    for (const Notification &n : due) {
        show(n, [id = n.id](const ShowResult &r) {
            if (!r.ok)
                qCDebug(lcNotif).noquote() << "[notifications] show failed for" << id << ":" << r.error;
        });
        emit fired(n.id);
    }
    armTimer();
}

void LocalNotifications::onActivated(int, const QString &payload) {
    m_launchPayload = payload;
    emit tapped(payload);
    if (m_onTap)
        m_onTap(payload);
}

void CheckNotice::prepare() {
    if (m_show || m_prepared)
        return;
    LocalNotifications::instance().initialize(windowsNotifSettings(m_guid));
    m_prepared = true;
}

QCoro::Task<QString> CheckNotice::show(int id, QString title, QString body) {
    try {
        if (m_show) {
            auto shown = m_show(id, title, body);
            co_return co_await std::move(shown);
        }
        prepare();
        auto shown = LocalNotifications::instance().showAndWait({id, title, body, {}, {}});
        const ShowResult r = co_await std::move(shown);
        co_return r.ok ? QString() : r.error;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

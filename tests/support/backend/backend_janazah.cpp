// Funeral notices: the public list, imams posting and ending notices, and
// mini-admins deciding the pending notices of their own country.
#include "tests/support/backend/test_backend.h"

#include <QDate>
#include <QJsonArray>

namespace {
using BackendJson::orNull;

QJsonObject noticeJson(const TestBackend::JanazahNotice &n) {
    return {{"id", n.id},
            {"deceased_name", n.deceasedName},
            {"area", n.area},
            {"masjid", n.masjid},
            {"city", orNull(n.city)},
            {"country", orNull(n.country)},
            {"emam_name", orNull(n.emamName)},
            {"emam_phone", orNull(n.emamPhone)},
            {"family_phone", orNull(n.familyPhone)},
            {"map_url", orNull(n.mapUrl)},
            {"prayer_slot", orNull(n.prayerSlot)},
            {"prayer_date", orNull(n.prayerDate)},
            {"prayer_time", orNull(n.prayerTime)},
            {"note", orNull(n.note)},
            {"status", n.status},
            {"created_at", "2025-01-05 14:03:00"}};
}

// A query value as a form decoder reads it: "+" is a blank.
QString formValue(const QUrlQuery &query, const QString &key) {
    QString raw = query.queryItemValue(key, QUrl::FullyEncoded);
    raw.replace(QLatin1Char('+'), QLatin1String("%20"));
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

// Newest first, as the backend lists them.
QJsonArray listJson(QList<const TestBackend::JanazahNotice *> notices) {
    std::sort(notices.begin(), notices.end(), [](auto *a, auto *b) { return a->id > b->id; });
    QJsonArray items;
    for (const auto *n : notices)
        items.append(noticeJson(*n));
    return items;
}

QString text(const QJsonObject &o, const char *key) {
    return o.value(QLatin1String(key)).toString().trimmed();
}
} // namespace

TestBackend::JanazahNotice *TestBackend::janazah(int id) {
    for (JanazahNotice &n : janazahs)
        if (n.id == id)
            return &n;
    return nullptr;
}

void TestBackend::installJanazahRoutes() {
    route("GET", "/api/janazah", Access::Public, [this](const BackendRequest &r) {
        const bool filtered = r.query.hasQueryItem("country");
        const QString country = formValue(r.query, "country");
        QList<const JanazahNotice *> shown;
        for (const JanazahNotice &n : janazahs)
            if (n.status == "approved" && (!filtered || n.country.isEmpty() || n.country == country))
                shown.append(&n);
        return BackendReply::json({{"items", listJson(shown)}});
    });
    route("POST", "/api/emam/janazah", Access::Emam, [this](const BackendRequest &r) {
        static const QStringList slotKeys{"fajr", "dhuhr", "asr", "maghrib", "isha"};
        const QJsonObject o = r.json.toObject();
        JanazahNotice n;
        n.deceasedName = text(o, "deceased_name");
        n.area = text(o, "area");
        n.masjid = text(o, "masjid");
        n.prayerSlot = o.value("prayer_slot").toString();
        n.prayerDate = o.value("prayer_date").toString();
        if (n.deceasedName.isEmpty() || n.area.isEmpty() || n.masjid.isEmpty() ||
            !slotKeys.contains(n.prayerSlot) || !QDate::fromString(n.prayerDate, Qt::ISODate).isValid())
            return BackendReply::error(422, "The given data was invalid.");
        n.city = text(o, "city");
        n.mapUrl = text(o, "map_url");
        n.note = text(o, "note");
        n.familyPhone = text(o, "family_phone");
        n.id = nextJanazahId++;
        n.emamId = r.user->id;
        n.emamName = r.user->name;
        n.emamPhone = r.user->phone;
        n.country = r.user->country;
        n.status = (r.user->trusted || r.user->isAdmin()) ? "approved" : "pending";
        janazahs.append(n);
        return BackendReply::json({{"item", noticeJson(n)}, {"status", n.status}}, 201);
    });
    route("POST", "/api/emam/janazah/:id/finish", Access::Emam, [this](const BackendRequest &r) {
        JanazahNotice *n = janazah(r.params.value("id").toInt());
        if (!n || n->status == "finished")
            return BackendReply::error(404, "Not found.");
        if (n->emamId != r.user->id && !r.user->isAdmin())
            return BackendReply::forbidden();
        n->status = "finished";
        return BackendReply::json({{"ok", true}});
    });
}

void TestBackend::installMiniJanazahRoutes() {
    // A mini-admin sees and decides only its own country.
    route("GET", "/api/mini/janazah", Access::MiniAdmin, [this](const BackendRequest &r) {
        const QString status = r.query.queryItemValue("status", QUrl::FullyDecoded);
        if (status != "pending" && status != "approved" && status != "all")
            return BackendReply::error(422, "Unknown status.");
        QList<const JanazahNotice *> shown;
        for (const JanazahNotice &n : janazahs)
            if (r.user->supervises(n.country) && n.status != "finished" &&
                (status == "all" || n.status == status))
                shown.append(&n);
        return BackendReply::json({{"items", listJson(shown)}});
    });
    for (const char *action : {"approve", "reject"}) {
        const QString status = QLatin1String(action) == QLatin1String("approve") ? "approved" : "rejected";
        route("POST", QStringLiteral("/api/mini/janazah/:id/") + action, Access::MiniAdmin,
              [this, status](const BackendRequest &r) {
                  JanazahNotice *n = janazah(r.params.value("id").toInt());
                  if (!n || n->status == "finished")
                      return BackendReply::error(404, "Not found.");
                  if (!r.user->supervises(n->country))
                      return BackendReply::forbidden();
                  n->status = status;
                  return BackendReply::json({{"item", noticeJson(*n)}});
              });
    }
}

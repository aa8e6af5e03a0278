#include "core/community/janazah_service.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/clock/app_clock.h"
#include "core/json/json_text.h"
#include "core/location/gulf_places.h"
#include "json_fields.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

namespace {
const QString kBadReply = QStringLiteral("استجابة غير صالحة من الخادم.");

QString requiredText(const QJsonObject &o, const char *key) {
    return JsonField::textOf(o.value(QLatin1String(key)));
}

std::optional<QString> optionalText(const QJsonObject &o, const char *key) {
    return JsonField::trimmedText(o.value(QLatin1String(key)));
}
} // namespace

namespace JanazahSlots {
const QStringList &keys() {
    static const QStringList k{"fajr", "dhuhr", "asr", "maghrib", "isha"};
    return k;
}

std::optional<QString> arabicName(const QString &key) {
    static const QStringList names{QStringLiteral("الفجر"), QStringLiteral("الظهر"), QStringLiteral("العصر"),
                                   QStringLiteral("المغرب"), QStringLiteral("العشاء")};
    const qsizetype i = keys().indexOf(key);
    return i < 0 ? std::nullopt : std::optional<QString>(names[i]);
}

std::optional<QString> englishName(const QString &key) {
    static const QStringList names{QStringLiteral("Fajr"), QStringLiteral("Dhuhr"), QStringLiteral("Asr"),
                                   QStringLiteral("Maghrib"), QStringLiteral("Isha")};
    const qsizetype i = keys().indexOf(key);
    return i < 0 ? std::nullopt : std::optional<QString>(names[i]);
}
} // namespace JanazahSlots

JanazahPost JanazahPost::fromJson(const QJsonObject &o) {
    JanazahPost p;
    const QJsonValue id = o.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull()) {
        const auto n = JsonField::integer(id);
        if (!n)
            throw JanazahFormatError("janazah: \"id\" is not a number");
        p.id = *n;
    }
    const QJsonValue created = o.value(QStringLiteral("created_at"));
    if (!created.isUndefined() && !created.isNull() && !created.isString())
        throw JanazahFormatError("janazah: \"created_at\" is not text");
    p.deceasedName = requiredText(o, "deceased_name");
    p.area = requiredText(o, "area");
    p.masjid = requiredText(o, "masjid");
    p.country = optionalText(o, "country");
    p.city = optionalText(o, "city");
    p.emamName = optionalText(o, "emam_name");
    p.emamPhone = optionalText(o, "emam_phone");
    p.familyPhone = optionalText(o, "family_phone");
    p.mapUrl = optionalText(o, "map_url");
    p.prayerSlot = optionalText(o, "prayer_slot");
    p.prayerDate = optionalText(o, "prayer_date");
    p.prayerTime = optionalText(o, "prayer_time");
    p.note = optionalText(o, "note");
    return p;
}

std::optional<QString> JanazahPost::prayerSlotLabel() const {
    return prayerSlot ? JanazahSlots::arabicName(*prayerSlot) : std::nullopt;
}

std::optional<qint64> JanazahPost::daysFrom(const QDate &today, const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    QDate date = QDate::fromString(t, Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(t, Qt::ISODateWithMs).date();
    if (!date.isValid())
        return std::nullopt;
    // Calendar days: a clock change never shortens or lengthens a day here.
    return today.daysTo(date);
}

std::optional<QString> JanazahPost::_relativeDayLabel(const std::optional<QString> &text,
                                                      const QDate &today) {
    const auto days = daysFrom(today, text);
    if (!days)
        return std::nullopt;
    switch (*days) {
    case 0:
        return QStringLiteral("اليوم");
    case 1:
        return QStringLiteral("غداً");
    case -1:
        return QStringLiteral("أمس");
    default:
        return today.addDays(*days).toString(QStringLiteral("yyyy/MM/dd"));
    }
}

std::optional<QString> JanazahPost::scheduleLabel(const QDate &today) const {
    const auto slot = prayerSlotLabel();
    if (!slot)
        return prayerTime;
    QString label = QStringLiteral("بعد صلاة ") + *slot;
    if (const auto day = _relativeDayLabel(prayerDate, today))
        label += QStringLiteral(" — ") + *day;
    return label;
}

std::optional<QString> JanazahPost::englishScheduleLabel(const QDate &today) const {
    const auto slot = prayerSlot ? JanazahSlots::englishName(*prayerSlot) : std::nullopt;
    if (!slot)
        return prayerTime;
    QString label = QStringLiteral("After %1 prayer").arg(*slot);
    if (const auto days = daysFrom(today, prayerDate)) {
        label += QStringLiteral(" — ");
        switch (*days) {
        case 0:
            label += QStringLiteral("today");
            break;
        case 1:
            label += QStringLiteral("tomorrow");
            break;
        case -1:
            label += QStringLiteral("yesterday");
            break;
        default:
            label += today.addDays(*days).toString(QStringLiteral("yyyy/MM/dd"));
        }
    }
    return label;
}

std::optional<QString> JanazahPost::scheduleLabel() const {
    return scheduleLabel(Clock::app().today());
}

JanazahService::JanazahService(ApiClient *client, PreferenceStore *prefs, DeviceIdentity *device)
    : m_backend(client, prefs, device) {}

QString JanazahService::listPath(const std::optional<QString> &country) {
    const auto c = canonicalCountry(country);
    if (!c || c->isEmpty())
        return QStringLiteral("/api/janazah");
    // Query-component encoding: UTF-8 escapes, a blank as "+".
    QByteArray encoded = QUrl::toPercentEncoding(*c, " ");
    encoded.replace(' ', '+');
    return QStringLiteral("/api/janazah?country=") + QString::fromLatin1(encoded);
}

QCoro::Task<QList<JanazahPost>> JanazahService::fetchList(std::optional<QString> country) {
    const auto wanted = canonicalCountry(country);
    auto request = m_backend.client().get(listPath(country));
    const QJsonObject reply = co_await std::move(request);
    auto posts = JsonField::listOf<JanazahPost>(reply.value(QStringLiteral("items")));
    if (!posts)
        throw JanazahFormatError("janazah: \"items\" is not a list");
    if (wanted && !wanted->isEmpty())
        posts->removeIf([&](const JanazahPost &p) { return p.country && !sameCountry(p.country, wanted); });
    co_return *posts;
}

QCoro::Task<std::optional<JanazahDaily>> JanazahService::fetchDaily() {
    auto request = m_backend.client().get(QStringLiteral("/api/janazah/daily-name"));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue name = reply.value(QStringLiteral("name"));
    const auto id = JsonField::asInt(reply.value(QStringLiteral("id")));
    if (!name.isString() || name.toString().trimmed().isEmpty() || !id)
        co_return std::nullopt;
    co_return JanazahDaily{*id, name.toString().trimmed(),
                           JsonField::asInt(reply.value(QStringLiteral("ameen_count"))).value_or(0)};
}

QCoro::Task<JanazahDaily> JanazahService::ameen(qint64 id) {
    auto request = m_backend.client().post(QStringLiteral("/api/janazah/%1/ameen").arg(id),
                                           QJsonObject{{"device_id", m_backend.deviceId()}});
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue item = reply.value(QStringLiteral("item"));
    if (!item.isObject())
        throw ApiException(kBadReply, ApiErrorKind::server);
    const QJsonObject o = item.toObject();
    QJsonValue name = o.value(QStringLiteral("deceased_name"));
    if (name.isUndefined() || name.isNull())
        name = o.value(QStringLiteral("name"));
    co_return JanazahDaily{JsonField::asInt(o.value(QStringLiteral("id"))).value_or(id),
                           JsonField::textOf(name).trimmed(),
                           JsonField::asInt(o.value(QStringLiteral("ameen_count"))).value_or(0)};
}

QByteArray JanazahService::postBody(const QString &deviceId, const JanazahDraft &d) {
    JsonText::Ordered body = JsonText::Ordered::object();
    body["device_id"] = JsonText::utf8(deviceId);
    body["deceased_name"] = JsonText::utf8(d.deceasedName.trimmed());
    body["area"] = JsonText::utf8(d.area.trimmed());
    body["masjid"] = JsonText::utf8(d.masjid.trimmed());
    body["prayer_slot"] = JsonText::utf8(d.prayerSlot);
    body["prayer_date"] = JsonText::utf8(d.prayerDate);
    const auto optional = [&body](const char *key, const QString &value) {
        if (!value.trimmed().isEmpty())
            body[key] = JsonText::utf8(value.trimmed());
    };
    optional("city", d.city);
    optional("map_url", d.mapUrl.value_or(QString()));
    optional("note", d.note);
    optional("family_phone", d.familyPhone);
    return JsonText::dump(body);
}

QCoro::Task<JanazahPublished> JanazahService::postJanazah(JanazahDraft draft) {
    auto request = m_backend.client().postJson(QStringLiteral("/api/emam/janazah"),
                                               postBody(m_backend.deviceId(), draft));
    const QJsonObject reply = co_await std::move(request);
    const QJsonValue item = reply.value(QStringLiteral("item"));
    if (item.isUndefined() || item.isNull())
        throw ApiException(kBadReply, ApiErrorKind::server);
    if (!item.isObject())
        throw JanazahFormatError("janazah: \"item\" is not an object");
    const QJsonValue status = reply.value(QStringLiteral("status"));
    if (!status.isUndefined() && !status.isNull() && !status.isString())
        throw JanazahFormatError("janazah: \"status\" is not text");
    QString s = status.toString().trimmed();
    if (s.isEmpty())
        s = QStringLiteral("approved");
    co_return JanazahPublished{JanazahPost::fromJson(item.toObject()), s};
}

QCoro::Task<> JanazahService::finish(qint64 id) {
    auto request = m_backend.client().post(QStringLiteral("/api/emam/janazah/%1/finish").arg(id),
                                           QJsonObject{{"device_id", m_backend.deviceId()}});
    co_await std::move(request);
}

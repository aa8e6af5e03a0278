#include "core/community/daily_items.h"

#include "core/memorization/ordered_json.h"
#include "json_fields.h"
#include "preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
constexpr auto kDuaCache = "dua_daily_cache";

struct Keys {
    const char *id;
    const char *name;
    const char *countPrefix;
};

Keys keysOf(DailyItems::Kind kind) {
    switch (kind) {
    case DailyItems::Kind::Dua:
        return {nullptr, nullptr, "dua_daily_ameen_"};
    case DailyItems::Kind::Remembrance:
        return {"janazah_daily_id", "janazah_daily_name", "janazah_ameen_"};
    case DailyItems::Kind::Khatma:
        return {"khatma_daily_id", "khatma_daily_name", "khatma_ameen_"};
    }
    return {};
}
} // namespace

PreferenceStore &DailyItems::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QString DailyItems::ameenKey(qint64 id) const {
    return QString::fromLatin1(keysOf(m_kind).countPrefix) + QString::number(id);
}

qint64 DailyItems::ameenCount(qint64 id) const {
    return std::max<qint64>(0, prefs().getInt(ameenKey(id)).value_or(0));
}

void DailyItems::setAmeenCount(qint64 id, qint64 count) {
    prefs().setInt(ameenKey(id), count);
}

std::optional<DailyItems::Item> DailyItems::cached() const {
    if (m_kind == Kind::Dua) {
        const auto raw = prefs().getString(QString::fromLatin1(kDuaCache));
        if (!raw)
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(raw->toUtf8());
        if (!doc.isObject())
            return std::nullopt;
        const QJsonObject o = doc.object();
        const QJsonValue author = o.value(QStringLiteral("author"));
        if (!author.isUndefined() && !author.isNull() && !author.isString())
            return std::nullopt;
        const QJsonValue body = o.value(QStringLiteral("body"));
        return Item{JsonField::integer(o.value(QStringLiteral("id"))).value_or(0),
                    body.isUndefined() || body.isNull() ? QString() : JsonField::textOf(body),
                    author.isString() ? std::optional<QString>(author.toString()) : std::nullopt,
                    JsonField::integer(o.value(QStringLiteral("ameen"))).value_or(0)};
    }
    const Keys k = keysOf(m_kind);
    const auto id = prefs().getInt(QString::fromLatin1(k.id));
    const auto name = prefs().getString(QString::fromLatin1(k.name));
    if (!id || !name || name->isEmpty())
        return std::nullopt;
    return Item{*id, *name, {}, ameenCount(*id)};
}

qint64 DailyItems::remember(const Item &item) {
    const qint64 count = std::max(ameenCount(item.id), item.ameen);
    setAmeenCount(item.id, count);
    if (m_kind == Kind::Dua) {
        // The cache's members in a fixed order.
        const QByteArray cache = OrderedJson::writeObject(
            {{QStringLiteral("id"), QJsonValue(item.id)},
             {QStringLiteral("body"), item.text},
             {QStringLiteral("ameen"), QJsonValue(count)},
             {QStringLiteral("author"), item.author ? QJsonValue(*item.author) : QJsonValue()}});
        prefs().setString(QString::fromLatin1(kDuaCache), QString::fromUtf8(cache));
    } else {
        const Keys k = keysOf(m_kind);
        prefs().setInt(QString::fromLatin1(k.id), item.id);
        prefs().setString(QString::fromLatin1(k.name), item.text);
    }
    return count;
}

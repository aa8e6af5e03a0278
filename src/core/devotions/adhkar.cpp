#include "core/devotions/adhkar.h"

#include "json_number.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Adhkar {

QList<AdhkarCategory> parse(const QByteArray &json) {
    QList<AdhkarCategory> out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    for (const QJsonValue &cv : doc.object().value(QStringLiteral("categories")).toArray()) {
        const QJsonObject c = cv.toObject();
        AdhkarCategory cat{c.value(QStringLiteral("title")).toString(), {}};
        for (const QJsonValue &rv : c.value(QStringLiteral("items")).toArray()) {
            const QJsonObject r = rv.toObject();
            const QString text = r.value(QStringLiteral("text")).toString();
            const std::optional<int> count = JsonNumber::toIntIn(r.value(QStringLiteral("count")), 1, 100000);
            if (text.isEmpty() || !count)
                continue;
            Dhikr d{text, *count, std::nullopt};
            if (const QString note = r.value(QStringLiteral("note")).toString(); !note.isEmpty())
                d.note = note;
            cat.items.append(d);
        }
        if (!cat.title.isEmpty())
            out.append(cat);
    }
    return out;
}

const QList<AdhkarCategory> &categories() {
    static const QList<AdhkarCategory> table = [] {
        QFile f(QStringLiteral(":/devotions/adhkar/adhkar.json"));
        return f.open(QIODevice::ReadOnly) ? parse(f.readAll()) : QList<AdhkarCategory>{};
    }();
    return table;
}

QString categoryLabel(const QString &arabicTitle, bool arabic) {
    static const QHash<QString, QString> english{
        {QStringLiteral("أذكار الصباح"), QStringLiteral("Morning Adhkar")},
        {QStringLiteral("أذكار المساء"), QStringLiteral("Evening Adhkar")},
        {QStringLiteral("أذكار النوم"), QStringLiteral("Bedtime Adhkar")},
        {QStringLiteral("أذكار بعد الصلاة"), QStringLiteral("After-Prayer Adhkar")},
        {QStringLiteral("أذكار الاستيقاظ"), QStringLiteral("Waking Adhkar")},
        {QStringLiteral("أذكار المنزل"), QStringLiteral("Home Adhkar")},
        {QStringLiteral("أذكار الطعام"), QStringLiteral("Food Adhkar")},
        {QStringLiteral("أذكار السفر"), QStringLiteral("Travel Adhkar")},
        {QStringLiteral("أذكار الكرب والهمّ"), QStringLiteral("Distress & Worry")},
        {QStringLiteral("الدعاء للميت"), QStringLiteral("Dua for the Deceased")},
    };
    if (arabic)
        return arabicTitle;
    return english.value(arabicTitle, arabicTitle);
}

} // namespace Adhkar

AdhkarCounter::AdhkarCounter(const AdhkarCategory &category) {
    for (const Dhikr &d : category.items)
        m_counts.append(d.count);
    m_remaining = m_counts;
}

Haptic AdhkarCounter::tap(int row) {
    if (row < 0 || row >= m_remaining.size())
        return Haptic::None;
    int &left = m_remaining[row];
    left = left > 0 ? left - 1 : m_counts[row];
    return left > 0 ? Haptic::Light : Haptic::Heavy;
}

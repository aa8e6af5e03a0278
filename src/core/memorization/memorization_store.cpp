#include "core/memorization/memorization_store.h"

#include "core/app/replaceable.h"
#include "core/memorization/ordered_json.h"
#include "preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMemo, "nuravo.memorization")

namespace {

std::optional<int> parseDecimal(const QString &text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// A text value parsed as a decimal integer; other types give nothing.
std::optional<int> statusIndex(const QJsonValue &v) {
    return v.isString() ? parseDecimal(v.toString()) : std::nullopt;
}
} // namespace

MemorizationStore::MemorizationStore(PreferenceStore *prefs, QObject *parent)
    : QObject(parent), m_prefs(prefs) {}

MemorizationStore &MemorizationStore::instance() {
    return Replaceable<MemorizationStore, Lifetime::UntilReplaced>::get();
}

void MemorizationStore::setInstance(MemorizationStore *store) {
    Replaceable<MemorizationStore, Lifetime::UntilReplaced>::replace(store);
}

PreferenceStore &MemorizationStore::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

void MemorizationStore::load() {
    if (m_loaded)
        return;
    PreferenceStore &p = prefs();

    if (const auto raw = p.getString(kStatusKey)) {
        const QByteArray text = raw->toUtf8();
        if (const auto members = OrderedJson::parseObject(text)) {
            for (const auto &[key, value, written] : *members) {
                const auto surah = parseDecimal(key);
                // The parsed double cannot tell 2 from 2.0; the written form does.
                const auto index = value.isDouble() ? (OrderedJson::isIntegerLiteral(written)
                                                           ? std::optional<int>(value.toInt())
                                                           : std::nullopt)
                                                    : statusIndex(value);
                if (!surah || !index || *surah < 1 || *surah > 114 || *index < 0 || *index > 2) {
                    qCWarning(lcMemo) << "[memorization] skipped stored status for" << key;
                    continue;
                }
                bool replaced = false;
                for (auto &entry : _statuses) {
                    if (entry.first == *surah) {
                        entry.second = MemoStatus(*index);
                        replaced = true;
                    }
                }
                if (!replaced)
                    _statuses.append({*surah, MemoStatus(*index)});
            }
        } else {
            qCWarning(lcMemo) << "[memorization] stored statuses unreadable; starting empty";
        }
    }

    if (const auto raw = p.getString(kOrderKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(raw->toUtf8());
        if (doc.isArray()) {
            _order.clear();
            for (const QJsonValue &v : doc.array()) {
                const int surah = v.toInt(0);
                // toInt() refuses fractions and non-numbers.
                if (!v.isDouble() || surah < 1 || surah > 114 || double(surah) != v.toDouble() ||
                    _order.contains(surah))
                    continue;
                _order.append(surah);
            }
        }
    }

    m_loaded = true;
    emit changed();
}

void MemorizationStore::reloadFromSync() {
    _statuses.clear();
    _order.clear();
    m_loaded = false;
    load();
}

MemoStatus MemorizationStore::statusOf(int surah) const {
    for (const auto &entry : _statuses) {
        if (entry.first == surah)
            return entry.second;
    }
    return MemoStatus::none;
}

void MemorizationStore::setStatus(int surah, MemoStatus status) {
    _order.removeAll(surah);
    if (status == MemoStatus::none) {
        _statuses.removeIf([surah](const auto &e) { return e.first == surah; });
    } else {
        bool found = false;
        for (auto &entry : _statuses) {
            if (entry.first == surah) {
                entry.second = status;
                found = true;
            }
        }
        if (!found)
            _statuses.append({surah, status});
        _order.prepend(surah);
    }
    _persist();
}

int MemorizationStore::memorizedSurahCount() const {
    return int(std::count_if(_statuses.cbegin(), _statuses.cend(),
                             [](const auto &e) { return e.second == MemoStatus::memorized; }));
}

int MemorizationStore::learningSurahCount() const {
    return int(std::count_if(_statuses.cbegin(), _statuses.cend(),
                             [](const auto &e) { return e.second == MemoStatus::learning; }));
}

void MemorizationStore::_persist() {
    emit changed();
    OrderedJson::Members members;
    for (const auto &[surah, status] : std::as_const(_statuses))
        members.append({QString::number(surah), int(status)});
    QJsonArray order;
    for (int surah : std::as_const(_order))
        order.append(surah);
    PreferenceStore &p = prefs();
    if (!p.setString(kStatusKey, QString::fromUtf8(OrderedJson::writeObject(members))) ||
        !p.setString(kOrderKey, QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact))))
        qCWarning(lcMemo) << "[memorization] could not save the statuses";
}

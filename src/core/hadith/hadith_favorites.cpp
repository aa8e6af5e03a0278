#include "core/hadith/hadith_favorites.h"

#include "core/app/replaceable.h"
#include "preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHadithFav, "nuravo.hadith_favorites")

namespace {

// The entry key an element's text (a JSON string, as in the whole list)
// holds; nullopt when it holds none.
std::optional<QString> keyOf(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + ']');
    if (!doc.isArray() || doc.array().size() != 1 || !doc.array().first().isString())
        return std::nullopt;
    return doc.array().first().toString();
}

QString textOf(const QString &key) {
    const QByteArray one = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(one.mid(1, one.size() - 2));
}
} // namespace

KeyedList::Form HadithFavorites::form() {
    return {QLatin1String(kKey), QLatin1String(kEntryPrefix), KeyedList::Whole::JsonArray, false,
            QLatin1String(kBackupKey)};
}

HadithFavorites::HadithFavorites(PreferenceStore *prefs, QObject *parent)
    : QObject(parent), m_list(prefs ? *prefs : PreferenceStore::instance(), form(), [](const QString &text) {
          const auto key = keyOf(text);
          return key ? std::optional(KeyedList::Element{*key, textOf(*key)}) : std::nullopt;
      }) {}

HadithFavorites &HadithFavorites::instance() {
    return Replaceable<HadithFavorites, Lifetime::UntilReplaced>::get();
}

void HadithFavorites::setInstance(HadithFavorites *store) {
    Replaceable<HadithFavorites, Lifetime::UntilReplaced>::replace(store);
}

void HadithFavorites::load() {
    if (m_loaded)
        return;
    m_ids.clear();
    for (const KeyedList::Element &e : m_list.elements()) {
        if (const auto key = keyOf(e.text); key && *key == e.name)
            m_ids.append(*key);
        else
            qCWarning(lcHadithFav) << "[hadith-favorites] skipped a stored key that is not text";
    }
    std::sort(m_ids.begin(), m_ids.end());
    m_loaded = true;
    emit changed();
}

void HadithFavorites::reloadFromSync() {
    m_loaded = false;
    load();
}

bool HadithFavorites::toggle(const QString &key) {
    const qsizetype at = m_ids.indexOf(key);
    const bool wasSaved = at >= 0;
    const bool ok = wasSaved ? m_list.remove(key) : m_list.put(key, textOf(key));
    if (ok) {
        if (wasSaved)
            m_ids.removeAt(at);
        else
            m_ids.insert(std::lower_bound(m_ids.begin(), m_ids.end(), key), key);
    } else {
        qCWarning(lcHadithFav) << "[hadith-favorites] could not save the change";
    }
    emit changed();
    return ok;
}

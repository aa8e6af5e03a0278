#include "core/hadith/hadith_favorites.h"

#include "preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHadithFav, "nuravo.hadith_favorites")

namespace {
HadithFavorites *g_instance = nullptr;
}

HadithFavorites::HadithFavorites(PreferenceStore *prefs, QObject *parent) : QObject(parent), m_prefs(prefs) {}

HadithFavorites &HadithFavorites::instance() {
    if (!g_instance)
        g_instance = new HadithFavorites();
    return *g_instance;
}

void HadithFavorites::setInstance(HadithFavorites *store) {
    g_instance = store;
}

PreferenceStore &HadithFavorites::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

void HadithFavorites::load() {
    if (m_loaded)
        return;
    if (const auto raw = prefs().getString(kKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(raw->toUtf8());
        if (doc.isArray()) {
            m_ids.clear();
            for (const QJsonValue &v : doc.array()) {
                if (v.isString() && !m_ids.contains(v.toString()))
                    m_ids.append(v.toString());
                else if (!v.isString())
                    qCWarning(lcHadithFav) << "[hadith-favorites] skipped a stored key that is not text";
            }
        } else {
            qCWarning(lcHadithFav) << "[hadith-favorites] stored set unreadable; starting empty";
        }
    }
    m_loaded = true;
    emit changed();
}

void HadithFavorites::reloadFromSync() {
    m_ids.clear();
    m_loaded = false;
    load();
}

bool HadithFavorites::toggle(const QString &key) {
    const qsizetype at = m_ids.indexOf(key);
    const bool wasSaved = at >= 0;
    if (wasSaved)
        m_ids.removeAt(at);
    else
        m_ids.append(key);
    const bool ok = prefs().setString(
        kKey,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(m_ids)).toJson(QJsonDocument::Compact)));
    if (!ok) {
        if (wasSaved)
            m_ids.insert(at, key);
        else
            m_ids.removeOne(key);
        qCWarning(lcHadithFav) << "[hadith-favorites] could not save the set";
    }
    emit changed();
    return ok;
}

#include "core/community/dua_ameens.h"

#include "preference_store.h"

#include <algorithm>

KeyedList::Form DuaAmeens::form() {
    return KeyedList::stringSetForm(QLatin1String(kKey), QLatin1String(kEntryPrefix));
}

DuaAmeens::DuaAmeens(PreferenceStore *prefs)
    : m_list(KeyedList::stringSet(prefs ? *prefs : PreferenceStore::instance(), QLatin1String(kKey),
                                  QLatin1String(kEntryPrefix))) {}

QList<qint64> DuaAmeens::ids() {
    QList<qint64> out;
    for (const KeyedList::Element &e : m_list.elements()) {
        bool ok = false;
        const qint64 id = e.name.toLongLong(&ok);
        if (ok)
            out.append(id);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end()); // "7" and "07"
    return out;
}

bool DuaAmeens::contains(qint64 id) {
    return m_list.contains(QString::number(id));
}

bool DuaAmeens::add(qint64 id) {
    const QString name = QString::number(id);
    return m_list.contains(name) || m_list.put(name, name);
}

#include "core/community/dua_ameens.h"

#include "preference_store.h"

#include <algorithm>

KeyedList::Form DuaAmeens::form() {
    return {QLatin1String(kKey), QLatin1String(kEntryPrefix), KeyedList::Whole::StringList, false, {}};
}

DuaAmeens::DuaAmeens(PreferenceStore *prefs)
    : m_list(prefs ? *prefs : PreferenceStore::instance(), form(), [](const QString &text) {
          return std::optional(KeyedList::Element{text, text});
      }) {}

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

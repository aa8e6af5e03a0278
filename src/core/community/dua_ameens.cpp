#include "core/community/dua_ameens.h"

#include "preference_store.h"

#include <QStringList>

PreferenceStore &DuaAmeens::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QList<qint64> DuaAmeens::ids() const {
    QList<qint64> out;
    const QStringList stored = prefs().getStringList(QString::fromLatin1(kKey)).value_or(QStringList());
    for (const QString &s : stored) {
        bool ok = false;
        const qint64 id = s.toLongLong(&ok);
        if (ok && !out.contains(id))
            out.append(id);
    }
    return out;
}

void DuaAmeens::setIds(const QList<qint64> &ids) {
    QStringList list;
    for (qint64 id : ids)
        list << QString::number(id);
    prefs().setStringList(QString::fromLatin1(kKey), list);
}

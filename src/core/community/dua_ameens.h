#pragma once

#include "keyed_list.h"

#include <QList>
#include <QtGlobal>

class PreferenceStore;

// The du'a wall entries this device said "ameen" to, one key an id
// ("dua_ameened:<id>"), so an ameen writes its id alone. Older builds kept
// them whole under "dua_ameened_ids" as decimal texts; that list is moved
// into keys when it is read. An entry that is not a number is kept but
// skipped on reading.
class DuaAmeens {
  public:
    static constexpr auto kKey = "dua_ameened_ids";
    static constexpr auto kEntryPrefix = "dua_ameened:";
    static KeyedList::Form form();

    explicit DuaAmeens(PreferenceStore *prefs = nullptr);

    // In increasing order.
    QList<qint64> ids();
    bool contains(qint64 id);
    // False when it could not be stored.
    bool add(qint64 id);

  private:
    KeyedList m_list;
};

#pragma once

#include <QList>
#include <QtGlobal>

class PreferenceStore;

// The du'a wall entries this device said "ameen" to, kept under
// "dua_ameened_ids" as decimal texts; an entry that is not a number is
// skipped on reading.
class DuaAmeens {
  public:
    static constexpr auto kKey = "dua_ameened_ids";

    explicit DuaAmeens(PreferenceStore *prefs = nullptr) : m_prefs(prefs) {}

    QList<qint64> ids() const;
    void setIds(const QList<qint64> &ids);

  private:
    PreferenceStore &prefs() const;
    PreferenceStore *m_prefs;
};

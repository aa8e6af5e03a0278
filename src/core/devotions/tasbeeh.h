#pragma once

#include "core/devotions/adhkar.h"

#include <QList>
#include <QString>

class PreferenceStore;

// The prayer-bead counter's four values, kept in the preference store (sync
// bucket "tasbeeh").
class TasbeehCounter {
  public:
    static constexpr const char *kCount = "tasbeeh_count";
    static constexpr const char *kCycles = "tasbeeh_cycles";
    static constexpr const char *kDhikr = "tasbeeh_dhikr";
    static constexpr const char *kTarget = "tasbeeh_target";

    static const QStringList &phrases();
    static const QList<int> &targets();

    explicit TasbeehCounter(PreferenceStore &prefs) : m_prefs(prefs) {}

    // Reads the four values and brings each into its range.
    void load();
    int count() const { return m_count; }
    int cycles() const { return m_cycles; }
    int phrase() const { return m_phrase; }
    int target() const { return m_target; }
    // count / target within 0..1; a bare sliver at 0 so the ring shows.
    double progress() const;

    Haptic increment();
    void choosePhrase(int index);
    void chooseTarget(int target);
    void resetCount();
    void resetAll();

  private:
    // Every change starts from what is stored, so a sync pull or a deletion
    // made while the page was open is not undone by its old values.
    void reread();
    void persist();

    PreferenceStore &m_prefs;
    int m_count = 0;
    int m_cycles = 0;
    int m_phrase = 0;
    int m_target = 33;
};

#pragma once

#include "core/json/json_text.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class PreferenceStore;

// The private du'a journal in the preference key "dua_journal": a JSON array,
// newest first, of {"text", "answered", "ts"} objects. Every change reads the
// key again and applies itself to what is stored, so a journal that a sync
// brought in while a screen was open is never written over with an older
// list. A stored value that cannot be read as a list is copied to
// "dua_journal_backup" before it is first overwritten.
class DuaJournal {
  public:
    static constexpr auto kKey = "dua_journal";
    static constexpr auto kBackupKey = "dua_journal_backup";

    // now: milliseconds since the epoch (default: the system clock).
    explicit DuaJournal(PreferenceStore *prefs = nullptr, std::function<qint64()> now = {});

    void load();
    bool loaded() const { return m_loaded; }

    int size() const { return int(m_entries.size()); }
    QString text(int index) const;
    bool answered(int index) const;

    // Puts the trimmed text first; false (nothing stored) for a blank text.
    bool add(const QString &text);
    // Flips the entry shown at index.
    void toggle(int index);
    // Removes the entry shown at index; the last removal can be undone.
    void remove(int index);
    bool canUndo() const { return m_removed.has_value(); }
    // Puts the last removed entry back at its old place (the end when the
    // list has since become shorter).
    void undo();

  private:
    struct Stored {
        std::vector<JsonText::Ordered> entries;
        bool unreadable = false; // a value is there but is not a list
    };
    Stored read() const;
    // Re-reads the key; the index of `entry` in the fresh list, or -1.
    int refresh(const JsonText::Ordered &entry);
    void save();

    PreferenceStore *m_prefs;
    std::function<qint64()> m_now;
    std::vector<JsonText::Ordered> m_entries;
    bool m_loaded = false;
    struct Removed {
        JsonText::Ordered entry;
        int position = 0;
    };
    std::optional<Removed> m_removed;
};

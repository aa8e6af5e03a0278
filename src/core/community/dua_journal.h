#pragma once

#include "core/json/json_text.h"
#include "keyed_list.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class PreferenceStore;

// The private du'a journal: newest first, {"text", "answered", "ts"}
// objects, each under a key of its own ("dua_journal:<place>", the highest
// place first), so a change writes that entry alone. Older builds, and the
// sync, keep it whole as a JSON array under "dua_journal"; such a list is
// moved into entries when it is read. A change made after a sync changed the
// entries applies itself to what is stored now, never to an older copy. A
// stored list that cannot be read goes to "dua_journal_backup" at the first
// change.
class DuaJournal {
  public:
    static constexpr auto kKey = "dua_journal";
    static constexpr auto kBackupKey = "dua_journal_backup";
    static constexpr auto kEntryPrefix = "dua_journal:";
    static KeyedList::Form form();

    // now: milliseconds since the epoch (default: the system clock).
    explicit DuaJournal(PreferenceStore *prefs = nullptr, std::function<qint64()> now = {});

    void load();
    bool loaded() const { return m_loaded; }

    int size() const { return int(m_shown.size()); }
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
    struct Entry {
        qint64 place = 0;
        QString stored; // as stored: an entry that is no object is kept, not shown
        bool object = false;
        // Parsed when first read: opening a long journal reads only the rows in sight.
        mutable std::optional<JsonText::Ordered> parsed;
        const JsonText::Ordered &json() const;
        JsonText::Ordered &json() { return const_cast<JsonText::Ordered &>(std::as_const(*this).json()); }
    };
    void reload();
    // Where the entry shown at index is in m_entries: read again when another
    // writer changed the entries, then found by its value (-1: gone).
    qsizetype find(int index);
    void reindex();
    bool store(const Entry &entry);
    void insert(qsizetype at, Entry entry);

    KeyedList m_list;
    std::function<qint64()> m_now;
    std::vector<Entry> m_entries;   // by place, the highest first
    std::vector<qsizetype> m_shown; // indexes of the object entries in m_entries
    bool m_loaded = false;
    struct Removed {
        Entry entry;
        int position = 0;  // where it was shown
        bool exact = true; // no other writer since: its place is still its own
    };
    std::optional<Removed> m_removed;
};

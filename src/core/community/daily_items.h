#pragma once

#include <QString>
#include <optional>

class PreferenceStore;

// The home page's daily items (the du'a of the day, the remembrance of the
// departed, the khatma completer) as last shown, so a start without the
// network still shows them, and the "ameen" count kept for each item.
// The du'a is kept whole as JSON under "dua_daily_cache"; the other two as
// "<kind>_daily_id" and "<kind>_daily_name". Counts are "dua_daily_ameen_<id>",
// "janazah_ameen_<id>" and "khatma_ameen_<id>".
class DailyItems {
  public:
    enum class Kind { Dua, Remembrance, Khatma };
    struct Item {
        qint64 id = 0;
        QString text;
        std::optional<QString> author; // the du'a's author, when shared
        qint64 ameen = 0;
    };

    explicit DailyItems(Kind kind, PreferenceStore *prefs = nullptr) : m_kind(kind), m_prefs(prefs) {}

    // The item last remembered, or none when nothing readable is stored.
    std::optional<Item> cached() const;
    // Keeps the item and its count (never below the stored count); returns
    // the count kept.
    qint64 remember(const Item &item);

    qint64 ameenCount(qint64 id) const;
    void setAmeenCount(qint64 id, qint64 count);
    QString ameenKey(qint64 id) const;

  private:
    PreferenceStore &prefs() const;
    Kind m_kind;
    PreferenceStore *m_prefs;
};

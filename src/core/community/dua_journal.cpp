#include "core/community/dua_journal.h"

#include "preference_store.h"

#include <QDateTime>
#include <algorithm>

KeyedList::Form DuaJournal::form() {
    return {QLatin1String(kKey), QLatin1String(kEntryPrefix), KeyedList::Whole::JsonArray, true,
            QLatin1String(kBackupKey)};
}

DuaJournal::DuaJournal(PreferenceStore *prefs, std::function<qint64()> now)
    : m_list(prefs ? *prefs : PreferenceStore::instance(), form()), m_now(std::move(now)) {
    if (!m_now)
        m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void DuaJournal::reload() {
    m_entries.clear();
    for (const KeyedList::Element &e : m_list.elements()) {
        const auto place = KeyedList::placeOf(e.name);
        if (!place)
            continue;
        const std::string text = e.text.toStdString();
        const auto first = text.find_first_not_of(" \t\r\n");
        const bool object = first != std::string::npos && text[first] == '{' && JsonText::Ordered::accept(text);
        m_entries.push_back({*place, e.text, object, std::nullopt});
    }
    reindex();
    // Places may have been given anew.
    if (m_removed)
        m_removed->exact = false;
}

const JsonText::Ordered &DuaJournal::Entry::json() const {
    if (!parsed)
        parsed = JsonText::Ordered::parse(stored.toStdString(), nullptr, false);
    return *parsed;
}

void DuaJournal::reindex() {
    m_shown.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].object)
            m_shown.push_back(qsizetype(i));
}

void DuaJournal::load() {
    reload();
    m_loaded = true;
}

QString DuaJournal::text(int index) const {
    if (index < 0 || index >= size())
        return {};
    const auto &e = m_entries[size_t(m_shown[size_t(index)])].json();
    const auto it = e.find("text");
    return it != e.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool DuaJournal::answered(int index) const {
    if (index < 0 || index >= size())
        return false;
    const auto &e = m_entries[size_t(m_shown[size_t(index)])].json();
    const auto it = e.find("answered");
    return it != e.end() && it->is_boolean() && it->get<bool>();
}

qsizetype DuaJournal::find(int index) {
    const qsizetype shown = m_shown[size_t(index)];
    if (!m_list.stale())
        return shown;
    const JsonText::Ordered json = m_entries[size_t(shown)].json(); // reload() replaces it
    reload();
    for (qsizetype i : m_shown)
        if (m_entries[size_t(i)].json() == json)
            return i;
    return -1;
}

bool DuaJournal::store(const Entry &entry) {
    return m_list.put(KeyedList::placeName(entry.place), entry.stored);
}

void DuaJournal::insert(qsizetype at, Entry entry) {
    m_entries.insert(m_entries.begin() + at, std::move(entry));
    reindex();
}

bool DuaJournal::add(const QString &text) {
    const QString trimmed = text.trimmed();
    if (!m_loaded || trimmed.isEmpty())
        return false;
    if (m_list.stale())
        reload();
    Entry entry;
    JsonText::Ordered &json = entry.parsed.emplace(JsonText::Ordered::object());
    json["text"] = JsonText::utf8(trimmed);
    json["answered"] = false;
    json["ts"] = m_now();
    entry.object = true;
    entry.stored = QString::fromUtf8(JsonText::dump(json));
    entry.place = m_entries.empty() ? 0 : m_entries.front().place + 1;
    store(entry);
    insert(0, std::move(entry));
    return true;
}

void DuaJournal::toggle(int index) {
    if (!m_loaded || index < 0 || index >= size())
        return;
    const bool shown = answered(index);
    const qsizetype at = find(index);
    if (at < 0)
        return; // gone from the stored journal meanwhile
    Entry &entry = m_entries[size_t(at)];
    entry.json()["answered"] = !shown;
    entry.stored = QString::fromUtf8(JsonText::dump(entry.json()));
    store(entry);
}

void DuaJournal::remove(int index) {
    if (!m_loaded || index < 0 || index >= size())
        return;
    const qsizetype at = find(index);
    if (at < 0)
        return;
    const auto shownAt = std::find(m_shown.begin(), m_shown.end(), at) - m_shown.begin();
    Entry entry = m_entries[size_t(at)];
    m_list.remove(KeyedList::placeName(entry.place));
    m_entries.erase(m_entries.begin() + at);
    reindex();
    m_removed = Removed{std::move(entry), int(shownAt), true};
}

void DuaJournal::undo() {
    if (!m_loaded || !m_removed)
        return;
    if (m_list.stale())
        reload();
    Removed removed = std::move(*m_removed);
    m_removed.reset();
    Entry entry = std::move(removed.entry);
    if (removed.exact && !m_list.contains(KeyedList::placeName(entry.place))) {
        // Back between the entries that were its neighbours.
        const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry &e) { return e.place < entry.place; }) -
                        m_entries.begin();
        store(entry);
        insert(at, std::move(entry));
        return;
    }
    // The entries were changed elsewhere: back at its old position in what
    // is shown now, at a free place between its new neighbours.
    const int shownAt = std::min(removed.position, size());
    const qsizetype at = shownAt < size() ? m_shown[size_t(shownAt)] : qsizetype(m_entries.size());
    const std::optional<qint64> above =
        at > 0 ? std::optional(m_entries[size_t(at - 1)].place) : std::nullopt;
    const std::optional<qint64> below =
        at < qsizetype(m_entries.size()) ? std::optional(m_entries[size_t(at)].place) : std::nullopt;
    if (!above || !below || *above - *below >= 2) {
        entry.place = !above   ? (below ? *below + 1 : 0)
                      : !below ? *above - 1
                               : *below + (*above - *below) / 2;
        store(entry);
        insert(at, std::move(entry));
        return;
    }
    // No place free between them: every entry gets its place anew, together.
    insert(at, std::move(entry));
    QStringList removals;
    QList<KeyedList::Element> puts;
    const qint64 count = qint64(m_entries.size());
    for (qint64 i = 0; i < count; ++i) {
        Entry &e = m_entries[size_t(i)];
        if (i == at || e.place != count - 1 - i) {
            if (i != at) // the restored entry has no key yet
                removals << KeyedList::placeName(e.place);
            e.place = count - 1 - i;
            puts.append({KeyedList::placeName(e.place), e.stored});
        }
    }
    m_list.change(removals, puts);
}

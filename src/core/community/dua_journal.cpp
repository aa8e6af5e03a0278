#include "core/community/dua_journal.h"

#include "preference_store.h"

#include <QDateTime>

namespace {
PreferenceStore &store(PreferenceStore *prefs) {
    return prefs ? *prefs : PreferenceStore::instance();
}
} // namespace

DuaJournal::DuaJournal(PreferenceStore *prefs, std::function<qint64()> now)
    : m_prefs(prefs), m_now(std::move(now)) {
    if (!m_now)
        m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

DuaJournal::Stored DuaJournal::read() const {
    Stored out;
    PreferenceStore &prefs = store(m_prefs);
    if (!prefs.contains(QLatin1String(kKey)))
        return out;
    const std::optional<QString> raw = prefs.getString(QLatin1String(kKey));
    if (!raw) {
        out.unreadable = true;
        return out;
    }
    if (raw->isEmpty())
        return out;
    const JsonText::Ordered doc = JsonText::Ordered::parse(raw->toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        out.unreadable = true;
        return out;
    }
    for (const auto &e : doc)
        if (e.is_object())
            out.entries.push_back(e);
    return out;
}

void DuaJournal::load() {
    m_entries = read().entries;
    m_loaded = true;
}

QString DuaJournal::text(int index) const {
    if (index < 0 || index >= size())
        return {};
    const auto &e = m_entries[size_t(index)];
    const auto it = e.find("text");
    return it != e.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool DuaJournal::answered(int index) const {
    if (index < 0 || index >= size())
        return false;
    const auto &e = m_entries[size_t(index)];
    const auto it = e.find("answered");
    return it != e.end() && it->is_boolean() && it->get<bool>();
}

int DuaJournal::refresh(const JsonText::Ordered &entry) {
    m_entries = read().entries;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i] == entry)
            return int(i);
    return -1;
}

void DuaJournal::save() {
    if (!m_loaded)
        return;
    PreferenceStore &prefs = store(m_prefs);
    const Stored before = read();
    if (before.unreadable)
        prefs.setValue(QLatin1String(kBackupKey), prefs.value(QLatin1String(kKey)));
    JsonText::Ordered list = JsonText::Ordered::array();
    for (const auto &e : m_entries)
        list.push_back(e);
    prefs.setString(QLatin1String(kKey), QString::fromUtf8(JsonText::dump(list)));
}

bool DuaJournal::add(const QString &text) {
    const QString trimmed = text.trimmed();
    if (!m_loaded || trimmed.isEmpty())
        return false;
    m_entries = read().entries;
    JsonText::Ordered entry = JsonText::Ordered::object();
    entry["text"] = JsonText::utf8(trimmed);
    entry["answered"] = false;
    entry["ts"] = m_now();
    m_entries.insert(m_entries.begin(), entry);
    save();
    return true;
}

void DuaJournal::toggle(int index) {
    if (!m_loaded || index < 0 || index >= size())
        return;
    const bool shown = answered(index);
    const JsonText::Ordered entry = m_entries[size_t(index)]; // refresh() replaces the list
    const int at = refresh(entry);
    if (at < 0)
        return; // gone from the stored journal meanwhile
    m_entries[size_t(at)]["answered"] = !shown;
    save();
}

void DuaJournal::remove(int index) {
    if (!m_loaded || index < 0 || index >= size())
        return;
    const JsonText::Ordered entry = m_entries[size_t(index)];
    const int at = refresh(entry);
    if (at < 0)
        return;
    m_entries.erase(m_entries.begin() + at);
    m_removed = Removed{entry, at};
    save();
}

void DuaJournal::undo() {
    if (!m_loaded || !m_removed)
        return;
    m_entries = read().entries;
    const int at = std::min(m_removed->position, size());
    m_entries.insert(m_entries.begin() + at, m_removed->entry);
    m_removed.reset();
    save();
}

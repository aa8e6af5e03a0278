#include "core/memorization/difficult_ayahs_store.h"
#include "json_fields.h"

#include "core/app/replaceable.h"
#include "core/memorization/ordered_json.h"
#include "preference_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <algorithm>
#include <array>

Q_LOGGING_CATEGORY(lcDifficult, "nuravo.difficult_ayahs")

namespace {

constexpr std::array<int, 6> kIntervals{1, 3, 7, 16, 30, 60};
constexpr qint64 kDayMs = 86'400'000;

QList<DifficultAyah> sortedByUq(QList<DifficultAyah> list) {
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.uq < b.uq; });
    return list;
}
} // namespace

DifficultAyah DifficultAyah::copyWith(qint64 newDue, int newIv, int newReps) const {
    DifficultAyah copy = *this;
    copy.due = newDue;
    copy.iv = newIv;
    copy.reps = newReps;
    return copy;
}

QJsonObject DifficultAyah::toJson() const {
    QJsonObject json;
    for (const auto &[key, value] : toMembers())
        json.insert(key, value);
    return json;
}

OrderedJson::Members DifficultAyah::toMembers() const {
    return {{"uq", uq},     {"surah", surah}, {"ayah", ayah}, {"page", page},
            {"text", text}, {"iv", iv},       {"due", due},   {"reps", reps}};
}

std::optional<DifficultAyah> DifficultAyah::fromJson(const QJsonObject &json) {
    DifficultAyah a;
    const auto uq = JsonField::integerOr(json, "uq", 0), surah = JsonField::integerOr(json, "surah", 0),
               ayah = JsonField::integerOr(json, "ayah", 0), page = JsonField::integerOr(json, "page", 1),
               iv = JsonField::integerOr(json, "iv", 0), due = JsonField::integerOr(json, "due", 0),
               reps = JsonField::integerOr(json, "reps", 0);
    const QJsonValue text = json.value("text");
    if (!uq || !surah || !ayah || !page || !iv || !due || !reps ||
        !(text.isUndefined() || text.isNull() || text.isString()))
        return std::nullopt;
    a.uq = int(*uq);
    a.surah = int(*surah);
    a.ayah = int(*ayah);
    a.page = int(*page);
    a.text = text.toString();
    a.iv = int(*iv);
    a.due = *due;
    a.reps = int(*reps);
    return a;
}

namespace {
// A stored entry's value; nullopt when it cannot be read or is out of range.
std::optional<DifficultAyah> readEntry(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const auto entry = DifficultAyah::fromJson(doc.object());
    if (!entry || entry->uq < 1 || entry->uq > 6236)
        return std::nullopt;
    return entry;
}
} // namespace

KeyedList::Form DifficultAyahsStore::form() {
    return {QLatin1String(kKey), QLatin1String(kEntryPrefix), KeyedList::Whole::JsonArray, false, {}};
}

DifficultAyahsStore::DifficultAyahsStore(PreferenceStore *prefs, Clock nowMs)
    : m_list(prefs ? *prefs : PreferenceStore::instance(), form(),
             // Each entry is stored as its writer writes it.
             [](const QString &text) -> std::optional<KeyedList::Element> {
                 const auto entry = readEntry(text);
                 if (!entry)
                     return std::nullopt;
                 return KeyedList::Element{QString::number(entry->uq),
                                           QString::fromUtf8(OrderedJson::writeObject(entry->toMembers()))};
             }),
      m_now(nowMs ? std::move(nowMs) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })) {}

DifficultAyahsStore &DifficultAyahsStore::instance() {
    return Replaceable<DifficultAyahsStore, Lifetime::UntilReplaced>::get();
}

void DifficultAyahsStore::setInstance(DifficultAyahsStore *store) {
    Replaceable<DifficultAyahsStore, Lifetime::UntilReplaced>::replace(store);
}

// The list an older build kept, or a pull brought, is moved into entries by
// the keyed list; an element that cannot be read keeps its text under a name
// of its own and is no entry.
void DifficultAyahsStore::_ensure() {
    if (_loaded)
        return;
    _loaded = true;
    for (const KeyedList::Element &e : m_list.elements()) {
        const auto entry = readEntry(e.text);
        if (entry && e.name == QString::number(entry->uq))
            _entries.append(*entry);
    }
}

bool DifficultAyahsStore::_write(const DifficultAyah &entry) {
    // Each entry keeps its field order.
    if (m_list.put(QString::number(entry.uq), QString::fromUtf8(OrderedJson::writeObject(entry.toMembers()))))
        return true;
    qCWarning(lcDifficult) << "[difficult-ayahs] could not save an entry";
    return false;
}

void DifficultAyahsStore::_erase(int uq) {
    if (!m_list.remove(QString::number(uq)))
        qCWarning(lcDifficult) << "[difficult-ayahs] could not remove an entry";
}

bool DifficultAyahsStore::toggle(const DifficultAyah &ayah) {
    _ensure();
    const bool removed = _entries.removeIf([&](const auto &e) { return e.uq == ayah.uq; }) > 0;
    if (removed) {
        _erase(ayah.uq);
        return false;
    }
    _entries.append(ayah);
    _write(ayah);
    return true;
}

bool DifficultAyahsStore::contains(int uq) {
    _ensure();
    return std::any_of(_entries.cbegin(), _entries.cend(), [uq](const auto &e) { return e.uq == uq; });
}

void DifficultAyahsStore::remove(int uq) {
    _ensure();
    if (_entries.removeIf([uq](const auto &e) { return e.uq == uq; }) > 0)
        _erase(uq);
}

QList<DifficultAyah> DifficultAyahsStore::all() {
    _ensure();
    return sortedByUq(_entries);
}

QList<DifficultAyah> DifficultAyahsStore::due() {
    _ensure();
    const qint64 now = m_now();
    QList<DifficultAyah> list;
    for (const auto &e : std::as_const(_entries)) {
        if (e.isDue(now))
            list.append(e);
    }
    return sortedByUq(list);
}

int DifficultAyahsStore::dueCount() {
    return int(due().size());
}

void DifficultAyahsStore::recordReview(int uq, bool success) {
    _ensure();
    const auto it =
        std::find_if(_entries.begin(), _entries.end(), [uq](const auto &e) { return e.uq == uq; });
    if (it == _entries.end())
        return;
    const int interval = success ? kIntervals[std::clamp(it->reps, 0, 5)] : 1;
    const int reps = success ? it->reps + 1 : 0;
    // Whole 24-hour days from the moment of the review.
    *it = it->copyWith(m_now() + interval * kDayMs, interval, reps);
    _write(*it);
}

void DifficultAyahsStore::reloadFromSync() {
    _entries.clear();
    _loaded = false;
    _ensure();
}

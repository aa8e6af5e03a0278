#include "keyed_list.h"

#include "preference_store.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcKeyedList, "nuravo.prefs.list")

namespace {
using Changes = QList<QPair<QString, QVariant>>;

// By place from the highest down (or the lowest up; names that are no
// place after them, by name), or by name.
void sortElements(QList<KeyedList::Element> &list, const KeyedList::Form &form) {
    if (form.byPlace) {
        // Each name read as a place once, not at every comparison: a long list
        // is sorted every time it is read.
        std::vector<std::pair<std::optional<qint64>, KeyedList::Element>> keyed;
        keyed.reserve(size_t(list.size()));
        for (KeyedList::Element &e : list)
            keyed.emplace_back(KeyedList::placeOf(e.name), std::move(e));
        std::sort(keyed.begin(), keyed.end(), [&form](const auto &a, const auto &b) {
            const auto &pa = a.first, &pb = b.first;
            if (pa && pb)
                return form.lowestFirst ? *pa < *pb : *pa > *pb;
            if (pa.has_value() != pb.has_value())
                return pa.has_value();
            return a.second.name < b.second.name;
        });
        list.clear();
        list.reserve(qsizetype(keyed.size()));
        for (auto &k : keyed)
            list.append(std::move(k.second));
    } else {
        std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    }
}

QList<KeyedList::Element> storedElements(const PreferenceStore &prefs, const KeyedList::Form &form) {
    QList<KeyedList::Element> out;
    for (const QString &key : prefs.keys()) {
        if (!key.startsWith(form.prefix))
            continue;
        if (const auto text = prefs.getString(key))
            out.append({key.mid(form.prefix.size()), *text});
        else
            qCWarning(lcKeyedList) << "[list] skipped" << key << ": not text";
    }
    sortElements(out, form);
    return out;
}

// The texts of the whole list kept under listKey; nullopt when it cannot be
// read (or is absent).
std::optional<QStringList> listTexts(const PreferenceStore &prefs, const KeyedList::Form &form) {
    if (form.whole == KeyedList::Whole::StringList)
        return prefs.getStringList(form.listKey);
    const auto raw = prefs.getString(form.listKey);
    if (!raw)
        return std::nullopt;
    if (raw->trimmed().isEmpty())
        return QStringList();
    return KeyedList::splitJsonArray(*raw);
}

// Which of `listed` are not yet among `stored` (equal texts, each stored one
// standing for one listed).
QStringList notStored(const QStringList &listed, const QList<KeyedList::Element> &stored) {
    QHash<QString, int> have;
    for (const auto &e : stored)
        ++have[e.text];
    QStringList out;
    for (const QString &t : listed) {
        if (int &n = have[t]; n > 0)
            --n;
        else
            out << t;
    }
    return out;
}

QString keptName(const QString &text) {
    return QStringLiteral("kept-") +
           QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}
} // namespace

KeyedList::KeyedList(PreferenceStore &prefs, Form form, Namer namer)
    : m_prefs(&prefs), m_form(std::move(form)), m_namer(std::move(namer)) {
    m_changed = QObject::connect(&prefs, &PreferenceStore::valueChanged, [this](const QString &key) {
        if (!m_writing && (key == m_form.listKey || key.startsWith(m_form.prefix)))
            m_stale = true;
    });
    m_cleared = QObject::connect(&prefs, &PreferenceStore::cleared, [this] { m_stale = true; });
}

KeyedList::~KeyedList() {
    QObject::disconnect(m_changed);
    QObject::disconnect(m_cleared);
}

KeyedList::Form KeyedList::stringSetForm(const QString &listKey, const QString &prefix) {
    return {listKey, prefix, Whole::StringList, false, {}};
}

KeyedList KeyedList::stringSet(PreferenceStore &prefs, const QString &listKey, const QString &prefix) {
    return KeyedList(prefs, stringSetForm(listKey, prefix), [](const QString &text) {
        return std::optional(Element{text, text});
    });
}

std::optional<qint64> KeyedList::placeOf(const QString &name) {
    bool ok = false;
    const qint64 place = name.toLongLong(&ok);
    return ok ? std::optional<qint64>(place) : std::nullopt;
}

std::optional<QStringList> KeyedList::splitJsonArray(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    if (!QJsonDocument::fromJson(utf8).isArray())
        return std::nullopt;
    // Valid JSON from here: cut at the commas between top-level elements,
    // keeping each element as it was written (its members' order included).
    QStringList out;
    int depth = 0;
    bool inString = false, escaped = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (++depth == 1) {
                start = i + 1;
                continue;
            }
        } else if (c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth == 0) {
                const QString last = text.mid(start, i - start).trimmed();
                if (!last.isEmpty())
                    out << last;
                break;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            out << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return out;
}

bool KeyedList::write(const Changes &changes) {
    QList<PreferenceStore::Change> batch;
    batch.reserve(changes.size());
    for (const auto &[key, value] : changes)
        batch.append({key, value});
    m_writing = true;
    const bool ok = batch.size() == 1 ? (batch.first().value.isValid()
                                             ? m_prefs->setValue(batch.first().key, batch.first().value)
                                             : m_prefs->remove(batch.first().key))
                                      : m_prefs->applyChanges(batch);
    m_writing = false;
    return ok;
}

void KeyedList::moveList() {
    m_pending.clear();
    if (!m_prefs->contains(m_form.listKey))
        return;
    const auto texts = listTexts(*m_prefs, m_form);
    if (!texts)
        return; // kept until the first change (backupChanges)
    Changes changes;
    if (m_form.byPlace) {
        const QList<Element> stored = storedElements(*m_prefs, m_form);
        qint64 top = -1;
        for (const auto &e : stored)
            top = std::max(top, placeOf(e.name).value_or(top));
        // What the list holds beyond the stored elements is newer: above them,
        // in the list's order.
        const QStringList fresh = notStored(*texts, stored);
        for (qsizetype i = 0; i < fresh.size(); ++i)
            changes.append(
                {m_form.prefix + placeName(m_form.lowestFirst ? top + 1 + i : top + fresh.size() - i),
                 fresh.at(i)});
    } else {
        // A later element replaces an earlier one of the same name, as the
        // list's reader did.
        QHash<QString, QString> named;
        QStringList order;
        for (const QString &t : *texts) {
            const auto read = m_namer ? m_namer(t) : std::nullopt;
            if (!read)
                qCWarning(lcKeyedList)
                    << "[list] kept an unreadable element of" << m_form.listKey << "as it is";
            const Element e = read.value_or(Element{keptName(t), t});
            if (!named.contains(e.name))
                order << e.name;
            named.insert(e.name, e.text);
        }
        for (const QString &n : std::as_const(order))
            changes.append({m_form.prefix + n, named.value(n)});
    }
    changes.append({m_form.listKey, QVariant()});
    if (write(changes))
        return;
    qCWarning(lcKeyedList) << "[list] could not move" << m_form.listKey
                           << "into its elements; read from it this time";
    for (const auto &[key, value] : std::as_const(changes))
        if (value.isValid())
            m_pending.insert(key.mid(m_form.prefix.size()), value.toString());
}

Changes KeyedList::backupChanges() {
    if (!m_prefs->contains(m_form.listKey) || m_form.backupKey.isEmpty() || listTexts(*m_prefs, m_form))
        return {};
    qCWarning(lcKeyedList) << "[list] unreadable" << m_form.listKey << "kept under" << m_form.backupKey;
    return {{m_form.backupKey, m_prefs->value(m_form.listKey)}, {m_form.listKey, QVariant()}};
}

QList<KeyedList::Element> KeyedList::stored(const PreferenceStore &prefs, const Form &form) {
    return storedElements(prefs, form);
}

QList<KeyedList::Element> KeyedList::elements() {
    moveList();
    m_stale = false;
    QList<Element> out = storedElements(*m_prefs, m_form);
    if (m_pending.isEmpty())
        return out;
    out.removeIf([this](const Element &e) { return m_pending.contains(e.name); });
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        out.append({it.key(), it.value()});
    sortElements(out, m_form);
    return out;
}

std::optional<QString> KeyedList::text(const QString &name) {
    moveList();
    if (const auto it = m_pending.constFind(name); it != m_pending.cend())
        return *it;
    return m_prefs->getString(m_form.prefix + name);
}

bool KeyedList::put(const QString &name, const QString &text) {
    return change({}, {{name, text}});
}

bool KeyedList::remove(const QString &name) {
    return change({name}, {});
}

bool KeyedList::change(const QStringList &removals, const QList<Element> &puts) {
    moveList();
    Changes changes = backupChanges();
    for (const QString &name : removals)
        if (m_prefs->contains(m_form.prefix + name))
            changes.append({m_form.prefix + name, QVariant()});
    for (const Element &e : puts)
        changes.append({m_form.prefix + e.name, e.text});
    if (changes.isEmpty())
        return true;
    if (write(changes))
        return true;
    qCWarning(lcKeyedList) << "[list] could not store a change of" << m_form.listKey;
    return false;
}

QVariant KeyedList::whole(const PreferenceStore &prefs, const Form &form) {
    const QList<Element> stored = storedElements(prefs, form);
    QStringList texts;
    if (prefs.contains(form.listKey)) {
        const auto listed = listTexts(prefs, form);
        if (!listed)
            return prefs.value(form.listKey); // not ours to reshape: it travels as it is
        texts = notStored(*listed, stored);
    }
    QStringList storedTexts;
    for (const Element &e : stored)
        storedTexts << e.text;
    // What is not yet moved goes above the stored elements.
    texts = form.lowestFirst ? storedTexts + texts : texts + storedTexts;
    if (!form.byPlace)
        std::sort(texts.begin(), texts.end());
    if (form.whole == Whole::StringList)
        return texts;
    // Only JSON goes into the array, or the whole list would be unreadable.
    QStringList json;
    for (const QString &t : std::as_const(texts)) {
        if (QJsonDocument::fromJson(QByteArray("[") + t.toUtf8() + ']').isArray())
            json << t;
        else
            qCWarning(lcKeyedList) << "[list] kept back an element of" << form.listKey << ": not JSON";
    }
    return QString(QLatin1Char('[') + json.join(QLatin1Char(',')) + QLatin1Char(']'));
}

#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class PreferenceStore;

// A list that grows with use, kept one element a key ("<prefix><name>"), so
// a change writes the element it changes alone, whatever the list holds.
// Older builds, and the sync, keep the whole list under one key; a list found
// there is moved into element keys before anything is read or changed, in one
// transaction, so a crash leaves either the list or its elements. Elements
// already stored are not stored twice: a named element replaces the one of
// its name, a placed one equal to a stored one is that one.
//
// An element is named by what it is (a day, an id: the Namer reads its name
// from its text), or, in a list kept by place, by its place: a whole number,
// the list running from the highest place down (or the lowest up). Where the
// move cannot be written (a full disk), the list is read from this time.
class KeyedList {
  public:
    // How the whole list is stored under its key.
    enum class Whole { JsonArray, StringList };
    struct Form {
        QString listKey;
        QString prefix;
        Whole whole = Whole::JsonArray;
        bool byPlace = false;
        // Where a whole list that cannot be read goes at the first change;
        // without one it stays as it is.
        QString backupKey;
        // A list kept by place runs from the lowest place up.
        bool lowestFirst = false;
    };
    struct Element {
        QString name;
        QString text;
        bool operator==(const Element &) const = default;
    };
    // Names an element of a whole list being moved and gives the text it is
    // stored as. nullopt: it cannot be read; it keeps its text under a name
    // of its own ("kept-<digest>"), so it still travels with the list.
    using Namer = std::function<std::optional<Element>(const QString &text)>;

    // A list kept by name needs its Namer.
    KeyedList(PreferenceStore &prefs, Form form, Namer namer = {});
    // A set of strings, each named by its own text, kept whole as a string
    // list under listKey.
    static Form stringSetForm(const QString &listKey, const QString &prefix);
    static KeyedList stringSet(PreferenceStore &prefs, const QString &listKey, const QString &prefix);
    ~KeyedList();
    KeyedList(const KeyedList &) = delete;
    KeyedList &operator=(const KeyedList &) = delete;

    const Form &form() const { return m_form; }
    PreferenceStore &prefs() const { return *m_prefs; }
    // Every element: by place from the highest down, or by name.
    QList<Element> elements();
    // True until elements() has read, and again once another writer (a sync
    // pull, "Delete my data") changed the elements or the list.
    bool stale() const { return m_stale; }
    std::optional<QString> text(const QString &name);
    bool contains(const QString &name) { return text(name).has_value(); }
    // One element written or removed alone; false when the store refused.
    bool put(const QString &name, const QString &text);
    bool remove(const QString &name);
    // Removals, then writes, kept together or not at all.
    bool change(const QStringList &removals, const QList<Element> &puts);

    static QString placeName(qint64 place) { return QString::number(place); }
    static std::optional<qint64> placeOf(const QString &name);

    // The whole list in the form stored under listKey, as it travels in
    // sync: a JSON array text or a string list; by place from the highest
    // down, else in text order. A list not yet moved is merged in as the move
    // would (by equal texts: no Namer here). A stored list that cannot be read
    // is given as it is.
    static QVariant whole(const PreferenceStore &prefs, const Form &form);
    // The elements stored in their keys, as elements() orders them; a list
    // not yet moved is not among them.
    static QList<Element> stored(const PreferenceStore &prefs, const Form &form);
    // The top-level elements of a JSON array text, each as written; nullopt
    // when the text is no JSON array.
    static std::optional<QStringList> splitJsonArray(const QString &text);

  private:
    // Moves a readable list under listKey into elements.
    void moveList();
    // The list's removal and its backup when it cannot be read: joins the
    // first change.
    QList<QPair<QString, QVariant>> backupChanges();
    bool write(const QList<QPair<QString, QVariant>> &changes);

    PreferenceStore *m_prefs;
    Form m_form;
    Namer m_namer;
    QMetaObject::Connection m_changed, m_cleared;
    QHash<QString, QString> m_pending; // a move not written: read from the list this time
    bool m_stale = true;
    bool m_writing = false;
};

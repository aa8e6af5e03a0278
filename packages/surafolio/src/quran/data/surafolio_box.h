#pragma once

#include <QStringList>
#include <QVariant>
#include <optional>

class PreferenceStore;

// The package's own key-value box (kept apart from the application's
// preferences). A thin typed view over PreferenceStore::boxInstance(), read
// at each call so tests can swap the store.
class SurafolioBox {
  public:
    static PreferenceStore &store();

    static std::optional<qint64> readInt(const QString &key);
    static std::optional<bool> readBool(const QString &key);
    static std::optional<double> readDouble(const QString &key);
    static std::optional<QString> readString(const QString &key);
    // A stored text list; a single text is read as a one-element list.
    static std::optional<QStringList> readStringList(const QString &key);
    static QVariant read(const QString &key);
    static bool write(const QString &key, const QVariant &value);
    static bool remove(const QString &key);
};

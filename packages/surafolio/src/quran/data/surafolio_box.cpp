#include "quran/data/surafolio_box.h"

#include "preference_store.h"

PreferenceStore &SurafolioBox::store() {
    return PreferenceStore::boxInstance();
}

std::optional<qint64> SurafolioBox::readInt(const QString &key) {
    return store().getInt(key);
}
std::optional<bool> SurafolioBox::readBool(const QString &key) {
    return store().getBool(key);
}
std::optional<double> SurafolioBox::readDouble(const QString &key) {
    return store().getDouble(key);
}
std::optional<QString> SurafolioBox::readString(const QString &key) {
    return store().getString(key);
}

std::optional<QStringList> SurafolioBox::readStringList(const QString &key) {
    if (auto list = store().getStringList(key))
        return list;
    if (auto text = store().getString(key))
        return QStringList{*text};
    return std::nullopt;
}

QVariant SurafolioBox::read(const QString &key) {
    return store().value(key);
}
bool SurafolioBox::write(const QString &key, const QVariant &value) {
    return store().setValue(key, value);
}
bool SurafolioBox::remove(const QString &key) {
    return store().remove(key);
}

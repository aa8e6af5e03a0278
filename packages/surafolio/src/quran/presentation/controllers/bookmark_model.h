#pragma once

#include <QString>

#include <optional>

// One coloured bookmark on an ayah. page −1 marks a bookmark not in use.
struct BookmarkModel {
    qint64 id = 0;        // creation time in ms since the epoch, unique
    qint64 color = 0;     // ARGB; also the key of its group
    int ayahId = -1;      // running number 1..6236
    int ayahNumber = -1;  // number in its surah
    int page = -1;        // 1..604, or −1
    QString name;         // Arabic name of the ayah's surah

    bool operator==(const BookmarkModel &) const = default;

    // The stored JSON text, members in the order "id", "ayahId", "ayahNumber",
    // "page", "color", "name".
    QString toJsonText() const;
    // Reads one stored element; nullopt with error set when it is not a
    // bookmark (not an object, "id"/"color" not integers, a member of another type).
    static std::optional<BookmarkModel> fromJsonText(const QString &text, QString *error = nullptr);
};

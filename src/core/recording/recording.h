#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A take the user recorded ("own") or a reciter's audio saved for
// comparison ("saved"). Immutable.
struct Recording {
    QString id;
    QString filePath;
    int surahNumber = 1;
    QString surahName;
    int ayahNumber = 1;
    QString title;
    qint64 durationMs = 0; // 0 = not yet known
    QDateTime createdAt;   // kept to the millisecond
    bool favorite = false;
    QString dedication;
    QString kind = QStringLiteral("own");
    QString reciter;

    bool isSaved() const { return kind == QLatin1String("saved"); }
    Recording copyWith(std::optional<QString> newTitle = {}, std::optional<qint64> newDurationMs = {},
                       std::optional<bool> newFavorite = {}, std::optional<QString> newDedication = {},
                       std::optional<QString> newFilePath = {}) const;

    QJsonObject toJson() const;
    // nullopt when a field holds a value of the wrong type or id/filePath lack.
    static std::optional<Recording> fromJson(const QJsonObject &json);

    // One entry as compact JSON with its members in name order, as any JSON
    // object of the same members is written back, so equal entries have
    // equal texts.
    QString encode() const;
    static QString encodeList(const QList<Recording> &list);
    // Unreadable elements are skipped one by one; skipped counts them.
    static QList<Recording> decodeList(const std::optional<QString> &text, int *skipped = nullptr);

    bool operator==(const Recording &) const = default;
};
// Moved as bytes: a take added or removed at the top of thousands moves the
// others in one copy.
Q_DECLARE_TYPEINFO(Recording, Q_RELOCATABLE_TYPE);

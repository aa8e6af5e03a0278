#pragma once

#include "service/surafolio_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The content host's replies: one surah of an edition, an edition's own
// record of its version, and the list of a language's editions. Nothing in
// a reply is trusted: every failure throws SurafolioDataError and nothing is
// half-read.
namespace QuranEncReply {

// A surah's reply is far below this; anything larger is refused unread.
constexpr qsizetype kMaxSuraReplyBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaxListReplyBytes = 2 * 1024 * 1024;

// One ayah as the host gives it, words and footnotes unchanged.
struct Ayah {
    int aya = 0;
    QString translation;
    QString footnotes;

    bool operator==(const Ayah &) const = default;
};

// The reply of /translation/sura/{key}/{sura}: an object whose "result" is
// an array holding every ayah of that surah once (sura and aya as numbers
// or decimal text, in range), each with "translation" text and "footnotes"
// text, either of them empty, null or absent for an ayah the edition gives
// no text or notes (a blank text is part of the edition, kept as it came).
// In ayah order.
QList<Ayah> parseSura(const QByteArray &body, int sura);

struct Edition {
    QString key;
    QString version;
    QString title;

    bool operator==(const Edition &) const = default;
};

// The reply of /translations/list/{language}: an object whose
// "translations" array lists editions by "key" with their "version" and
// "title". The named edition, or none when the list does not hold it; an
// entry of that key without a version (blank, or not text or a number)
// gives an empty one.
std::optional<Edition> findEdition(const QByteArray &body, const QString &key);

// The reply of /translations/updates?key={key}: an object naming the edition
// by "key" with its "version" (and "last_update"). The version, or none when
// the object names another edition or no version.
std::optional<QString> publishedVersion(const QByteArray &body, const QString &key);

} // namespace QuranEncReply

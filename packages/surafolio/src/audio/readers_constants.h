#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

class PreferenceStore;

// One reciter row: a folder of recordings on an audio host.
struct ReaderInfo {
    int index = 0;
    QString name;           // Arabic display name
    QString readerNamePath; // folder on the host, relative to url
    QString url;            // base URL of the host, ending in "/"
    QString nameEn;         // English display name ("": none known)

    bool operator==(const ReaderInfo &o) const {
        return index == o.index && name == o.name && readerNamePath == o.readerNamePath && url == o.url;
    }
    QString toString() const;
    // The name in the host's interface language (the Arabic one where no English one is known).
    QString shownName() const;
};
size_t qHash(const ReaderInfo &r, size_t seed = 0);

// The two reciter tables and every file name built from a row. The built-in
// rows come from the packaged hosts file; the box key "AUDIO_SOURCES" or
// "audio_sources.json" in the configuration folder can replace any host or
// row field (https only), in the hosts file's own form as well.
class ReadersConstants {
  public:
    static constexpr int ayahReaderCount = 12;
    static constexpr int surahReaderCount = 21;

    // The effective tables (built-in rows with the overrides applied).
    static const QList<ReaderInfo> &ayahReaderInfo();
    static const QList<ReaderInfo> &surahReaderInfo();
    // The host whose files are named by the ayah's running number.
    static QString runningNumberAyahUrl();
    // Base of the word-by-word audio service, without a trailing "/".
    static QString wordAudioBase();
    // An https base without its trailing "/"; empty when refused.
    static QString trimmedWordAudioBase(const QString &url);
    // The word-audio base a stored setting asks for, else wordAudioBase().
    static QString wordAudioBaseFor(const std::optional<QString> &setting);

    // Row of a table for a stored index, clamped to the table.
    static const ReaderInfo &ayahReader(int index);
    static const ReaderInfo &surahReader(int index);

    // The largest override taken: many times the packaged hosts file, which
    // lists every host and row; a longer one is refused whole.
    static constexpr qint64 kMaxOverrideBytes = 256 * 1024;
    // Re-reads the overrides: the box key first, then the JSON file. Rows
    // or hosts that fail the checks keep their built-in values.
    static void loadOverrides(PreferenceStore *box = nullptr, const QString &jsonPath = {});
    // Applies an override document; returns the problems found (empty: all taken).
    static QStringList applyOverrides(const QByteArray &json);
    // Back to the built-in tables.
    static void resetToBuiltIn();
    // The default location of the override file.
    static QString defaultOverridePath();

    // ---- naming (SSS, AAA: at least three digits; N: plain decimal)
    static QString padded3(int n);
    // <folder>/SSSAAA.mp3, or <folder>/N.mp3 on the running-number host.
    static QString ayahFileName(const ReaderInfo &row, int surah, int ayahInSurah, int runningNumber);
    static bool isRunningNumberRow(const ReaderInfo &row);
    // url + relative name.
    static QString ayahUrl(const ReaderInfo &row, const QString &relativeName);
    // url + folder + SSS.mp3
    static QString surahStreamUrl(const ReaderInfo &row, int surah);
    // documents/<folder>SSS.mp3
    static QString localSurahPath(const QString &documentsDir, const ReaderInfo &row, int surah);
    static QString localAyahPath(const QString &documentsDir, const QString &relativeName);

    // Checks used for configured values.
    static bool isSafeFolder(const QString &folder);
    static bool isSafeBaseUrl(const QString &url);
};

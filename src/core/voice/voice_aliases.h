#pragma once

#include "core/voice/arabic_normalizer.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class ApiClient;
class PreferenceStore;

// The pending save of learned variants; tests replace it to move time.
class DebounceTimer {
  public:
    virtual ~DebounceTimer() = default;
    // Cancels any pending run and schedules `fire` after `delay`.
    virtual void restart(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Heard variants that count as an expected word, merged from the table that
// ships with the application, the copy served by the backend and the
// variants learned on this device; installed as the normaliser's table.
class VoiceAliases : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxKeys = 20000;
    static constexpr int kMaxWordLength = 40;
    static constexpr int kMaxVariantsPerKey = 12;
    static constexpr int kMaxLearnedPerWord = 8;
    static constexpr qint64 kMaxServedBytes = 512 * 1024;
    static constexpr qint64 kUploadEveryMs = 7LL * 24 * 3600 * 1000;
    static constexpr std::chrono::milliseconds kSaveDelay{5000};

    // nullptr: the shared backend client and the application's store.
    explicit VoiceAliases(ApiClient *api = nullptr, PreferenceStore *prefs = nullptr,
                          QObject *parent = nullptr);
    ~VoiceAliases() override;

    static VoiceAliases &instance();
    static void setInstance(VoiceAliases *aliases); // tests; nullptr restores the default

    // Test seams: where the files live, the save timer and the wall clock.
    void setAssetPath(const QString &path) { m_assetPath = path; }
    void setDataFolder(const QString &folder) { m_folder = folder; }
    QString dataFolder() const;
    void setSaveTimer(std::unique_ptr<DebounceTimer> timer);
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    void setDeviceId(std::function<QString()> deviceId) { m_deviceId = std::move(deviceId); }

    // Rebuilds the merged table and installs it; every unreadable source is
    // left out on its own.
    void load();
    // Fetches the served table; a usable one is stored and loaded.
    QCoro::Task<void> refreshFromServer();
    // Reports learned pairs, at most once in 7 days.
    QCoro::Task<void> uploadLearned();
    // Records one heard variant of a meant word; saved 5 s after the last.
    void learn(const QString &heard, const QString &meant);

    QMap<QString, QStringList> learned() const { return m_learned; }

    // Merges one alias file into a table with the limits; false when the
    // text is not JSON.
    static bool mergeInto(AliasTable &table, const QByteArray &text);

    // Writes the learned variants now (the debounce ends here); false when
    // they could not be written whole, the previous file then kept.
    bool saveLearned();

  private:
    PreferenceStore &prefs() const;
    QString filePath(const QString &name) const;

    ApiClient *m_api;
    PreferenceStore *m_prefs;
    QString m_assetPath = QStringLiteral(":/assets/voice/aliases.json");
    QString m_folder;
    std::unique_ptr<DebounceTimer> m_saveTimer;
    std::function<qint64()> m_nowMs;
    std::function<QString()> m_deviceId;
    QMap<QString, QStringList> m_learned;
    bool m_baseUrlSet = false;
};

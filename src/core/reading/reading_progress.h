#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class PreferenceStore;

// The user's reading practice: distinct pages of the current khatma, the
// daily streak, completed khatmas and the last reading day. Keys travel in
// the sync bucket "reading_progress".
class ReadingProgress : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPages = 604;
    static constexpr qint64 kMaxCount = 1LL << 30;
    // The local time now; its date is the reading day.
    using Clock = std::function<QDateTime()>;

    // Uses PreferenceStore::instance() and the system clock unless given.
    explicit ReadingProgress(PreferenceStore *prefs = nullptr, Clock now = {}, QObject *parent = nullptr);

    static ReadingProgress &instance();
    // Replaces the process-wide store (tests); nullptr restores the default.
    static void setInstance(ReadingProgress *store);

    // (Re)reads every field and notifies; start-up step and sync reload.
    void load();
    // True exactly when this page completed a khatma.
    bool recordPage(int page);

    int uniquePagesRead() const { return int(_pages.size()); }
    double khatmaProgress() const;
    int streak() const { return m_streak; }
    int khatmaCount() const { return m_khatmaCount; }
    std::optional<QString> lastDay() const { return m_lastDay; }
    QList<int> pages() const { return _pages; }

    // "yyyy-MM-dd" of a local date.
    static QString dayKey(const QDate &date);

  signals:
    void changed();

  private:
    PreferenceStore &prefs() const;

    PreferenceStore *m_prefs;
    Clock m_now;
    QList<int> _pages; // insertion order, distinct
    int m_streak = 0;
    int m_khatmaCount = 0;
    std::optional<QString> m_lastDay;
};

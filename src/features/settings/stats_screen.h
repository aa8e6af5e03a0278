#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class DifficultAyahsStore;
class HadithFavorites;
class KhatmaPlan;
class MemorizationStore;
class PreferenceStore;
class QGridLayout;
class QProgressBar;
class QVBoxLayout;

// The stores the statistics read; any left empty is the application's own.
struct StatsSources {
    MemorizationStore *memorization = nullptr;
    DifficultAyahsStore *difficult = nullptr;
    KhatmaPlan *khatma = nullptr;
    HadithFavorites *hadith = nullptr;
    PreferenceStore *prefs = nullptr;
    std::optional<QDate> today;
    // Ayahs of a surah (1..114); by default from the loaded mushaf text.
    std::function<int(int surah)> ayahsOf;
};

// What the statistics page sums up once per opening.
struct AllStats {
    int memorizedSurahs = 0;
    int learningSurahs = 0;
    double memorizedPercent = 0;
    int savedHadith = 0;
    int dueAyahs = 0;
    int fastingDays = 0;
    int worshipStreak = 0;
    double khatmaTargetPercent = 0;
    bool khatmaActive = false;

    static QCoro::Task<AllStats> gather(StatsSources sources = {});
};

// "My Stats": twelve number tiles and the badges they earn.
class StatsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit StatsScreen(StatsSources sources = {}, QWidget *parent = nullptr);

    bool ready() const { return m_stats.has_value() || m_failed; }
    int columns() const { return m_columns; }
    // The shown values and earned badges, in order (for tests).
    QStringList tileValues() const;
    QStringList badgeLabels() const;
    static int columnsFor(int width);

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    // Gathers again from scratch; a gathering that a newer one overtook is dropped.
    void reload();
    QCoro::Task<> load(StatsSources sources, int generation);
    void rebuild();
    void placeTiles();
    void placeBadges();

    StatsSources m_sources;
    int m_generation = 0;
    std::optional<AllStats> m_stats;
    bool m_failed = false;
    int m_columns = 2;
    QProgressBar *m_progress = nullptr;
    QGridLayout *m_grid = nullptr;
    QVBoxLayout *m_badgeRows = nullptr;
    QWidget *m_badgeBox = nullptr;
    QList<QWidget *> m_tiles;
    QList<QWidget *> m_badges;
    QStringList m_values, m_badgeLabels;
};

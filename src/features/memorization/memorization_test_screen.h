#pragma once

#include "features/memorization/mushaf_practice.h"
#include "widgets/action_button.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <random>

class MemoHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QuranCtrl;
class ReaderMushaf;
class VoiceFollowController;
struct PageAyah;

enum class TestLevel { easy, medium, hard };

// Random words of every ayah of a surah become blanks on the mushaf page;
// the user uncovers them by hand or by reciting. Keeps no score.
class MemorizationTestScreen : public MushafPractice {
    Q_OBJECT
  public:
    explicit MemorizationTestScreen(QWidget *parent = nullptr);
    ~MemorizationTestScreen() override;

    // How many of an ayah's n words become blanks at the level.
    static int hiddenCountFor(TestLevel level, int n);

    // ---- the surah list
    void setSearch(const QString &text);
    QList<int> listedSurahs() const;
    void _setLevel(TestLevel level);
    TestLevel level() const { return m_level; }
    void _open(int surah);
    void _backToFihris();

    // ---- the test
    QCoro::Task<> _toggleRecite();
    void _revealNextWord();
    void _revealRestOfAyah();
    void _redoAyah();
    void _revealAll();
    void _hideAll();
    void _onWord(int surah, int ayahNumber, int wordNumber);
    void _onAyah(int id);
    void onPageChanged(int pageIndex) override;
    void onAppPaused() override;

    const QList<int> &ayahIds() const { return m_ayahIds; }
    const QHash<int, QSet<int>> &hidden() const { return m_hidden; }
    void setHidden(int id, const QSet<int> &words); // tests deal their own blanks
    int revealedCount() const { return m_revealedCount; }
    bool reciting() const { return m_reciting; }
    QLabel *progressLabel() const { return m_progress; }
    QPushButton *control(const QString &name) const;

  private:
    QWidget *buildList();
    QWidget *buildMushaf();
    void refilter();
    void refreshControls() override;
    void _prepareSurah();
    QSet<int> _pickHidden(int id);
    void _randomizeAll();
    void _recomputeAyIdx();
    void _stopReciteForRemask();
    void jumpIfNeeded(int id);
    // The first ayah still covered, its page brought into view; none when all are uncovered.
    std::optional<int> nextCovered();
    // Uncovers the ayah whole and moves past it.
    void uncover(int id);
    // New blanks in every ayah, all covered again, from the first ayah's page.
    void coverAll();
    QCoro::Task<> _toggleReciteImpl();
    VoiceFollowController *buildFollow(bool useModel);

    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_levelChips;
    QList<QPushButton *> m_mushafLevelChips;
    QHash<int, QWidget *> m_surahCards;
    QLabel *m_progress = nullptr;
    QHash<QString, ActionButton *> m_controls;

    TestLevel m_level = TestLevel::hard;
    QList<int> m_ayahIds;
    QHash<int, int> m_pageOf;
    QHash<int, int> m_wordCount;
    QHash<int, QSet<int>> m_hidden;
    std::mt19937 m_random{std::random_device{}()};
    QHash<int, int> m_idByNumber;
    int m_revealedCount = 0;
};

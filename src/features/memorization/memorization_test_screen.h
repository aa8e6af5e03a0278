#pragma once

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
class MemorizationTestScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MemorizationTestScreen(QWidget *parent = nullptr);
    ~MemorizationTestScreen() override;

    // How many of an ayah's n words become blanks at the level.
    static int hiddenCountFor(TestLevel level, int n);

    // ---- the surah list
    bool inMushaf() const { return m_inMushaf; }
    // The mushaf view has drawn its first page.
    bool mushafDrawn() const;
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
    void onPageChanged(int pageIndex);
    void onAppPaused();

    const QList<int> &ayahIds() const { return m_ayahIds; }
    const QHash<int, QSet<int>> &hidden() const { return m_hidden; }
    void setHidden(int id, const QSet<int> &words); // tests deal their own blanks
    int revealedCount() const { return m_revealedCount; }
    bool reciting() const { return m_reciting; }
    int page() const { return m_page; }
    QLabel *progressLabel() const { return m_progress; }
    QPushButton *control(const QString &name) const;

  private:
    QWidget *buildList();
    QWidget *buildMushaf();
    void refilter();
    void refreshControls();
    void _prepareSurah();
    QList<PageAyah> _pageAyahs(int page) const;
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
    void _jumpTo(int page);
    QCoro::Task<> _toggleReciteImpl();
    VoiceFollowController *buildFollow(bool useModel);
    void mask(const std::function<void(QuranCtrl &)> &fn);

    std::unique_ptr<MemoHost> m_host;
    std::unique_ptr<ReaderMushaf> m_mushaf;
    QStackedWidget *m_stack;
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_levelChips;
    QList<QPushButton *> m_mushafLevelChips;
    QHash<int, QWidget *> m_surahCards;
    QVBoxLayout *m_mushafHost = nullptr;
    QLabel *m_surahTitle = nullptr;
    QLabel *m_progress = nullptr;
    QHash<QString, ActionButton *> m_controls;

    TestLevel m_level = TestLevel::hard;
    bool m_inMushaf = false;
    int m_surah = 1;
    int m_page = 1;
    QList<int> m_ayahIds;
    QHash<int, int> m_pageOf;
    QHash<int, int> m_wordCount;
    QHash<int, QSet<int>> m_hidden;
    std::mt19937 m_random{std::random_device{}()};
    QHash<int, int> m_idByNumber;
    int m_revealedCount = 0;
    QPointer<VoiceFollowController> m_follow;
    bool m_reciting = false;
    bool m_busy = false;
    int m_generation = 0;
};

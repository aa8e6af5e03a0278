#pragma once

#include "core/memorization/kids_stars.h"
#include "widgets/action_button.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class MemoHost;
class PreferenceStore;
class QComboBox;
class QLabel;
class QPushButton;
class ReaderMushaf;
class VoiceFollowController;

// Teaches a child a short surah ayah by ayah: the words play, then the child
// recites; a finished ayah earns a star.
class KidsLearnScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFirstSurah = 78;
    static constexpr int kSafetyMs = 30000;
    static constexpr int kNudgeMs = 45000;
    static constexpr int kListenDelayMs = 350;
    static constexpr int kCelebrateMs = 1300;

    struct Ayah {
        int number = 0;
        int surah = 0;
        QString text; // plain spelling
        int uq = 0;
    };

    explicit KidsLearnScreen(PreferenceStore *prefs = nullptr, QWidget *parent = nullptr);
    ~KidsLearnScreen() override;

    void chooseSurah(int surah);
    QCoro::Task<> _startStop();
    void _replay();
    void _onAyahDone();
    void onAppPaused();

    int surah() const { return m_surah; }
    int index() const { return m_index; }
    int stars() const { return m_stars; }
    bool running() const { return m_running; }
    bool listening() const { return m_listening; }
    bool celebrating() const { return m_celebrating; }
    const QList<Ayah> &ayahs() const { return m_ayahList; }
    QLabel *ayahLabel() const { return m_ayahText; }
    QComboBox *surahPicker() const { return m_picker; }
    QPushButton *startButton() const { return m_startBtn; }
    QPushButton *listenButton() const { return m_listenBtn; }

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void rebuild();
    void _loadSurah();
    void _playThenListen();
    QCoro::Task<> _beginListen();
    QCoro::Task<> _stopSession();
    VoiceFollowController *makeFollow(bool useModel, bool withSource);
    void cancelSafety() { ++m_safetyToken; }
    void cancelNudge() { ++m_nudgeToken; }
    void clearHooks();

    std::unique_ptr<MemoHost> m_host;
    std::unique_ptr<ReaderMushaf> m_mushaf;
    KidsStars m_starStore;
    int m_surah = 112;
    QList<Ayah> m_ayahList;
    int m_index = 0;
    int m_stars = 0;
    bool m_running = false;
    bool m_listening = false;
    bool m_celebrating = false;
    bool m_busy = false;
    QPointer<VoiceFollowController> m_follow;
    int m_safetyToken = 0;
    int m_nudgeToken = 0;
    int m_loadRetries = 0;

    QLabel *m_starsLabel;
    QComboBox *m_picker;
    QLabel *m_turn;
    QLabel *m_ayahText;
    QWidget *m_card;
    QLabel *m_celebration;
    ActionButton *m_listenBtn;
    ActionButton *m_startBtn;
};

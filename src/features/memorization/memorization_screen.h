#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class MemorizationStore;
class Card;
#include "widgets/modal_overlay.h"
class QLabel;
class QProgressBar;
class QVBoxLayout;

// How much of the Quran the user has memorised, and each surah's status.
// A surah becomes memorised only by passing the hifz challenge.
class MemorizationScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPassMark = 80;
    using Finished = std::function<void(int surah, int accuracy)>;
    // Opens the challenge for one surah over context; the default pushes
    // HifzChallengeScreen. Tests replace it.
    using ChallengeOpener = std::function<void(QWidget *context, int surah, Finished onFinished)>;
    static void setChallengeOpener(ChallengeOpener opener); // empty restores the default

    explicit MemorizationScreen(MemorizationStore *store = nullptr, QWidget *parent = nullptr);

    // "<0.1", one decimal below 10, none from 10 upward.
    static QString percentText(int memorizedAyahs);

    void _onTapSurah(int surah);
    Card *tile(int surah) const { return m_tiles.value(surah - 1); }
    QLabel *countLabel() const { return m_count; }
    QLabel *percentLabel() const { return m_percent; }
    QProgressBar *progress() const { return m_bar; }
    // The dialog on screen, if any.
    ModalOverlay *dialog() const { return m_dialog; }

  private:
    void rebuild();
    MemorizationStore &store() const;

    MemorizationStore *m_store;
    QList<Card *> m_tiles;
    QList<QLabel *> m_statusLabels;
    QLabel *m_count = nullptr;
    QLabel *m_percent = nullptr;
    QProgressBar *m_bar = nullptr;
    QPointer<ModalOverlay> m_dialog;
};

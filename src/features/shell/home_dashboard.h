#pragma once

#include <QDateTime>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

class DailyCard;
class TodaySheet;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The first tab of the narrow home screen: greeting, search, the verse and
// hadith of the day, continue reading, progress, today's khatma portion,
// trackers, sections and the three daily community cards.
class HomeDashboard : public QScrollArea {
    Q_OBJECT
  public:
    explicit HomeDashboard(QWidget *parent = nullptr);

    // The local time now (tests move it).
    static std::function<QDateTime()> clock;
    // Opens the reader at an ayah (or the last read position).
    static void openReader(QWidget *context, std::optional<int> surah = std::nullopt,
                           std::optional<int> ayah = std::nullopt);

    QWidget *verseCard() const { return m_verseCard; }
    QString verseText() const { return m_verseText; }
    QString verseReference() const { return m_verseRef; }
    QWidget *hadithCard() const { return m_hadithCard; }
    QWidget *progressCard() const { return m_progressCard; }
    QWidget *khatmaCard() const { return m_khatmaCard; }
    QLabel *continueLine() const { return m_continueLine; }
    QLabel *greetingLabel() const { return m_greeting; }
    QList<DailyCard *> dailyCards() const { return m_daily; }
    // Opens the today sheet with the verse of the day (null until its text is loaded).
    TodaySheet *openVerseOfDay(QWidget *context);
    // The verse text has loaded (or cannot be) and every daily card has had its answer.
    bool isSettled() const;

  signals:
    void verseReady();

  private:
    QWidget *greetingRow();
    QWidget *searchBar();
    QWidget *makeVerseCard();
    QWidget *makeHadithCard();
    QWidget *makeContinueCard();
    QWidget *makeProgressCard();
    QWidget *makeKhatmaCard();
    QWidget *makeTrackersCard();
    QWidget *makeSectionsGrid();
    void loadVerse();
    void updateContinue();
    void updateProgress();
    void updateKhatma();
    QWidget *card(const QString &name);

    QVBoxLayout *m_col = nullptr;
    QLabel *m_greeting = nullptr;
    QWidget *m_verseCard = nullptr;
    QLabel *m_verseLabel = nullptr;
    QLabel *m_verseRefLabel = nullptr;
    QString m_verseText;
    QString m_verseRef;
    bool m_verseDone = false;
    QWidget *m_hadithCard = nullptr;
    QLabel *m_continueLine = nullptr;
    QWidget *m_progressCard = nullptr;
    QLabel *m_streak = nullptr;
    QLabel *m_khatmaChip = nullptr;
    QLabel *m_pagesRead = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QWidget *m_khatmaCard = nullptr;
    QLabel *m_khatmaPages = nullptr;
    QLabel *m_khatmaDay = nullptr;
    QProgressBar *m_khatmaBar = nullptr;
    QList<DailyCard *> m_daily;
};

#pragma once

#include "core/recording/recording.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class WhisperModelStore;

// One expected word and whether the recitation contained it.
struct WordResult {
    QString word;
    bool correct = false;
};

// One scored take; failures carry their Arabic message in error.
struct FeedbackResult {
    bool ok = false;
    QString heard;
    QString expected;
    QList<WordResult> words;
    QString error;

    int total() const { return int(words.size()); }
    int correct() const;
    int missed() const { return total() - correct(); }
    // Percent of the words heard, rounded halves away from zero; 0 without words.
    int score() const;
};

// Scores a take against the ayah it was recorded at with the on-device
// speech engine. Every failure ends in the result, never in an exception.
class RecitationFeedback {
  public:
    // The ayah's text by surah and ayah number; empty when unknown.
    using TextLookup = std::function<QString(int surah, int ayah)>;

    struct Seams {
        WhisperModelStore *modelStore = nullptr; // default: the process-wide store
        TextLookup expectedText;                 // default: defaultTextLookup
        QString tempDir;                         // default: a private temporary folder
    };

    RecitationFeedback();
    explicit RecitationFeedback(Seams seams);
    static RecitationFeedback &instance();
    // Replaces the process-wide service (tests); nullptr restores the default.
    static void setInstance(RecitationFeedback *feedback);
    // Installed by whoever owns the mushaf text (the recordings screens).
    static TextLookup defaultTextLookup;

    QCoro::Task<FeedbackResult> analyze(Recording recording);

    // Little-endian signed 16-bit mono samples brought down to 16 kHz by
    // averaging a window around each kept position; rates at or below
    // 16 kHz come back unchanged.
    static QByteArray _to16k(QByteArrayView samples, int sampleRate);
    QString _expectedText(int surah, int ayah) const;
    // Where the analysis of a take writes its temporary file.
    QString tempPathFor(const QString &id) const;

    static const QString kWavOnly;
    static const QString kNoText;
    static const QString kUnreadable;
    static const QString kBadFormat;
    static const QString kFailed;

  private:
    Seams m_seams;
};

#pragma once

#include "core/recording/recording.h"
#include "core/speech/recitation_feedback.h"
#include "widgets/recording_sheet.h"

#include <optional>

class QLabel;
class QToolButton;

// Scores a take against its ayah as soon as it opens and shows the score,
// the ayah's words coloured by whether they were heard, and the transcript.
class FeedbackSheet : public RecordingSheet {
    Q_OBJECT
  public:
    FeedbackSheet(QWidget *context, const Recording &recording, RecitationFeedback *feedback = nullptr);

    bool isLoading() const { return _loading; }
    const std::optional<FeedbackResult> &result() const { return _result; }
    // The band of a score: green from 90, gold from 70, else the error colour.
    static QColor bandColor(int score, const QColor &error);
    // Shows a result as the analysis would (tests, the screen catalogue).
    void showResult(const FeedbackResult &result);

    QCoro::Task<> _run();

  private:
    void render();

    Recording m_recording;
    RecitationFeedback &m_feedback;
    bool _loading = true;
    std::optional<FeedbackResult> _result;
    QWidget *m_content = nullptr;
};

QCoro::Task<> showFeedbackSheet(QWidget *context, Recording recording);

#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class WhisperModelStore;

// Records a short 16 kHz mono WAV file for voice search.
class VoiceSearchRecorder {
  public:
    virtual ~VoiceSearchRecorder() = default;
    virtual bool hasPermission() = 0;
    // False when recording could not start.
    virtual bool start(const QString &path) = 0;
    // The finished file's path, or nullopt when the recorder has none.
    virtual std::optional<QString> stop() = 0;
    virtual void dispose() = 0;
};

// A voice query for Quran search: one recording, transcribed on the device.
// Every file lives in a private temporary folder and is gone once the query
// is answered or cancelled.
class QuranVoiceInput {
  public:
    struct Seams {
        std::function<std::unique_ptr<VoiceSearchRecorder>()> makeRecorder;
        WhisperModelStore *modelStore = nullptr;
        std::function<qint64()> nowMs;
    };

    QuranVoiceInput();
    explicit QuranVoiceInput(Seams seams);
    ~QuranVoiceInput();

    // Voice search is offered only with the engine and its model present.
    static QFuture<bool> whisperAvailable(WhisperModelStore *store = nullptr);

    // Never throws; false on refusal or any failure.
    QCoro::Task<bool> startRecording();
    // Never throws and leaves no recording behind; nullopt when nothing was
    // recorded or the transcription failed, else the trimmed text.
    QCoro::Task<std::optional<QString>> stopAndTranscribe();
    QCoro::Task<void> cancel();
    QCoro::Task<void> dispose();

    std::optional<QString> recordingPath() const { return m_recordingPath; }
    // The private folder voice search records into.
    static QString recordingFolder();

  private:
    Seams m_seams;
    std::unique_ptr<VoiceSearchRecorder> m_recorder;
    std::optional<QString> m_recordingPath;
};

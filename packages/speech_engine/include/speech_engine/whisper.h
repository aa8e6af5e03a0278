#pragma once

#include <QException>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// A failure of the engine or of its reply; its text form is "Exception: "
// followed by the message.
class WhisperException : public QException {
  public:
    explicit WhisperException(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }
    QString toString() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override;
    void raise() const override { throw *this; }
    WhisperException *clone() const override { return new WhisperException(*this); }

  private:
    QString m_message;
    mutable QByteArray m_what;
};

// One transcription as the callers describe it.
struct TranscribeRequest {
    QString audio;
    bool isTranslate = false;
    int threads = 6;
    bool isVerbose = false;
    QString language = QStringLiteral("ar");
    bool isSpecialTokens = false;
    bool isNoTimestamps = true;
    bool isRealtime = false;
    int nProcessors = 1;
    bool splitOnWord = false;
    bool noFallback = false;
    bool diarize = false;
    bool speedUp = false;

    TranscribeRequest copyWith(const QString &newAudio) const;
    QString toString() const;
    bool operator==(const TranscribeRequest &) const = default;
};
size_t qHash(const TranscribeRequest &r, size_t seed = 0);

// The request as sent to the engine.
struct TranscribeRequestDto {
    QString audio;
    QString model;
    bool isTranslate = false;
    int threads = 6;
    bool isVerbose = false;
    QString language;
    bool isSpecialTokens = false;
    bool isNoTimestamps = true;
    int nProcessors = 1;
    bool splitOnWord = false;
    bool noFallback = false;
    bool isRealtime = false;
    bool diarize = false;
    bool speedUp = false;

    static TranscribeRequestDto fromTranscribeRequest(const TranscribeRequest &request,
                                                      const QString &modelPath);
    // "@type" first, then every field in order, as JSON text.
    QByteArray toRequestString() const;
    QString toString() const;
    bool operator==(const TranscribeRequestDto &) const = default;
};
size_t qHash(const TranscribeRequestDto &r, size_t seed = 0);

struct WhisperTranscribeSegment {
    std::chrono::milliseconds fromTs{0};
    std::chrono::milliseconds toTs{0};
    QString text;

    QString toString() const;
    bool operator==(const WhisperTranscribeSegment &) const = default;
};
size_t qHash(const WhisperTranscribeSegment &s, size_t seed = 0);

struct WhisperTranscribeResponse {
    QString type;
    QString text;
    std::optional<QList<WhisperTranscribeSegment>> segments;

    // Throws WhisperException when a field is missing or of the wrong type.
    static WhisperTranscribeResponse fromJsonText(const QByteArray &json);
    QString toString() const;
    bool operator==(const WhisperTranscribeResponse &) const = default;
};
size_t qHash(const WhisperTranscribeResponse &r, size_t seed = 0);

// Hands the callers' files to the engine as they are: they are already
// 16-bit mono PCM WAV.
class WhisperAudioConvert {
  public:
    explicit WhisperAudioConvert(QString input) : m_input(std::move(input)) {}
    std::optional<QString> convert() const;
    QString toString() const;
    bool operator==(const WhisperAudioConvert &) const = default;

  private:
    QString m_input;
};

// The one way to the speech engine. Each call opens the library (found
// through libraryCandidates) in a one-shot worker; transcriptions and model
// releases are serialised, cancelTranscribe is not so it can reach a running
// transcription.
class Whisper {
  public:
    static QFuture<WhisperTranscribeResponse> transcribe(const QString &modelPath,
                                                         const TranscribeRequest &request, int audioCtx = 0);
    // Never fails; failures are logged.
    static QFuture<void> freeModel();
    static void cancelTranscribe();

    // The request text with "audio_ctx" appended last (unchanged below 1).
    static QByteArray withAudioCtx(const QByteArray &requestText, int audioCtx);
    // Sends raw JSON text; the decoded object's text, or WhisperException.
    static QByteArray requestRaw(const QByteArray &json);

    // Whether the engine library can be opened and has both entry points.
    // Checked once per process and logged once.
    static bool isEngineAvailable();

    // Where the library is looked for, in order: the package's private lib
    // folder (../lib/nuravo beside the executable's folder), beside the
    // executable, then the system's own search; in each, by its versioned
    // name (its soname, libwhisper.so.<kEngineAbiVersion>) before the bare
    // one. A library there without both entry points is passed over.
    static constexpr int kEngineAbiVersion = 1;
    static QString libraryFileName();
    // Empty where the platform has none, or a test named another file.
    static QString librarySoname();
    static QStringList libraryCandidates();

    // Test seams: another file name (nullopt restores the default) and a
    // fresh probe.
    static void setLibraryFileNameForTesting(std::optional<QString> name);
    static void resetProbeForTesting();
};

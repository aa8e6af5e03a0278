#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// One recognised wording; never blank when a source emits it.
struct RecognitionAlternative {
    QString text;
};

// One recognition result: its wordings, best first, never empty when emitted.
struct RecognitionHypothesis {
    QList<RecognitionAlternative> alternatives;
};

// What voice follow listens through: one listening session at a time,
// reporting through callbacks on the UI event loop.
class RecitationSource {
  public:
    using ErrorHandler = std::function<void(const QString &message)>;
    using HypothesisHandler = std::function<void(const RecognitionHypothesis &)>;
    using SessionEndHandler = std::function<void()>;

    virtual ~RecitationSource() = default;
    virtual QFuture<bool> initialize(ErrorHandler onError) = 0;
    virtual bool isAvailable() const = 0;
    virtual bool isListening() const = 0;
    // Completes once the session has started, not when it ends.
    virtual QFuture<void> listenOnce(const QString &localeId, ErrorHandler onError,
                                     HypothesisHandler onHypothesis, SessionEndHandler onSessionEnd) = 0;
    virtual QFuture<void> stop() = 0;
    virtual QFuture<void> cancel() = 0;
    virtual QFuture<void> reset() = 0;
};

// The operating system's speech recogniser, as the system source uses it.
// One process-wide instance, shared with voice search.
class SystemSpeechRecognizer {
  public:
    struct Error {
        QString message;
        bool permanent = false;
    };
    // One result, partial or final: each alternate's recognised words.
    using ResultHandler = std::function<void(const QStringList &alternates, bool final)>;
    struct ListenOptions {
        bool partialResults = true;
        bool onDeviceOnly = false;
        QString listenMode = QStringLiteral("dictation");
        int sampleRate = 0;
        bool cancelOnError = false;
        bool hapticFeedback = false;
        bool autoPunctuation = false;
        int pauseForSeconds = 12;
        int listenForSeconds = 600;
        QString localeId;
    };

    virtual ~SystemSpeechRecognizer() = default;
    virtual QFuture<bool> initialize(std::function<void(const Error &)> onError,
                                     std::function<void(const QString &status)> onStatus);
    virtual bool isAvailable() const { return false; }
    virtual bool isListening() const { return false; }
    // Installed locale ids; a failed query throws.
    virtual QStringList locales();
    // Throws when listening cannot start.
    virtual void listen(ResultHandler onResult, const ListenOptions &options);
    virtual QFuture<void> stop();
    virtual QFuture<void> cancel();
    // Handlers of the next session; the last ones bound stay bound.
    virtual void setHandlers(std::function<void(const Error &)> onError,
                             std::function<void(const QString &status)> onStatus);

    // The default has no recogniser service behind it: it never initialises.
    static SystemSpeechRecognizer &instance();
    static void setInstance(SystemSpeechRecognizer *recognizer); // nullptr restores the default
};

// Listens through the operating system's recogniser.
class OnDeviceRecitationSource final : public RecitationSource {
  public:
    explicit OnDeviceRecitationSource(SystemSpeechRecognizer *recognizer = nullptr);

    QFuture<bool> initialize(ErrorHandler onError) override;
    bool isAvailable() const override;
    bool isListening() const override;
    QFuture<void> listenOnce(const QString &localeId, ErrorHandler onError, HypothesisHandler onHypothesis,
                             SessionEndHandler onSessionEnd) override;
    QFuture<void> stop() override;
    QFuture<void> cancel() override;
    QFuture<void> reset() override;

    // Alternates to a hypothesis: blank ones dropped, none left gives nothing.
    static std::optional<RecognitionHypothesis> hypothesisFrom(const QStringList &alternates);
    QString resolveArabicLocale(const QString &requested);

  private:
    SystemSpeechRecognizer *m_recognizer;
    // Continuations reach this source only while it lives.
    QObject m_context;
    bool m_initialized = false;
    std::optional<QString> m_resolvedLocale;
};

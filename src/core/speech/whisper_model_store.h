#pragma once

#include <QException>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class PreferenceStore;
class QNetworkAccessManager;

// A failed model download or check; its text form is "Exception: " and the
// message. Failed checks delete the partial file, other failures keep it.
class ModelStoreException : public QException {
  public:
    ModelStoreException(QString message, bool validation)
        : m_message(std::move(message)), m_validation(validation) {}
    const QString &message() const { return m_message; }
    bool isValidationFailure() const { return m_validation; }
    QString toString() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override;
    void raise() const override { throw *this; }
    ModelStoreException *clone() const override { return new ModelStoreException(*this); }

  private:
    QString m_message;
    bool m_validation = false;
    mutable QByteArray m_what;
};

// The on-device speech model: present or not, and its one download from the
// backend, resumed after an interruption and accepted only after its size
// and digest checks.
class WhisperModelStore : public QObject {
    Q_OBJECT
  public:
    static constexpr auto kModelFileName = "ggml-quran-base-q5_0.bin";
    static constexpr qint64 kMinimumBytes = 10'485'760;
    static constexpr qint64 kUnknownSizeGuess = 54'525'952;
    // The SHA-256 of the model file the backend serves is release
    // configuration, like the backend host: this preference when set, else
    // the build setting NURAVO_SPEECH_MODEL_SHA256. Without one the model is
    // never downloaded: no file could pass the check.
    static constexpr auto kDigestPreferenceKey = "speech_model_sha256";
    // The configured digest in lower case; empty when none is set or the
    // one set is not 64 hexadecimal digits.
    static QString configuredDigest(const PreferenceStore &prefs);

    struct Config {
        QString directory;                // the application-support folder
        std::function<QString()> baseUrl; // the backend's base address
        std::function<QString()> sha256;  // the expected digest; empty: none
        int connectTimeoutMs = 15'000;
        int headersTimeoutMs = 30'000;
        int chunkTimeoutMs = 30'000;
    };

    explicit WhisperModelStore(Config config, QObject *parent = nullptr);
    ~WhisperModelStore() override;

    static WhisperModelStore &instance();
    static void setInstance(WhisperModelStore *store); // nullptr restores the default

    QFuture<bool> isDownloaded() const;
    // Whether a model can be downloaded at all: the expected digest is set.
    bool isConfigured() const;
    // The present model's path, downloading it first. Single flight: a call
    // during a download joins it and its onProgress is never called.
    // Without a configured digest (and no model present) it fails at once.
    QFuture<QString> ensureModel(std::function<void(double)> onProgress = {});

    QString _diskPath() const;
    // Throws ModelStoreException when the address is not https.
    QString _modelUrl() const;

  private:
    class Download;
    QString expectedDigest() const;
    Config m_config;
    QNetworkAccessManager *m_network;
    QFuture<QString> m_pending;
};

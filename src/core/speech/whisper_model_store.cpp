#include "core/speech/whisper_model_store.h"

#include "core/api/backend_address.h"
#include "core/api/tls_trust.h"
#include "network_access.h"
#include "preference_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

Q_LOGGING_CATEGORY(lcModel, "nuravo.speech.model")

const char *ModelStoreException::what() const noexcept {
    m_what = toString().toUtf8();
    return m_what.constData();
}

namespace {
WhisperModelStore *& override() {
    static WhisperModelStore *store = nullptr;
    return store;
}

qint64 sizeOf(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -1;
}

// Size and digest of the finished ".part" file; runs off the UI thread.
void checkPart(const QString &part, qint64 expected, const QString &sha256) {
    QFile f(part);
    const qint64 length = f.size();
    if (length < WhisperModelStore::kMinimumBytes)
        throw ModelStoreException(QStringLiteral("Downloaded model is incomplete."), true);
    if (expected >= 0 && length != expected)
        throw ModelStoreException(
            QStringLiteral("Downloaded model size mismatch (%1/%2).").arg(length).arg(expected), true);
    if (!f.open(QIODevice::ReadOnly))
        throw ModelStoreException(QStringLiteral("Cannot read the downloaded model: ") + f.errorString(),
                                  false);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        throw ModelStoreException(QStringLiteral("Cannot read the downloaded model: ") + f.errorString(),
                                  false);
    if (QString::fromLatin1(hash.result().toHex()).toLower() != sha256.toLower())
        throw ModelStoreException(QStringLiteral("Model failed integrity check (hash mismatch)."), true);
}
} // namespace

// One attempt: request, stream to ".part", check, rename.
class WhisperModelStore::Download : public QObject {
  public:
    Download(WhisperModelStore *store, std::function<void(double)> onProgress)
        : QObject(store), m_store(store), m_onProgress(std::move(onProgress)) {
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            if (m_reply)
                m_reply->abort();
        });
    }

    QFuture<QString> start() {
        QFuture<QString> future = m_promise.future();
        m_promise.start();
        m_final = m_store->_diskPath();
        m_part = m_final + QStringLiteral(".part");
        if (sizeOf(m_final) >= kMinimumBytes) {
            succeed();
            return future;
        }
        QString url;
        try {
            url = m_store->_modelUrl();
        } catch (const ModelStoreException &e) {
            fail(e);
            return future;
        }
        QDir().mkpath(QFileInfo(m_final).absolutePath());
        m_existing = std::max<qint64>(0, sizeOf(m_part));
        QNetworkRequest request{QUrl(url)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_existing > 0)
            request.setRawHeader("range", "bytes=" + QByteArray::number(m_existing) + "-");
        TlsTrust::apply(request);
        m_reply = m_store->m_network->get(request);
        m_phase = Phase::Connecting;
        m_watchdog.start(std::min(m_store->m_config.connectTimeoutMs, m_store->m_config.headersTimeoutMs));
        m_sentAt.start();
        connect(m_reply, &QNetworkReply::encrypted, this, [this] {
            if (m_phase == Phase::Connecting) {
                m_phase = Phase::Headers;
                m_watchdog.start(std::max(0, m_store->m_config.headersTimeoutMs - int(m_sentAt.elapsed())));
            }
        });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onHeaders(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onChunk(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
        return future;
    }

  private:
    enum class Phase { Connecting, Headers, Body, Done };

    void onHeaders() {
        if (m_phase == Phase::Body || m_phase == Phase::Done || m_failed)
            return;
        const QVariant statusAttr = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttr.isValid())
            return;
        m_phase = Phase::Body;
        m_watchdog.start(m_store->m_config.chunkTimeoutMs);
        const int status = statusAttr.toInt();
        if (status >= 300 && status < 400)
            return abortWith(ModelStoreException(
                QStringLiteral("Model URL must not redirect (possible substitution)."), false));
        m_resumed = m_existing > 0 && status == 206;
        m_complete = m_existing > 0 && status == 416;
        if (!m_resumed && !m_complete && status != 200)
            return abortWith(
                ModelStoreException(QStringLiteral("Model download failed (HTTP %1).").arg(status), false));
        if (m_complete) {
            m_expected = -1;
            return;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_expected = length.isValid() && length.toLongLong() >= 1 ? length.toLongLong() : -1;
        if (m_resumed && m_expected >= 0)
            m_expected += m_existing;
        m_file.setFileName(m_part);
        const QIODevice::OpenMode mode =
            m_resumed ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!m_file.open(mode))
            return abortWith(ModelStoreException(
                QStringLiteral("Cannot write the model: ") + m_file.errorString(), false));
        m_received = m_resumed ? m_existing : 0;
    }

    void onChunk() {
        if (m_failed)
            return;
        if (m_phase != Phase::Body)
            onHeaders();
        if (m_failed || m_phase != Phase::Body)
            return;
        if (!m_reply->isOpen())
            return;
        m_watchdog.start(m_store->m_config.chunkTimeoutMs);
        const QByteArray chunk = m_reply->readAll();
        if (m_complete || chunk.isEmpty())
            return; // an already complete file: the body is discarded
        if (m_file.write(chunk) != chunk.size())
            return abortWith(ModelStoreException(
                QStringLiteral("Cannot write the model: ") + m_file.errorString(), false));
        m_received += chunk.size();
        if (m_onProgress) {
            const double fraction = m_expected > 0 ? double(m_received) / double(m_expected)
                                                   : std::min(0.99, double(m_received) / kUnknownSizeGuess);
            m_onProgress(fraction);
        }
    }

    void onFinished() {
        m_watchdog.stop();
        if (m_failed)
            return finishFailure();
        if (m_phase != Phase::Body)
            onHeaders();
        if (m_failed)
            return finishFailure();
        onChunk();
        if (m_failed)
            return finishFailure();
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error != QNetworkReply::NoError && !(m_complete && error >= QNetworkReply::ContentAccessDenied)) {
            const QString text =
                m_timedOut ? QStringLiteral("Model download timed out.") : m_reply->errorString();
            m_error = std::make_unique<ModelStoreException>(text, false);
            return finishFailure();
        }
        m_phase = Phase::Done;
        if (m_file.isOpen() && !m_file.flush()) {
            m_error = std::make_unique<ModelStoreException>(m_file.errorString(), false);
            return finishFailure();
        }
        m_file.close();
        const QString part = m_part, sha = m_store->expectedDigest();
        const qint64 expected = m_expected;
        auto *watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
            try {
                watcher->future().waitForFinished();
            } catch (const ModelStoreException &e) {
                m_error = std::make_unique<ModelStoreException>(e);
                return finishFailure();
            }
            QFile::remove(m_final);
            if (!QFile::rename(m_part, m_final)) {
                m_error = std::make_unique<ModelStoreException>(
                    QStringLiteral("Cannot move the model into place."), false);
                return finishFailure();
            }
            succeed();
        });
        watcher->setFuture(QtConcurrent::run([part, expected, sha] { checkPart(part, expected, sha); }));
    }

    void abortWith(const ModelStoreException &e) {
        m_failed = true;
        m_error = std::make_unique<ModelStoreException>(e);
        m_reply->abort(); // finished follows
    }

    void finishFailure() { fail(*m_error); }

    void fail(const ModelStoreException &e) {
        m_file.close();
        if (e.isValidationFailure())
            QFile::remove(m_part); // the next attempt starts from zero
        qCWarning(lcModel).noquote() << "[whisper-model] download failed:" << e.toString();
        m_promise.setException(e);
        m_promise.finish();
        done();
    }

    void succeed() {
        m_promise.addResult(m_final);
        m_promise.finish();
        done();
    }

    void done() {
        if (m_reply)
            m_reply->deleteLater();
        deleteLater();
    }

    WhisperModelStore *m_store;
    std::function<void(double)> m_onProgress;
    QPromise<QString> m_promise;
    QPointer<QNetworkReply> m_reply;
    QTimer m_watchdog;
    QElapsedTimer m_sentAt;
    QFile m_file;
    QString m_final, m_part;
    Phase m_phase = Phase::Connecting;
    qint64 m_existing = 0, m_expected = -1, m_received = 0;
    bool m_resumed = false, m_complete = false, m_failed = false, m_timedOut = false;
    std::unique_ptr<ModelStoreException> m_error;
};

WhisperModelStore::WhisperModelStore(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(NetworkAccess::create(this)) {}

WhisperModelStore::~WhisperModelStore() = default;

WhisperModelStore &WhisperModelStore::instance() {
    if (override())
        return *override();
    static WhisperModelStore *store = [] {
        Config c;
        c.directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        c.baseUrl = [] { return BackendAddress::configured(PreferenceStore::instance()); };
        c.sha256 = [] { return configuredDigest(PreferenceStore::instance()); };
        return new WhisperModelStore(std::move(c));
    }();
    return *store;
}

void WhisperModelStore::setInstance(WhisperModelStore *store) {
    override() = store;
}

QString WhisperModelStore::_diskPath() const {
    return QDir(m_config.directory).filePath(QString::fromLatin1(kModelFileName));
}

QString WhisperModelStore::_modelUrl() const {
    QString base = m_config.baseUrl ? m_config.baseUrl() : QString();
    const QString url = base + QStringLiteral("/models/") + QString::fromLatin1(kModelFileName);
    if (!url.toLower().startsWith(QStringLiteral("https://")))
        throw ModelStoreException(QStringLiteral("Model must be downloaded over https."), false);
    return url;
}

QFuture<bool> WhisperModelStore::isDownloaded() const {
    return QtFuture::makeReadyFuture(sizeOf(_diskPath()) >= kMinimumBytes);
}

QString WhisperModelStore::configuredDigest(const PreferenceStore &prefs) {
#ifdef NURAVO_SPEECH_MODEL_SHA256
    const QString built = QStringLiteral(NURAVO_SPEECH_MODEL_SHA256);
#else
    const QString built;
#endif
    const QString value =
        prefs.getString(QString::fromLatin1(kDigestPreferenceKey)).value_or(built).trimmed();
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{64}$"));
    static const QRegularExpression zeros(QStringLiteral("^0{64}$"));
    if (value.isEmpty())
        return {};
    if (!digest.match(value).hasMatch() || zeros.match(value).hasMatch()) {
        qCWarning(lcModel) << "[model] the configured digest is not a SHA-256:" << value;
        return {};
    }
    return value.toLower();
}

QString WhisperModelStore::expectedDigest() const {
    return m_config.sha256 ? m_config.sha256().trimmed().toLower() : QString();
}

bool WhisperModelStore::isConfigured() const {
    return !expectedDigest().isEmpty();
}

QFuture<QString> WhisperModelStore::ensureModel(std::function<void(double)> onProgress) {
    if (m_pending.isValid() && !m_pending.isFinished())
        return m_pending;
    // A present model needs no digest; a download without one would fetch a
    // file that can only be refused.
    if (sizeOf(_diskPath()) < kMinimumBytes && !isConfigured())
        return QtFuture::makeExceptionalFuture<QString>(ModelStoreException(
            QStringLiteral("On-device recognition is not configured in this build."), false));
    m_pending = (new Download(this, std::move(onProgress)))->start();
    return m_pending;
}

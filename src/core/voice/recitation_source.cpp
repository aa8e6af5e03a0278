#include "core/voice/recitation_source.h"

#include "core/app/replaceable.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <exception>
#include <stdexcept>

namespace {

QFuture<void> readyVoid() {
    return QtFuture::makeReadyFuture();
}

} // namespace

// ---- the platform default: no recogniser service on this system

QFuture<bool> SystemSpeechRecognizer::initialize(std::function<void(const Error &)>,
                                                 std::function<void(const QString &)>) {
    return QtFuture::makeReadyFuture(false);
}

QStringList SystemSpeechRecognizer::locales() {
    return {};
}

void SystemSpeechRecognizer::listen(ResultHandler, const ListenOptions &) {
    throw std::runtime_error("speech recognizer not initialized");
}

QFuture<void> SystemSpeechRecognizer::stop() {
    return readyVoid();
}

QFuture<void> SystemSpeechRecognizer::cancel() {
    return readyVoid();
}

void SystemSpeechRecognizer::setHandlers(std::function<void(const Error &)>,
                                         std::function<void(const QString &)>) {}

SystemSpeechRecognizer &SystemSpeechRecognizer::instance() {
    return Replaceable<SystemSpeechRecognizer>::get();
}

void SystemSpeechRecognizer::setInstance(SystemSpeechRecognizer *recognizer) {
    Replaceable<SystemSpeechRecognizer>::replace(recognizer);
}

// ---- the system source

OnDeviceRecitationSource::OnDeviceRecitationSource(SystemSpeechRecognizer *recognizer)
    : m_recognizer(recognizer ? recognizer : &SystemSpeechRecognizer::instance()) {}

QFuture<bool> OnDeviceRecitationSource::initialize(ErrorHandler onError) {
    if (m_initialized)
        return QtFuture::makeReadyFuture(m_recognizer->isAvailable());
    QFuture<bool> init;
    try {
        init = m_recognizer->initialize(
            [onError](const SystemSpeechRecognizer::Error &e) {
                if (onError)
                    onError(e.message);
            },
            [](const QString &) {});
    } catch (...) {
        return QtFuture::makeReadyFuture(false);
    }
    // The continuation may run after this source is gone; it reaches the
    // source only while its context object lives. (Qt 6.4's then(context)
    // would leave the onFailed below waiting forever once the context died.)
    return init
        .then([context = QPointer<QObject>(&m_context), this](bool ok) {
            if (!context)
                return false;
            m_initialized = ok;
            return ok && m_recognizer->isAvailable();
        })
        .onFailed([] { return false; });
}

bool OnDeviceRecitationSource::isAvailable() const {
    return m_initialized && m_recognizer->isAvailable();
}

bool OnDeviceRecitationSource::isListening() const {
    return m_recognizer->isListening();
}

std::optional<RecognitionHypothesis> OnDeviceRecitationSource::hypothesisFrom(const QStringList &alternates) {
    RecognitionHypothesis h;
    for (const QString &words : alternates) {
        if (!words.trimmed().isEmpty())
            h.alternatives.append({words});
    }
    if (h.alternatives.isEmpty())
        return std::nullopt;
    return h;
}

QString OnDeviceRecitationSource::resolveArabicLocale(const QString &requested) {
    if (requested.contains(QLatin1Char('-')) || requested.contains(QLatin1Char('_')))
        return requested;
    if (m_resolvedLocale)
        return *m_resolvedLocale;
    QString chosen;
    try {
        for (const QString &id : m_recognizer->locales()) {
            const QString key = id.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
            if (key != QLatin1String("ar") && !key.startsWith(QLatin1String("ar-")))
                continue;
            if (chosen.isEmpty())
                chosen = id;
            if (key == QLatin1String("ar-sa")) {
                chosen = id;
                break;
            }
        }
    } catch (...) {
        chosen.clear();
    }
    m_resolvedLocale = chosen.isEmpty() ? QStringLiteral("ar") : chosen;
    return *m_resolvedLocale;
}

QFuture<void> OnDeviceRecitationSource::listenOnce(const QString &localeId, ErrorHandler onError,
                                                   HypothesisHandler onHypothesis,
                                                   SessionEndHandler onSessionEnd) {
    m_recognizer->setHandlers(
        [onError](const SystemSpeechRecognizer::Error &e) {
            if (onError)
                onError(e.message);
        },
        [onSessionEnd](const QString &status) {
            if ((status == QLatin1String("done") || status == QLatin1String("notListening")) && onSessionEnd)
                onSessionEnd();
        });
    SystemSpeechRecognizer::ListenOptions options;
    options.localeId = resolveArabicLocale(localeId);
    try {
        m_recognizer->listen(
            [onHypothesis](const QStringList &alternates, bool) {
                if (auto h = hypothesisFrom(alternates); h && onHypothesis)
                    onHypothesis(*h);
            },
            options);
    } catch (const std::exception &e) {
        if (onError)
            onError(QString::fromUtf8(e.what()));
    } catch (...) {
        if (onError)
            onError(QStringLiteral("unknown error"));
    }
    return readyVoid();
}

QFuture<void> OnDeviceRecitationSource::stop() {
    try {
        return m_recognizer->stop().onFailed([] {});
    } catch (...) {
        return readyVoid();
    }
}

QFuture<void> OnDeviceRecitationSource::cancel() {
    try {
        m_recognizer->cancel();
    } catch (...) {
    }
    return readyVoid();
}

QFuture<void> OnDeviceRecitationSource::reset() {
    try {
        return m_recognizer->cancel().onFailed([] {});
    } catch (...) {
        return readyVoid();
    }
}
